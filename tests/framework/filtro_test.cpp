/*
 * Runs a filter dialog derived from the standard one through its modal life: saving and loading
 * its options, confirming, cancelling and closing by the frame. ShowModal does not return until
 * the dialog ends, so each test first registers a script with OnModal under the form's name, and
 * the script acts while the dialog is up. The dialog asks to be freed on close but stays readable
 * until ui.Idle(), so results and log are checked between the two.
 */
#include "framework/frmfiltropadrao.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "forms/application.h"
#include "framework/context.h"
#include "support/forms/scripted_driver.h"
#include "support/framework/config_dir_test.h"

namespace orcev {
namespace {

namespace fs = std::filesystem;

// A derived dialog as a screen builds one: its own screen code, and a cancel
// that extends the base step.
class TfrmFiltroTeste : public TfrmFiltroPadrao {
public:
    explicit TfrmFiltroTeste(TComponent* owner) : TfrmFiltroPadrao(owner) {
        // The OnModal scripts are registered under this name, so the two must match.
        SetName("frmFiltroTeste");
        lblCodTela->SetCaption("ZQT99901");
        edtCampo = new TEdit(this);
        edtCampo->SetName("edtCampo");
        edtCampo->SetParent(grbFiltroPadrao);
        edtCampo->SetBounds(8, 20, 100, 21);
        // Puts the initial focus in a field, which the key test needs to show that commands work
        // from there.
        SetActiveControl(edtCampo);
    }
    TEdit* edtCampo;
    // Logs before handing over to the base step, so "cancel;" precedes the "close;" that FormClose
    // adds.
    void sbtCancelClick(TObject* Sender) override {
        log += "cancel;";
        TfrmFiltroPadrao::sbtCancelClick(Sender);
    }
    // The base step runs first and the action is set after it, so whatever the base chose, caFree
    // stands.
    void FormClose(TObject* Sender, TCloseAction& Action) override {
        TfrmFiltroPadrao::FormClose(Sender, Action);
        log += "close;";
        Action = TCloseAction::caFree;
    }
    std::string log;
};

using FilterDialog = testing::ConfigDirTest;

TEST_F(FilterDialog, OptionListSurvivesACloseAndReopen) {
    TScriptedDriver ui;

    ui.OnModal("frmFiltroTeste", [&](TForm* form) {
        auto* f = static_cast<TfrmFiltroTeste*>(form);
        EXPECT_EQ(f->Opcoes.Count(), 0);
        // The value holds commas and quotes of its own and must come back unchanged as one line.
        f->Opcoes.SetValue("stCliente", "'0001','0003'");
        f->Opcoes.SetValue("stTipoEvento", "'001'");
        f->Opcoes.SetValue("stVendedor", "");  // an empty value leaves no line
        ui.Click(f->btfSaveOpc);
        ui.Click(f->sbtConfirma);
    });
    auto* first = Application->CreateForm<TfrmFiltroTeste>(nullptr);
    EXPECT_EQ(first->ShowModal(), mrOk);
    ui.Idle();  // the released dialog goes

    ui.OnModal("frmFiltroTeste", [&](TForm* form) {
        auto* f = static_cast<TfrmFiltroTeste*>(form);
        // With the list empty at this point, the lines checked below can come only from the load.
        EXPECT_EQ(f->Opcoes.Count(), 0);  // a new dialog starts empty
        ui.Click(f->btfLoadOpc);
        EXPECT_EQ(f->Opcoes.Lines(),
                  (std::vector<std::string>{"stCliente='0001','0003'", "stTipoEvento='001'"}));
        EXPECT_EQ(f->Opcoes.Value("stVendedor"), "");
        ui.Click(f->sbtCancel);
    });
    auto* second = Application->CreateForm<TfrmFiltroTeste>(nullptr);
    EXPECT_EQ(second->ShowModal(), mrCancel);
    // Reads a dialog that has closed but is not yet released, so it has to come before Idle.
    EXPECT_EQ(second->log, "cancel;close;");
    ui.Idle();

    EXPECT_TRUE(fs::exists(dir_ / "options"));
}

TEST_F(FilterDialog, ClosingByTheFrameIsACancel) {
    TScriptedDriver ui;
    // No button is clicked here: Close alone must end ShowModal with mrCancel, so a caller that
    // tests for mrOk treats it as a refusal.
    ui.OnModal("frmFiltroTeste", [&](TForm* form) { ui.Do([&] { form->Close(); }); });
    auto* f = Application->CreateForm<TfrmFiltroTeste>(nullptr);
    EXPECT_EQ(f->ShowModal(), mrCancel);
    ui.Idle();
}

TEST_F(FilterDialog, TheKeysReachEveryCommandFromAnywhereInTheDialog) {
    // The commands take no focus: Enter and Escape, and Alt with each
    // command's letter, run them wherever the focus is (here a field).
    struct Case {
        uint16_t key;
        TShiftState shift;
        TModalResult result;
        const char* log;
    } const cases[] = {
        {VK_RETURN, ssNone, mrOk, "close;"},
        {VK_ESCAPE, ssNone, mrCancel, "cancel;close;"},
        {'O', ssAlt, mrOk, "close;"},
        {'C', ssAlt, mrCancel, "cancel;close;"},
    };
    for (const Case& c : cases) {
        // A new driver for each case, so no script is carried over from the case before.
        TScriptedDriver ui;
        ui.OnModal("frmFiltroTeste", [&](TForm* form) {
            auto* f = static_cast<TfrmFiltroTeste*>(form);
            ASSERT_EQ(f->ActiveControl(), f->edtCampo);
            ui.Key(f, c.key, c.shift);
            if (f->ModalResult() == mrNone)
                ui.Click(f->sbtCancel);  // the key did nothing: end the test's dialog
        });
        auto* f = Application->CreateForm<TfrmFiltroTeste>(nullptr);
        EXPECT_EQ(f->ShowModal(), c.result) << c.key;
        // Confirming logs "close;" alone, since it does not pass through the cancel step.
        EXPECT_EQ(f->log, c.log) << c.key;
        // The focus is in the field, so a command letter treated as typing would leave an "O" or a
        // "C" here.
        EXPECT_EQ(f->edtCampo->Text(), "") << c.key;
        ui.Idle();
    }
    // Alt+S saves the options and Alt+R restores them; the dialog stays.
    TScriptedDriver ui;
    ui.OnModal("frmFiltroTeste", [&](TForm* form) {
        auto* f = static_cast<TfrmFiltroTeste*>(form);
        f->Opcoes.SetValue("stCliente", "'0001'");
        ui.Key(f, 'S', ssAlt);
        // Emptying the list between the two keys means the value found afterwards was restored and
        // not just left in place.
        f->Opcoes.Clear();
        ui.Key(f, 'R', ssAlt);
        EXPECT_EQ(f->Opcoes.Value("stCliente"), "'0001'");
        // Neither key may set a result, as that would end the dialog. Escape then closes it so
        // that ShowModal can return.
        EXPECT_EQ(f->ModalResult(), mrNone);
        ui.Key(f, VK_ESCAPE);
    });
    auto* f = Application->CreateForm<TfrmFiltroTeste>(nullptr);
    EXPECT_EQ(f->ShowModal(), mrCancel);
    ui.Idle();
}

}  // namespace
}  // namespace orcev
