/*
 * Exercises the life of a form, from creation through modal or plain showing and activation to
 * closing and release, along with guarded dispatch, menu shortcuts and the scripted driver itself.
 * A modal test registers its script with OnModal first, then opens the form inside ui.Do;
 * ShowModal runs the script and returns the result. A form closed with caFree is marked for
 * release and stays valid until the outer Do ends, which is why results and state are read inside
 * it. Events go to a log that Take empties.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "event_log.h"
#include "forms/forms.h"
#include "forms/menus.h"
#include "forms/stdctrls.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// A dialog written the way module forms are: controls as members created
// owned by the form, handlers bound by name in one place.
class TfrmDialogo : public TForm {
public:
    // OnCreate is bound here but fires from CreateForm once the constructor is done. The form has
    // no owner, so it lives until it is released through caFree.
    explicit TfrmDialogo(test::TEventLog* log) : TForm(nullptr), log_(log) {
        SetName("frmDialogo");
        SetBorderStyle(TFormBorderStyle::bsDialog);
        SetClientWidth(386);
        SetClientHeight(158);
        medNumero = NewControl<TEdit>(this, this, "medNumero");
        sbtConfirma = NewControl<TSpeedButton>(this, this, "sbtConfirma");
        OnCreate = [this](TObject* s) { FormCreate(s); };
        OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
        sbtConfirma->OnClick = [this](TObject* s) { sbtConfirmaClick(s); };
    }
    ~TfrmDialogo() override { log_->Add("destroyed"); }

    void FormCreate(TObject*) { log_->Add("create"); }
    // caNone keeps the form open. The flag is cleared here so that it refuses one close and the
    // next one releases the form.
    void FormClose(TObject*, TCloseAction& action) {
        log_->Add("close");
        action = refuseClose ? TCloseAction::caNone : TCloseAction::caFree;
        refuseClose = false;
    }
    // On a form shown modally, Close does not run OnClose at once: it leaves a cancel result for
    // the modal loop, and the line after it replaces that with mrOk. Keep this order, as the
    // result set last is the one ShowModal returns. The form is still visible when the log line is
    // written, and the close event follows after this handler returns.
    void sbtConfirmaClick(TObject*) {
        if (medNumero->Text().empty()) {
            throw Exception("Número deve ser informado.");
        }
        Close();
        SetModalResult(mrOk);
        log_->Add(std::string("reload while ") + (Visible() ? "shown" : "hidden"));
    }

    TEdit* medNumero;
    TSpeedButton* sbtConfirma;
    bool refuseClose = false;

private:
    test::TEventLog* log_;
};

class FormTest : public ::testing::Test {
protected:
    TScriptedDriver ui;
    test::TEventLog log;
};

TEST_F(FormTest, ModalFormReturnsItsModalResultAndIsReleasedOnlyBackInTheLoop) {
    // Captured by reference because the script is registered before the form exists; it is set by
    // the time ShowModal runs the script.
    TfrmDialogo* dlg = nullptr;
    ui.OnModal("frmDialogo", [&](TForm*) {
        ui.ExpectMessage("Número deve ser informado.");
        ui.Click(dlg->sbtConfirma);  // refused: nothing typed
        ui.Type(dlg->medNumero, "12");
        ui.Click(dlg->sbtConfirma);
    });
    ui.Do([&] {
        dlg = Application->CreateForm<TfrmDialogo>(&log);
        TModalResult r = dlg->ShowModal();
        log.Add("returned " + std::to_string(r));
        log.Add("still there, result " + std::to_string(dlg->ModalResult()));
        // The close action was caFree, but the object outlives ShowModal, so the caller can still
        // read its result; destruction waits for the end of this Do.
        EXPECT_TRUE(Application->ReleasePending(dlg));
    });
    EXPECT_EQ(
        log.Take(),
        "create | reload while shown | close | returned 1 | still there, result 1 | destroyed");
    EXPECT_EQ(Screen->FindForm("frmDialogo"), nullptr);
    EXPECT_EQ(ui.MessagesText(), "error: Número deve ser informado.");
    EXPECT_EQ(ui.LogText(),
              "modal frmDialogo | message error Número deve ser informado. | hide frmDialogo");
}

TEST_F(FormTest, ClosingAModalFormCancelsAndACloseHandlerCanKeepItOpen) {
    TfrmDialogo* dlg = nullptr;
    // Two scripts serve one showing: after the refusal the modal loop is still running and takes
    // the second, which closes for good. The result 2 is the cancel that Close leaves.
    ui.OnModal("frmDialogo", [&](TForm* f) {
        dlg->refuseClose = true;
        ui.Do([&] { f->Close(); });  // the window's close box; refused by FormClose
    });
    ui.OnModal("frmDialogo", [&](TForm* f) { ui.Do([&] { f->Close(); }); });
    ui.Do([&] {
        dlg = Application->CreateForm<TfrmDialogo>(&log);
        log.Add("returned " + std::to_string(dlg->ShowModal()));
    });
    EXPECT_EQ(log.Take(), "create | close | close | returned 2 | destroyed");
}

TEST_F(FormTest, ComingBackFromAModalFormIsNoNewActivation) {
    TForm main(nullptr);
    main.SetName("frmManutencaoObra");
    main.SetFormStyle(TFormStyle::fsMDIChild);
    main.OnActivate = [&](TObject*) { log.Add("activate main"); };
    auto* edt = NewControl<TEdit>(&main, &main, "medCdFilial");
    ui.Do([&] { main.Show(); });
    ui.OnModal("frmDialogo", [&](TForm* f) {
        log.Add(std::string("dialog active: ") + (Screen->ActiveForm() == f ? "yes" : "no"));
        ui.Do([&] { f->Close(); });
    });
    // The log holds a single "activate main", from the first Show; neither opening the dialog nor
    // returning to main adds another.
    ui.Do([&] { Application->CreateForm<TfrmDialogo>(&log)->ShowModal(); });
    EXPECT_EQ(log.Take(), "activate main | create | dialog active: yes | close | destroyed");
    EXPECT_EQ(Screen->ActiveForm(), &main);
    EXPECT_EQ(main.ActiveControl(), edt);
}

TEST_F(FormTest, ARestoredMinimisedFormRunsItsActivationWhenBroughtToTheFront) {
    TForm main(nullptr);
    main.SetName("frmManutencaoObra");
    main.SetFormStyle(TFormStyle::fsMDIChild);
    main.OnActivate = [&](TObject*) { log.Add("activate main"); };
    auto* edt = NewControl<TEdit>(&main, &main, "medCdFilial");
    log.Watch(edt);
    // How a module's entry brings its window back: normal size, shown, in front.
    auto bringBack = [&] {
        main.SetWindowState(TWindowState::wsNormal);
        main.Show();
    };
    // Steps share one form and build on each other: `before` changes the state, bringBack restores
    // it, and `log` is what both together may write. medCdFilial stays the active control
    // throughout, so its enter line appears in the first step alone.
    struct Step {
        const char* name;
        std::function<void()> before;
        const char* log;
    };
    TForm other(nullptr);
    other.SetName("frmOutra");
    const Step steps[] = {
        {"first showing", [] {}, "activate main | enter medCdFilial"},
        {"already active and in front", [] {}, ""},
        {"active and maximised", [&] { main.SetWindowState(TWindowState::wsMaximized); }, ""},
        {"minimised", [&] { main.SetWindowState(TWindowState::wsMinimized); }, "activate main"},
        {"restored once", [] {}, ""},
        {"another form in front", [&] { other.Show(); }, "activate main"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ui.Do(s.before);
        ui.Do(bringBack);
        EXPECT_EQ(log.Take(), s.log);
        EXPECT_EQ(Screen->ActiveForm(), &main);
        EXPECT_EQ(main.WindowState(), TWindowState::wsNormal);
        EXPECT_EQ(main.ActiveControl(), edt);
    }
}

TEST_F(FormTest, CreationThatThrowsDestroysTheForm) {
    struct TfrmBroken : TForm {
        explicit TfrmBroken(test::TEventLog* l) : TForm(nullptr), log(l) {
            SetName("frmBroken");
            // Thrown after the constructor has finished, so the destructor body runs and logs; a
            // throw inside the constructor would skip it.
            OnCreate = [](TObject*) { throw Exception("Servidor indisponível."); };
        }
        ~TfrmBroken() override { log->Add("destroyed"); }
        test::TEventLog* log;
    };
    EXPECT_THROW(Application->CreateForm<TfrmBroken>(&log), Exception);
    EXPECT_EQ(log.Take(), "destroyed");
    EXPECT_EQ(Screen->FindForm("frmBroken"), nullptr);
}

TEST_F(FormTest, NonModalCloseActsOnTheCloseAction) {
    struct Case {
        TFormStyle style;
        // Empty leaves the action the form proposes: by the first two rows, minimising for an MDI
        // child and hiding for a normal form.
        std::optional<TCloseAction> set;
        std::string after;
    };
    const Case cases[] = {
        {TFormStyle::fsMDIChild, std::nullopt, "visible minimised"},
        {TFormStyle::fsNormal, std::nullopt, "hidden normal"},
        {TFormStyle::fsMDIChild, TCloseAction::caNone, "visible normal"},
        {TFormStyle::fsMDIChild, TCloseAction::caFree, "released"},
    };
    for (const Case& c : cases) {
        auto* f = new TForm(nullptr);
        f->SetFormStyle(c.style);
        f->OnClose = [&](TObject*, TCloseAction& a) {
            if (c.set)
                a = *c.set;
        };
        std::string after;
        ui.Do([&] {
            f->Show();
            f->Close();
            // Asked inside the Do, because a released form is destroyed when the Do ends and f
            // then dangles. For the same reason the delete further down is skipped for a released
            // form.
            if (Application->ReleasePending(f)) {
                after = "released";
            } else {
                after = std::string(f->Visible() ? "visible " : "hidden ") +
                        (f->WindowState() == TWindowState::wsMinimized ? "minimised" : "normal");
            }
        });
        EXPECT_EQ(after, c.after);
        if (after != "released") {
            delete f;
        }
    }
}

TEST_F(FormTest, GuardedEntryEndsAbortSilentlyShowsOtherErrorsAndLetsNothingEscape) {
    struct Case {
        const char* name;
        std::function<void()> action;
        // What Dispatch returns: true when the action ran to its end, false when anything was
        // thrown, a silent Abort included.
        bool completed;
        std::string messages;
    };
    const Case cases[] = {
        {"completes", [] {}, true, ""},
        {"silent abort", [] { Abort(); }, false, ""},
        {"our exception", [] { throw Exception("Filial não cadastrada."); }, false,
         "error: Filial não cadastrada."},
        {"server error", [] { throw EServerError(-32002, "Mão de obra alocada"); }, false,
         "error: Mão de obra alocada"},
        {"standard exception", [] { throw std::runtime_error("disk full"); }, false,
         "error: disk full"},
        {"anything else", [] { throw 42; }, false, "error: Erro inesperado."},
    };
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.ClearMessages();
        EXPECT_EQ(Application->Dispatch(c.action), c.completed);
        EXPECT_EQ(ui.MessagesText(), c.messages);
    }
}

TEST_F(FormTest, CtrlLRunsItsMenuItemBeforeTheFocusedControlSeesTheKey) {
    TForm form(nullptr);
    form.SetName("frm");
    auto* mnuMenu = new TMainMenu(&form);
    auto* mnuManutencao = new TMenuItem(&form);
    mnuManutencao->SetCaption("&Manutenção");
    auto* N1 = new TMenuItem(&form);
    N1->SetCaption("-");
    auto* mnuFiltrar = new TMenuItem(&form);
    mnuFiltrar->SetName("mnuFiltrar");
    mnuFiltrar->SetCaption("Fi&ltrar");
    // 'L' is 76 and Ctrl adds 16384, giving 16460.
    mnuFiltrar->SetShortCut(16460);
    mnuFiltrar->OnClick = [&](TObject* s) {
        log.Add("click " + static_cast<TComponent*>(s)->Name());
    };
    mnuMenu->Items()->Add(mnuManutencao);
    mnuManutencao->Add(N1);
    mnuManutencao->Add(mnuFiltrar);
    form.SetMenu(mnuMenu);
    auto* edt = NewControl<TEdit>(&form, &form, "edt");
    // Writes a line when the key reaches the edit, so a log without it means the menu consumed the
    // key.
    edt->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState shift) {
        log.Add("keydown " + ShortCutToText(ShortCut(key, shift)));
    };
    ui.Do([&] { form.Show(); });

    EXPECT_EQ(ShortCut('L', ssCtrl), 16460);
    EXPECT_EQ(ShortCutToText(16460), "Ctrl+L");
    EXPECT_EQ(TextToShortCut("Ctrl+L"), 16460);
    EXPECT_EQ(mnuFiltrar->AccessKey(), U'L');
    EXPECT_EQ(mnuFiltrar->DisplayCaption(), "Filtrar");
    EXPECT_TRUE(N1->IsLine());
    EXPECT_EQ(mnuFiltrar->Menu(), mnuMenu);

    ui.Key(&form, 'L', ssCtrl);
    EXPECT_EQ(log.Take(), "click mnuFiltrar");
    ui.ClickMenu(mnuFiltrar);
    EXPECT_EQ(log.Take(), "click mnuFiltrar");
    mnuFiltrar->SetEnabled(false);
    ui.Key(&form, 'L', ssCtrl);
    // The click on a disabled item writes nothing, so the single keydown line comes from the key
    // press.
    ui.ClickMenu(mnuFiltrar);
    EXPECT_EQ(log.Take(), "keydown Ctrl+L") << "a disabled item leaves the key to the control";
    mnuFiltrar->SetEnabled(true);
    mnuManutencao->SetEnabled(false);
    ui.Key(&form, 'L', ssCtrl);
    EXPECT_EQ(log.Take(), "keydown Ctrl+L") << "so does an item under a disabled one";
}

// Seven calls give seven log entries in call order, with the blocking work between busy and busy
// off. The empty caption leaves nothing after the number.
TEST_F(FormTest, BusyAnimationAndCursorGoThroughTheDriver) {
    Screen->SetCursor(TCursor::crHourGlass);
    Application->ShowBusy(nullptr, TBusyKind::bkCaptioned, "Verificando registros no servidor.");
    Application->RunBlocking([] {});
    Application->HideBusy();
    Application->ShowBusy(nullptr, TBusyKind::bkPlain, "");
    Application->HideBusy();
    Screen->SetCursor(TCursor::crDefault);
    EXPECT_EQ(
        ui.LogText(),
        "cursor hourglass | busy 6 Verificando registros no servidor. | blocking | busy off | "
        "busy 1 | busy off | cursor default");
}

TEST(ScriptedDriver, UnexpectedModalFormOrMessageFailsTheTestNamingIt) {
    TScriptedDriver ui;
    test::TEventLog log;
    // EXPECT_NONFATAL_FAILURE passes when the block yields exactly one non-fatal failure whose
    // text contains the string. The inner EXPECT_EQ must therefore hold: an unscripted modal form
    // reports its failure and returns mrCancel, so the test does not hang.
    EXPECT_NONFATAL_FAILURE(
        {
            ui.Do([&] {
                TModalResult r = Application->CreateForm<TfrmDialogo>(&log)->ShowModal();
                EXPECT_EQ(r, mrCancel);
            });
        },
        "unexpected modal form frmDialogo");
    EXPECT_NONFATAL_FAILURE(
        {
            EXPECT_EQ(Application->MessageBox("Excluir registro?", "orcev",
                                              TMsgDlgType::mtConfirmation, mbYesNo),
                      mrNo);
        },
        "unexpected confirmation message \"Excluir registro?\"");
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedDriver inner;
            inner.ExpectMessage("Deseja cancelar a operação?", mrYes);
        },
        "message \"Deseja cancelar a operação?\" was expected but never shown");
}

TEST(ScriptedDriver, ChangeNotificationsNameTheComponentAndProperty) {
    TScriptedDriver ui;
    TForm form(nullptr);
    form.SetName("frm");
    auto* edt = NewControl<TEdit>(&form, &form, "edt");
    ui.RecordChanges(true);
    edt->SetText("abc");
    edt->SetEnabled(false);
    // Setting the same value again sends no notice, which is why Enabled is listed once; SetText
    // sends two, for the text and the selection.
    edt->SetEnabled(false);
    edt->SetFontBold(true);
    delete edt;
    EXPECT_EQ(ui.ChangesText(),
              "edt:Text | edt:Selection | edt:Enabled | edt:Font | edt:Destroying");
}

}  // namespace
}  // namespace orcev
