/*
 * Drives the standard form controls as a user would, with a scripted driver that types, presses
 * keys and clicks, then checks text, selection, focus, checked state, active page and modal
 * result. The fixture shows one form before each test, and the tests add controls to it with
 * NewControl, owner first and parent second. Handlers write to a shared log or a local counter.
 * log.Take() returns the entries joined by " | " and empties the log, so an expectation covers
 * just what happened since the previous Take.
 */
#include "forms/stdctrls.h"

#include <gtest/gtest.h>

#include "event_log.h"
#include "forms/forms.h"
#include "rtl/utf8.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

class StdCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.SetName("frm");
        ui.Do([&] { form.Show(); });
    }
    // Members are destroyed in reverse order, so the form goes first, while the driver and the log
    // its handlers write to still exist. Keep form declared last.
    TScriptedDriver ui;
    test::TEventLog log;
    TForm form{nullptr};
};

TEST_F(StdCtrlsTest, EditTypingGoesThroughKeyPressCaseLengthAndReadOnly) {
    struct Case {
        const char* name;
        TEditCharCase charCase;
        // Zero sets no limit: the plain case types four characters under it and keeps all four.
        int maxLength;
        bool readOnly;
        bool swallowDigits;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {"plain", TEditCharCase::ecNormal, 0, false, false, "ab1ç", "ab1ç"},
        {"upper case, accents too", TEditCharCase::ecUpperCase, 0, false, false, "ab1ç", "AB1Ç"},
        {"maximum length counts characters", TEditCharCase::ecNormal, 3, false, false, "çãoé",
         "ção"},
        {"key press swallows", TEditCharCase::ecNormal, 0, false, true, "a1b2", "ab"},
        {"read-only takes nothing", TEditCharCase::ecNormal, 0, true, false, "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edt = NewControl<TEdit>(&form, &form, "");
        edt->SetCharCase(c.charCase);
        edt->SetMaxLength(c.maxLength);
        edt->SetReadOnly(c.readOnly);
        int changes = 0;
        edt->OnChange = [&](TObject*) { ++changes; };
        // The key comes by reference, and zeroing it drops the character before it reaches the
        // text: "a1b2" leaves "ab" and two changes.
        edt->OnKeyPress = [&](TObject*, char32_t& key) {
            if (c.swallowDigits && key >= U'0' && key <= U'9')
                key = 0;
        };
        ui.Type(edt, c.typed);
        EXPECT_EQ(edt->Text(), c.text);
        // One change per accepted character, counted in characters and not bytes: "ção" is five
        // bytes in UTF-8 but three changes. The read-only case expects none.
        EXPECT_EQ(changes, static_cast<int>(Utf8Length(c.text)));
        // The handlers hold references to this pass's counter and case, so the edit must go before
        // the pass ends.
        delete edt;
    }
}

TEST_F(StdCtrlsTest, MaskedEditTypesThroughItsMask) {
    auto* med = NewControl<TMaskEdit>(&form, &form, "medCdFilial");
    // '>' turns letters to upper case and the four 'a' places take a letter or a digit. The fields
    // after the semicolons keep literals out of Text and make a space the mark of an empty place.
    med->SetEditMask(">aaaa;0; ");
    med->SetMaxLength(4);
    int changes = 0;
    med->OnChange = [&](TObject*) { ++changes; };
    // Six keys, four changes: 'a' gives A, '-' fits no place, 'b', '1' and 'x' fill the other
    // three, and '9' finds the mask full.
    ui.Type(med, "a-b1x9");
    EXPECT_EQ(med->Text(), "AB1X") << "'-' refused, letters in upper case, no fifth character";
    EXPECT_EQ(med->EditText(), "AB1X");
    EXPECT_EQ(changes, 4);
    ui.Key(&form, VK_BACK);
    EXPECT_EQ(med->Text(), "AB1");
    // EditText keeps the width of the mask, so the freed fourth place shows as a space, while Text
    // leaves it out.
    EXPECT_EQ(med->EditText(), "AB1 ");
    med->SetText("01");
    EXPECT_EQ(med->EditText(), "01  ");
    EXPECT_EQ(med->Text(), "01");

    auto* lab = NewControl<TMaskEdit>(&form, &form, "medCdArvProd");
    // The dots are literals: eight stored digits show as ten characters, and Text gives the eight
    // back.
    lab->SetEditMask("99.99.9999;0;_");
    lab->SetText("01010001");
    EXPECT_EQ(lab->EditText(), "01.01.0001");
    EXPECT_EQ(lab->Text(), "01010001") << "literals are not stored";
}

TEST_F(StdCtrlsTest, EditCaretSelectionBackspaceAndDelete) {
    auto* edt = NewControl<TEdit>(&form, &form, "edt");
    edt->SetText("0001");
    ui.Focus(edt);
    EXPECT_EQ(edt->SelText(), "0001") << "entering selects all";
    // Typing at the form reaches the focused edit. The selection made on entering is still there,
    // so "ab" replaces "0001" instead of joining it.
    ui.Type(&form, "ab");
    EXPECT_EQ(edt->Text(), "ab");
    ui.Key(&form, VK_HOME);
    ui.Type(&form, "x");
    EXPECT_EQ(edt->Text(), "xab");
    // The caret stands after the typed x, so Delete takes the a that follows it: "xab" becomes
    // "xb".
    ui.Key(&form, VK_DELETE);
    EXPECT_EQ(edt->Text(), "xb");
    ui.Key(&form, VK_END);
    ui.Key(&form, VK_BACK);
    EXPECT_EQ(edt->Text(), "x");
    ui.Key(&form, VK_BACK);
    // This second Backspace meets an empty edit and must leave it empty.
    ui.Key(&form, VK_BACK);
    EXPECT_EQ(edt->Text(), "");
    // Ctrl+A selects the whole text, and what is typed then replaces it.
    edt->SetText("0001");
    // End comes first so that the selection checked below can come from Ctrl+A and not from an
    // earlier step.
    ui.Key(&form, VK_END);
    ui.Key(&form, 'A', ssCtrl);
    EXPECT_EQ(edt->SelText(), "0001");
    ui.Type(&form, "2");
    EXPECT_EQ(edt->Text(), "2");
    ui.Key(&form, VK_BACK);
    // Filling replaces whatever the edit holds, focused or not.
    ui.Fill(edt, "12");
    ui.Fill(edt, "34");
    EXPECT_EQ(edt->Text(), "34");
    ui.Fill(edt, "");
    EXPECT_EQ(edt->Text(), "");
    // The key-down event sees the key first and can drop it.
    edt->SetText("abc");
    edt->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
        if (key == VK_BACK)
            key = 0;
    };
    ui.Key(&form, VK_BACK);
    EXPECT_EQ(edt->Text(), "abc");
}

