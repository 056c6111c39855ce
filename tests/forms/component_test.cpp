/*
 * Checks the component tree and the layout built on it: who is destroyed with whom, which control
 * can take the focus, and where controls land when their form changes size. Controls come from
 * NewControl, which takes an owner and a parent, and the tree frees them except where a delete is
 * itself under test. The layout tests set a client size, change it and compare the bounds as text,
 * so that a failure shows all four numbers together. Several of them pass one form through many
 * sizes, so the state left by one step is the start of the next.
 */
#include "forms/component.h"

#include <gtest/gtest.h>

#include "event_log.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"

namespace orcev {
namespace {

// Writes its name to a list when its destructor body runs, which makes the order of destruction
// visible. The list is borrowed, so it has to outlive every probe; the tests declare it before the
// root.
struct TProbe : TComponent {
    TProbe(TComponent* owner, std::vector<std::string>* gone, std::string n)
        : TComponent(owner), gone_(gone) {
        // Naming happens in the constructor body, after the base has already registered with the
        // owner. If the name is refused, the exception leaves an unfinished object: the base is
        // unwound, but ~TProbe does not run.
        SetName(std::move(n));
    }
    ~TProbe() override { gone_->push_back(Name()); }
    std::vector<std::string>* gone_;
};

TEST(Component, OwnerFindsByNameAndDestroysWhatItOwnsLastFirst) {
    std::vector<std::string> gone;
    auto* root = new TComponent(nullptr);
    auto* a = new TProbe(root, &gone, "cdsA");
    new TProbe(root, &gone, "dtsB");
    new TProbe(a, &gone, "fldInner");
    // The lookup ignores case, and so does the check for duplicates: "dtsb" is refused below
    // because "dtsB" is taken.
    EXPECT_EQ(root->FindComponent("CDSA"), a);
    EXPECT_EQ(root->FindComponent("fldInner"), nullptr);  // only what it owns directly
    EXPECT_EQ(root->ComponentCount(), 2);
    EXPECT_THROW(new TProbe(root, &gone, "dtsb"), EInvalidOperation);
    EXPECT_EQ(root->ComponentCount(), 2) << "the refused component does not stay listed";
    EXPECT_TRUE(gone.empty()) << "its constructor did not finish, so no destructor body ran";
    delete root;
    // dtsB goes first because it was added last. The body of cdsA's destructor then logs its name
    // before the base part destroys fldInner, so an owner appears ahead of what it owns.
    EXPECT_EQ(gone, (std::vector<std::string>{"dtsB", "cdsA", "fldInner"}));
}

TEST(Component, ComponentDestroyedOnItsOwnLeavesItsOwner) {
    std::vector<std::string> gone;
    TComponent root(nullptr);
    auto* a = new TProbe(&root, &gone, "a");
    // If the owner kept the pointer, root would delete the probe a second time at the end of the
    // scope.
    delete a;
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_EQ(root.FindComponent("a"), nullptr);
}

TEST(Component, ParentDestroysItsControlsAndTheFormForgetsTheFocusedOne) {
    TForm form(nullptr);
    form.SetName("frm");
    auto* pan = NewControl<TPanel>(&form, &form, "pan");
    // The form owns the edit but the panel is its parent. Deleting the panel must therefore also
    // clear the form's list of components and its active control, or both would hold dangling
    // pointers.
    auto* edt = NewControl<TEdit>(&form, pan, "edt");
    auto* other = NewControl<TEdit>(&form, &form, "other");
    form.SetActiveControl(edt);
    EXPECT_EQ(form.ActiveControl(), edt);
    delete pan;
    EXPECT_EQ(form.FindComponent("edt"), nullptr) << "the panel destroyed its edit";
    EXPECT_EQ(form.ActiveControl(), nullptr);
    EXPECT_EQ(form.ControlCount(), 1);
    EXPECT_EQ(form.Controls(0), other);
}

TEST(Control, EffectiveEnabledAndShowingFollowTheParents) {
    TForm form(nullptr);
    auto* pan = NewControl<TPanel>(&form, &form, "pan");
    auto* edt = NewControl<TEdit>(&form, pan, "edt");
    EXPECT_FALSE(edt->Showing()) << "the form is not shown";
    form.SetVisible(true);
    EXPECT_TRUE(edt->Showing());
    pan->SetEnabled(false);
    // Enabled reports the control's own flag, which the panel does not touch; EffectiveEnabled
    // takes the parents into account, and CanFocus follows it.
    EXPECT_TRUE(edt->Enabled());
    EXPECT_FALSE(edt->EffectiveEnabled());
    EXPECT_FALSE(edt->CanFocus());
    pan->SetEnabled(true);
    pan->SetVisible(false);
    EXPECT_FALSE(edt->Showing());
    EXPECT_FALSE(edt->CanFocus());
}

TEST(Control, AlignmentStacksTopBandsAndFillsTheRest) {
    TForm form(nullptr);
    form.SetClientWidth(772);
    form.SetClientHeight(540);
    auto* bar = NewControl<TPanel>(&form, &form, "bar");
    bar->SetHeight(28);
    bar->SetAlign(TAlign::alTop);
    auto* nav = NewControl<TPanel>(&form, &form, "nav");
    nav->SetHeight(41);
    nav->SetAlign(TAlign::alBottom);
    auto* filtro = NewControl<TPanel>(&form, &form, "filtro");
    // The width of 100 is overwritten by the alignment, which stretches the band to the form's
    // 772.
    filtro->SetBounds(0, 28, 100, 37);
    filtro->SetAlign(TAlign::alTop);
    auto* area = NewControl<TPanel>(&form, &form, "area");
    area->SetAlign(TAlign::alClient);
    auto rect = [](TControl* c) {
        return std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " +
               std::to_string(c->Width()) + "x" + std::to_string(c->Height());
    };
    EXPECT_EQ(rect(bar), "0,0 772x28");
    EXPECT_EQ(rect(filtro), "0,28 772x37");
    // What the bands leave: 28 + 37 = 65 is the top, and 540 - 65 - 41 = 434 is the height.
    EXPECT_EQ(rect(area), "0,65 772x434");
    EXPECT_EQ(rect(nav), "0,499 772x41");
    // A child aligned inside a bevelled panel keeps off the bevels.
    auto* inner = NewControl<TPanel>(&form, area, "inner");
    inner->SetAlign(TAlign::alClient);
    // Set after the child was aligned, so the bevel change itself has to lay the children out
    // again. Two pixels go on each side: 772 - 4 = 768 and 434 - 4 = 430.
    area->SetBevelInner(TBevelCut::bvLowered);
    EXPECT_EQ(rect(inner), "2,2 768x430");
    // Growing the window grows the client band only.
    form.SetClientHeight(600);
    // The 60 added pixels go to the client band, 434 + 60 = 494, and the bottom band moves down by
    // as much, 499 + 60 = 559.
    EXPECT_EQ(rect(area), "0,65 772x494");
    EXPECT_EQ(rect(nav), "0,559 772x41");
}

// Two bands split as the maintenance window's grids are: 208 above, the
// splitter, the rest below.
struct SplitBands : ::testing::Test {
    // The members below are already built when this body runs. The client band gets what remains,
    // 418 - 208 - 4 = 206.
    SplitBands() {
        form.SetClientWidth(758);
        form.SetClientHeight(418);
        upper->SetHeight(208);
        upper->SetAlign(TAlign::alTop);
        split->SetBounds(0, 208, 758, 4);
        split->SetAlign(TAlign::alTop);
        split->SetMinSize(30);
        lower->SetAlign(TAlign::alClient);
    }
    // Has to stay ahead of the controls: members are initialised in declaration order, and the
    // initialisers below use the form as owner and parent.
    TForm form{nullptr};
    TPanel* upper = NewControl<TPanel>(&form, &form, "upper");
    TSplitter* split = NewControl<TSplitter>(&form, &form, "Splitter1");
    TPanel* lower = NewControl<TPanel>(&form, &form, "lower");
};

TEST_F(SplitBands, SplitterResizesTheBandAboveWithinLimits) {
    EXPECT_EQ(lower->Top(), 212);
    EXPECT_EQ(lower->Height(), 206);
    EXPECT_EQ(split->ResizedControl(), upper);
    split->MoveBy(50);
    EXPECT_EQ(upper->Height(), 258);
    EXPECT_EQ(split->Top(), 258);
    EXPECT_EQ(lower->Height(), 156);
    // Moves beyond the limits are cut, not refused: here the upper band stops at 30, and on the
    // way back the lower band stops at 30, with the upper one at 418 - 4 - 30 = 384.
    split->MoveBy(-1000);
    EXPECT_EQ(upper->Height(), split->MinSize());
    split->MoveBy(1000);
    EXPECT_EQ(lower->Height(), split->MinSize());
}

std::string Rect(const TControl* c) {
    return std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " +
           std::to_string(c->Width()) + "x" + std::to_string(c->Height());
}

TEST(Control, AnchoredControlsKeepTheirDistanceToTheEdgesTheyAreAnchoredTo) {
    TForm form(nullptr);
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    // A band at the bottom, as a navigator's panel: its children follow its
    // width only.
    auto* band = NewControl<TPanel>(&form, &form, "band");
    band->SetHeight(40);
    band->SetAlign(TAlign::alBottom);
    struct TCase {
        const char* Name;
        TWinControl* Parent;
        TAnchors Anchors;
        int Left, Top, Width, Height;
        const char* Grown;  // the form 100 wider and 50 taller
    } cases[] = {
        {"default", &form, akDefault, 10, 10, 50, 20, "10,10 50x20"},
        {"topRight", &form, akTop | akRight, 300, 10, 90, 20, "400,10 90x20"},
        {"stretchedRight", &form, akLeft | akTop | akRight, 10, 40, 380, 20, "10,40 480x20"},
        {"bottomRight", &form, akRight | akBottom, 300, 200, 90, 20, "400,250 90x20"},
        {"bottomLeft", &form, akLeft | akBottom, 10, 200, 90, 20, "10,250 90x20"},
        {"allFour", &form, akLeft | akTop | akRight | akBottom, 10, 70, 380, 120, "10,70 480x170"},
        // Its centre keeps its share: (200, 125) of (400, 300) goes to
        // (250, about 146) of (500, 350).
        {"none", &form, 0, 150, 100, 100, 50, "200,120 100x50"},
        {"navigator", band, akRight | akBottom, 152, 6, 240, 25, "252,6 240x25"},
        {"caption", band, akLeft | akRight | akBottom, 8, 12, 136, 13, "8,12 236x13"},
    };
    std::vector<TControl*> made;
    for (const TCase& c : cases) {
        auto* ctl = NewControl<TPanel>(&form, c.Parent, c.Name);
        ctl->SetBounds(c.Left, c.Top, c.Width, c.Height);
        ctl->SetAnchors(c.Anchors);
        made.push_back(ctl);
    }
    const auto designed = [&](const TCase& c) {
        return std::to_string(c.Left) + "," + std::to_string(c.Top) + " " +
               std::to_string(c.Width) + "x" + std::to_string(c.Height);
    };
    form.SetClientWidth(500);
    // The form grows from 400x300 to 500x350, but the bottom band stays 40 high. That is why the
    // two controls inside it move or stretch by 100 across and keep their top.
    form.SetClientHeight(350);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(Rect(made[i]), cases[i].Grown) << cases[i].Name;
    // Shrunk past what a stretched control can give, then back: every
    // control is where it was drawn, none worn by the steps between.
    form.SetClientWidth(20);
    form.SetClientHeight(30);
    // The control was 380 wide and the form lost 400 - 20 = 380, so nothing is left. Widths
    // computed from the current size instead of the designed one could not recover from this.
    EXPECT_EQ(made[2]->Width(), 0);
    // Many small steps would add up any rounding error. The last step reaches 399, so the exact
    // width is set afterwards.
    for (int w = 21; w <= 400; w += 7) form.SetClientWidth(w);
    form.SetClientWidth(400);
    form.SetClientHeight(300);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(Rect(made[i]), designed(cases[i])) << cases[i].Name;
    // Moved by the code or the user, a control keeps its new place as the
    // one it anchors from.
    made[1]->SetLeft(250);
    // At width 400 the control now ends at 340, 60 from the right edge. At 420 it keeps those 60,
    // which puts its left at 270.
    form.SetClientWidth(420);
    EXPECT_EQ(Rect(made[1]), "270,10 90x20");
    // Aligned, a control fills its band whatever its anchors.
    auto* aligned = NewControl<TPanel>(&form, &form, "aligned");
    aligned->SetAnchors(akRight | akBottom);
    aligned->SetHeight(20);
    aligned->SetAlign(TAlign::alTop);
    form.SetClientWidth(460);
    EXPECT_EQ(Rect(aligned), "0,0 460x20");
}

TEST_F(SplitBands, AProportionalSplitterKeepsTheShareOfTheBandAbove) {
    // Without the setting the client band takes the whole change.
    form.SetClientHeight(618);
    EXPECT_EQ(Rect(upper), "0,0 758x208");
    EXPECT_EQ(Rect(lower), "0,212 758x406");
    form.SetClientHeight(418);
    // Switched on once the form is back at 418, so the share is taken from 208 of 418. The base is
    // the full client height, splitter included: at 836 the upper band gets 836 * 208 / 418 = 416.
    split->SetProportional(true);
    struct TCase {
        int Height;
        const char* Upper;
        const char* Lower;
    } cases[] = {
        {836, "0,0 758x416", "0,420 758x416"},
        {627, "0,0 758x312", "0,316 758x311"},
        // The band below keeps the splitter's minimum, and when even that
        // is not there, the band above does.
        {100, "0,0 758x50", "0,54 758x46"},
        {60, "0,0 758x30", "0,34 758x26"},
        {418, "0,0 758x208", "0,212 758x206"},
    };
    // The cases share one form and run in order. The last one returns to 418 after the band was
    // squeezed to 30, and must find 208 again, so the share survives the limits.
    for (const TCase& c : cases) {
        form.SetClientHeight(c.Height);
        EXPECT_EQ(Rect(upper), c.Upper) << c.Height;
        EXPECT_EQ(Rect(lower), c.Lower) << c.Height;
    }
    // Where the user drags the splitter is the share kept from then on.
    split->MoveBy(50);
    form.SetClientHeight(836);
    // The drag made the share 258 of 418, and 836 * 258 / 418 = 516.
    EXPECT_EQ(Rect(upper), "0,0 758x516");
    EXPECT_EQ(split->Top(), 516);
}

}  // namespace
}  // namespace orcev
