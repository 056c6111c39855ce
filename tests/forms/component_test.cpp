/*
 * Pins down who destroys whom in a component tree, then how visibility, enabling, alignment and
 * splitter moves pass between a form and its controls. Owner and parent are separate links: a
 * component deleted on its own must vanish from its owner, and a deleted parent takes its controls
 * along. The layout tests give the form a client size, align bands inside it and compare the
 * resulting rectangles, so a change to one band shows up in its neighbours.
 */
#include "forms/component.h"

#include <gtest/gtest.h>

#include "event_log.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"

namespace orcev {
namespace {

// Writes its name to `gone` when destroyed. The destructor body runs before the TComponent base
// destructor, so a probe is logged ahead of the probes it owns. `gone` must outlive the probe.
struct TProbe : TComponent {
    TProbe(TComponent* owner, std::vector<std::string>* gone, std::string n)
        : TComponent(owner), gone_(gone) {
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
    EXPECT_EQ(root->FindComponent("CDSA"), a);
    EXPECT_EQ(root->FindComponent("fldInner"), nullptr);  // only what it owns directly
    EXPECT_EQ(root->ComponentCount(), 2);
    // Names are compared without case, so this clashes with dtsB. The base constructor has already
    // run when SetName throws; unwinding calls the base destructor, which must leave root's list
    // without the probe.
    EXPECT_THROW(new TProbe(root, &gone, "dtsb"), EInvalidOperation);
    EXPECT_EQ(root->ComponentCount(), 2) << "the refused component does not stay listed";
    EXPECT_TRUE(gone.empty()) << "its constructor did not finish, so no destructor body ran";
    delete root;
    EXPECT_EQ(gone, (std::vector<std::string>{"dtsB", "cdsA", "fldInner"}));
}

TEST(Component, ComponentDestroyedOnItsOwnLeavesItsOwner) {
    std::vector<std::string> gone;
    TComponent root(nullptr);
    auto* a = new TProbe(&root, &gone, "a");
    // root is on the stack and destroys what it still lists, so a stale entry would be deleted
    // twice at the end of the test.
    delete a;
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_EQ(root.FindComponent("a"), nullptr);
}

TEST(Component, ParentDestroysItsControlsAndTheFormForgetsTheFocusedOne) {
    TForm form(nullptr);
    form.SetName("frm");
    auto* pan = NewControl<TPanel>(&form, &form, "pan");
    auto* edt = NewControl<TEdit>(&form, pan, "edt");
    auto* other = NewControl<TEdit>(&form, &form, "other");
    form.SetActiveControl(edt);
    EXPECT_EQ(form.ActiveControl(), edt);
    // pan is the parent of edt but the form is its owner, so this one delete has to clear the
    // owner's list and the active control too.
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
    filtro->SetBounds(0, 28, 100, 37);
    filtro->SetAlign(TAlign::alTop);
    auto* area = NewControl<TPanel>(&form, &form, "area");
    area->SetAlign(TAlign::alClient);
    auto rect = [](TControl* c) {
        return std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " +
               std::to_string(c->Width()) + "x" + std::to_string(c->Height());
    };
    // The client area starts at 28 + 37 = 65 and the bottom band at 540 - 41 = 499, which leaves
    // 499 - 65 = 434 between them.
    EXPECT_EQ(rect(bar), "0,0 772x28");
    EXPECT_EQ(rect(filtro), "0,28 772x37");
    EXPECT_EQ(rect(area), "0,65 772x434");
    EXPECT_EQ(rect(nav), "0,499 772x41");
    // A child aligned inside a bevelled panel keeps off the bevels.
    auto* inner = NewControl<TPanel>(&form, area, "inner");
    inner->SetAlign(TAlign::alClient);
    area->SetBevelInner(TBevelCut::bvLowered);
    EXPECT_EQ(rect(inner), "2,2 768x430");
    // Growing the window grows the client band only.
    form.SetClientHeight(600);
    EXPECT_EQ(rect(area), "0,65 772x494");
    EXPECT_EQ(rect(nav), "0,559 772x41");
}

TEST(Control, SplitterResizesTheBandAboveWithinLimits) {
    TForm form(nullptr);
    form.SetClientWidth(758);
    form.SetClientHeight(418);
    auto* upper = NewControl<TPanel>(&form, &form, "upper");
    upper->SetHeight(208);
    upper->SetAlign(TAlign::alTop);
    auto* split = NewControl<TSplitter>(&form, &form, "Splitter1");
    split->SetBounds(0, 208, 758, 4);
    split->SetAlign(TAlign::alTop);
    split->SetMinSize(30);
    auto* lower = NewControl<TPanel>(&form, &form, "lower");
    lower->SetAlign(TAlign::alClient);
    // Upper band and splitter take 208 + 4 = 212 of 418, which leaves 206.
    EXPECT_EQ(lower->Top(), 212);
    EXPECT_EQ(lower->Height(), 206);
    EXPECT_EQ(split->ResizedControl(), upper);
    split->MoveBy(50);
    EXPECT_EQ(upper->Height(), 258);
    EXPECT_EQ(split->Top(), 258);
    EXPECT_EQ(lower->Height(), 156);
    // A move past the limit is cut short, not refused: the upper band stops at 30, then the lower
    // one does, with 418 - 4 - 30 = 384 above the splitter.
    split->MoveBy(-1000);
    EXPECT_EQ(upper->Height(), split->MinSize());
    split->MoveBy(1000);
    EXPECT_EQ(lower->Height(), split->MinSize());
}

}  // namespace
}  // namespace orcev