TEST_F(StdCtrlsTest, SettingTheTextRunsChangeOnlyWhenItChanges) {
    auto* de = NewControl<TEdit>(&form, &form, "medDeOrcamento");
    auto* ate = NewControl<TEdit>(&form, &form, "medAteOrcamento");
    // The handler clears the other edit, as a range does when its start changes. That edit has no
    // handler of its own, so the log holds entries of the first one alone.
    de->OnChange = [&](TObject*) {
        log.Add("change " + de->Text());
        ate->SetText("");
    };
    ate->SetText("0000000009");
    de->SetText("12");
    // Setting the same text again must run no handler, or the log would hold "change 12" twice.
    de->SetText("12");
    EXPECT_EQ(log.Take(), "change 12");
    EXPECT_EQ(ate->Text(), "");
}

TEST_F(StdCtrlsTest, RadioButtonsAreExclusiveWithinTheirParentAndClickWhenChecked) {
    auto* grbVendedor = NewControl<TGroupBox>(&form, &form, "grbVendedor");
    auto* rbtT = NewControl<TRadioButton>(&form, grbVendedor, "rbtTVendedor");
    auto* rbtL = NewControl<TRadioButton>(&form, grbVendedor, "rbtLVendedor");
    auto* grbCliente = NewControl<TGroupBox>(&form, &form, "grbCliente");
    auto* rbtTC = NewControl<TRadioButton>(&form, grbCliente, "rbtTCliente");
    auto clicked = [&](TObject* s) { log.Add("click " + static_cast<TComponent*>(s)->Name()); };
    rbtT->OnClick = clicked;
    rbtL->OnClick = clicked;
    rbtTC->OnClick = clicked;
    // Checking from code runs OnClick just as a user's click does, so both calls appear in the
    // log.
    rbtT->SetChecked(true);
    rbtTC->SetChecked(true);
    EXPECT_EQ(log.Take(), "click rbtTVendedor | click rbtTCliente");
    // One place per button, with '-' for unchecked: "-LC" means L is checked in the first group
    // and C in the second.
    auto state = [&] {
        return std::string(rbtT->Checked() ? "T" : "-") + (rbtL->Checked() ? "L" : "-") +
               (rbtTC->Checked() ? "C" : "-");
    };
    ui.Click(rbtL);
    EXPECT_EQ(state(), "-LC") << "the other group keeps its choice";
    EXPECT_EQ(form.ActiveControl(), rbtL) << "a radio button takes the focus";
    ui.Click(rbtL);
    EXPECT_EQ(log.Take(), "click rbtLVendedor") << "clicking a checked one clicks nothing";
    // An arrow key moves within the group: from L up to T, which takes the focus, becomes checked
    // and runs its click.
    ui.Key(&form, VK_UP);
    EXPECT_EQ(state(), "T-C");
    EXPECT_EQ(form.ActiveControl(), rbtT);
    EXPECT_EQ(log.Take(), "click rbtTVendedor");
}

TEST_F(StdCtrlsTest, ButtonsTakeNoFocusAndSetTheModalResult) {
    auto* edt = NewControl<TEdit>(&form, &form, "edt");
    auto* btn = NewControl<TButton>(&form, &form, "btn");
    auto* sbt = NewControl<TSpeedButton>(&form, &form, "sbt");
    btn->OnClick = [&](TObject*) { log.Add("click btn"); };
    sbt->OnClick = [&](TObject*) { log.Add("click sbt"); };
    // The focus starts in the edit, and the check of ActiveControl further down proves that
    // neither the clicks nor the double click moved it.
    ui.Focus(edt);
    ui.Click(btn);
    ui.Click(sbt);
    sbt->SetEnabled(false);
    ui.Click(sbt);
    EXPECT_EQ(log.Take(), "click btn | click sbt") << "a disabled button ignores the user";
    sbt->Click();
    EXPECT_EQ(log.Take(), "click sbt") << "a programmatic click still runs";
    btn->OnDblClick = [&](TObject*) { log.Add("double btn"); };
    ui.Do([&] { form.DblClickControl(btn); });
    EXPECT_EQ(log.Take(), "double btn");
    EXPECT_EQ(form.ActiveControl(), edt);
    // From here a click also copies this value to the form's ModalResult, whether it comes from
    // code or from a key.
    btn->SetModalResult(mrOk);
    btn->Click();
    EXPECT_EQ(form.ModalResult(), mrOk);
    // Enter and Escape reach the default and cancel buttons.
    auto* cancel = NewControl<TButton>(&form, &form, "cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    btn->SetDefault(true);
    // Discards the "click btn" left by the programmatic click above, so that the last expectation
    // counts the Enter key alone.
    log.Take();
    // The result goes from mrOk to mrCancel and back, so each key has to change it to pass. The
    // cancel button has no handler and logs nothing.
    ui.Key(&form, VK_ESCAPE);
    EXPECT_EQ(form.ModalResult(), mrCancel);
    ui.Key(&form, VK_RETURN);
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_EQ(log.Take(), "click btn");
}

TEST_F(StdCtrlsTest, OnlyTheActivePageIsShowing) {
    auto* pgc = NewControl<TPageControl>(&form, &form, "pgcPadrao");
    auto* tsh1 = NewControl<TTabSheet>(&form, pgc, "tshPadrao");
    auto* tsh2 = NewControl<TTabSheet>(&form, pgc, "tshOutra");
    auto* edt1 = NewControl<TEdit>(&form, tsh1, "edt1");
    auto* edt2 = NewControl<TEdit>(&form, tsh2, "edt2");
    pgc->OnChange = [&](TObject*) { log.Add("change " + pgc->ActivePage()->Name()); };
    EXPECT_EQ(pgc->PageCount(), 2);
    // The first sheet added becomes the active page without being chosen.
    EXPECT_EQ(pgc->ActivePage(), tsh1);
    EXPECT_TRUE(edt1->CanFocus());
    EXPECT_FALSE(edt2->CanFocus());
    pgc->SetActivePageIndex(1);
    EXPECT_EQ(log.Take(), "change tshOutra");
    EXPECT_FALSE(edt1->CanFocus());
    EXPECT_TRUE(edt2->CanFocus());
    // The deleted sheet is the active one, so the control must drop it from the count and fall
    // back to the remaining page.
    delete tsh2;
    EXPECT_EQ(pgc->PageCount(), 1);
    EXPECT_EQ(pgc->ActivePage(), tsh1);
}

}  // namespace
}  // namespace orcev
