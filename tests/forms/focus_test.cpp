/*
 * Drives the focus through a scripted user interface and compares the enter and exit events,
 * written as one line of text, with the expected order. Leaving runs exits from the inside out,
 * entering goes from the outside in. The fixture's handlers write to a shared log; Take returns
 * and empties it, so a test also calls it to drop the lines of its own preparation. A handler that
 * throws or moves the focus itself decides where the focus ends up. The tab order test builds a
 * separate form.
 */
#include <gtest/gtest.h>

#include "event_log.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// A window like the maintenance screen's top: a branch panel with a code
// edit and a disabled name edit, then a control outside the panel.
class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetName("frm");
        form->OnActivate = [this](TObject*) { log.Add("activate frm"); };
        panFiltro = NewControl<TPanel>(form, form, "panFiltro");
        medCdFilial = NewControl<TMaskEdit>(form, panFiltro, "medCdFilial");
        btnFilial = NewControl<TSpeedButton>(form, panFiltro, "btnFilial");
        edtNmFilial = NewControl<TEdit>(form, panFiltro, "edtNmFilial");
        // With this edit disabled and the speed button taking no focus, a Tab from medCdFilial
        // leaves the panel, so the panel's exit event runs as well.
        edtNmFilial->SetEnabled(false);
        dbgPadrao = NewControl<TEdit>(form, form, "dbgPadrao");
        for (TWinControl* c :
             {static_cast<TWinControl*>(panFiltro), static_cast<TWinControl*>(medCdFilial),
              static_cast<TWinControl*>(edtNmFilial), static_cast<TWinControl*>(dbgPadrao)}) {
            log.Watch(c);
        }
        btnFilial->OnClick = [this](TObject*) { log.Add("click btnFilial"); };
    }
    // TearDown runs before the fixture's members are destroyed, so the handlers can still reach
    // `log` while the form goes, and the form takes its controls with it.
    void TearDown() override { delete form; }

    TScriptedDriver ui;
    test::TEventLog log;
    TForm* form = nullptr;
    TPanel* panFiltro = nullptr;
    TMaskEdit* medCdFilial = nullptr;
    TSpeedButton* btnFilial = nullptr;
    TEdit* edtNmFilial = nullptr;
    TEdit* dbgPadrao = nullptr;
};

TEST_F(FocusTest, ShowingActivatesThenEntersOutermostFirstAndReactivationEntersNothing) {
    ui.Do([&] { form->Show(); });
    EXPECT_EQ(log.Take(), "activate frm | enter panFiltro | enter medCdFilial");
    EXPECT_EQ(form->FocusPath(), "frm>panFiltro>medCdFilial");

    TForm other(nullptr);
    other.SetName("other");
    ui.Do([&] { other.Show(); });
    EXPECT_EQ(Screen->ActiveForm(), &other);
    ui.Do([&] { form->Activate(); });
    EXPECT_EQ(log.Take(), "activate frm") << "coming back runs no exit or enter event";
    EXPECT_EQ(form->ActiveControl(), medCdFilial);
}

TEST_F(FocusTest, LeavingAndEnteringThePanelRunsItsEventsInnermostExitFirst) {
    ui.Do([&] { form->Show(); });
    log.Take();
    // Replaces the handler Watch installed; the later Watch call puts the plain one back before
    // the next step.
    dbgPadrao->OnEnter = [&](TObject*) {
        log.Add(std::string("enter dbgPadrao, focused ") + (dbgPadrao->Focused() ? "yes" : "no"));
    };
    EXPECT_TRUE(ui.Focus(dbgPadrao));
    EXPECT_EQ(log.Take(), "exit medCdFilial | exit panFiltro | enter dbgPadrao, focused yes")
        << "a control counts as focused when its own enter event runs";
    log.Watch(dbgPadrao);
    EXPECT_TRUE(ui.Focus(medCdFilial));
    EXPECT_EQ(log.Take(), "exit dbgPadrao | enter panFiltro | enter medCdFilial");
    // A click on a button takes no focus: nothing leaves, nothing enters.
    EXPECT_TRUE(ui.Click(btnFilial));
    EXPECT_EQ(log.Take(), "click btnFilial");
    EXPECT_EQ(form->ActiveControl(), medCdFilial);
}

TEST_F(FocusTest, ExitHandlerThatThrowsKeepsTheFocus) {
    struct Case {
        const char* name;
        // Installs the failing handler. It has to run after the Watch calls in the loop, which
        // assign OnEnter and OnExit afresh and so also undo what the previous case installed.
        std::function<void()> arm;
        std::string events;
        std::string messages;
    };
    const Case cases[] = {
        {"the control's own exit shows its error",
         [&] {
             medCdFilial->OnExit = [&](TObject*) {
                 log.Add("exit medCdFilial");
                 throw Exception("Filial deve ser informada.");
             };
         },
         "exit medCdFilial", "error: Filial deve ser informada."},
        {"the panel's exit aborts silently",
         [&] {
             panFiltro->OnExit = [&](TObject*) {
                 log.Add("exit panFiltro");
                 Abort();
             };
         },
         "exit medCdFilial | exit panFiltro", ""},
    };
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    ui.Do([&] { form->Show(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Watch(panFiltro);
        log.Watch(medCdFilial);
        ui.Do([&] { form->FocusControl(medCdFilial); });
        log.Take();
        ui.ClearMessages();
        c.arm();
        // Exits run before the focus moves, and a throw stops the chain: in the first case
        // medCdFilial throws and the panel's exit never runs, in the second both run.
        EXPECT_FALSE(ui.Tab(form));
        EXPECT_EQ(log.Take(), c.events);
        EXPECT_EQ(ui.MessagesText(), c.messages);
        EXPECT_EQ(form->ActiveControl(), medCdFilial);
        ui.ClearMessages();
        EXPECT_FALSE(ui.Focus(dbgPadrao)) << "a click elsewhere is refused the same way";
        EXPECT_EQ(log.Take(), c.events);
        EXPECT_EQ(ui.MessagesText(), c.messages);
        EXPECT_EQ(form->ActiveControl(), medCdFilial);
    }
}

TEST_F(FocusTest, ExitHandlerThatMovesTheFocusItselfWins) {
    auto* edtOther = NewControl<TEdit>(form, form, "edtOther");
    log.Watch(edtOther);
    ui.Do([&] { form->Show(); });
    log.Take();
    medCdFilial->OnExit = [&](TObject*) {
        log.Add("exit medCdFilial");
        edtOther->SetFocus();
    };
    // The outer call returns false because its target never got the focus, while Do still returns
    // true as nothing was thrown. The nested SetFocus takes over: medCdFilial's exit runs once,
    // the panel's exit follows, and dbgPadrao has no enter line.
    EXPECT_TRUE(ui.Do([&] { EXPECT_FALSE(form->FocusControl(dbgPadrao)); }));
    EXPECT_EQ(form->ActiveControl(), edtOther);
    EXPECT_EQ(log.Take(), "exit medCdFilial | exit panFiltro | enter edtOther");
}

TEST_F(FocusTest, FocusingADisabledControlIsAnError) {
    ui.Do([&] { form->Show(); });
    // The message has to be announced before the call that raises it; an unannounced one counts as
    // a test failure.
    ui.ExpectMessage(
        "Não é possível dar o foco a uma janela desabilitada ou invisível (edtNmFilial)");
    EXPECT_FALSE(ui.Focus(edtNmFilial));
    EXPECT_EQ(form->ActiveControl(), medCdFilial);
}

TEST(TabOrder, TabSkipsDisabledInvisibleAndNonTabStopControlsAndWraps) {
    TScriptedDriver ui;
    TForm form(nullptr);
    form.SetName("frm");
    auto* a = NewControl<TEdit>(&form, &form, "a");
    auto* grp = NewControl<TGroupBox>(&form, &form, "grp");
    auto* g1 = NewControl<TRadioButton>(&form, grp, "g1");
    auto* g2 = NewControl<TRadioButton>(&form, grp, "g2");
    auto* off = NewControl<TEdit>(&form, &form, "off");
    auto* hidden = NewControl<TEdit>(&form, &form, "hidden");
    auto* notab = NewControl<TEdit>(&form, &form, "notab");
    auto* last = NewControl<TEdit>(&form, &form, "last");
    off->SetEnabled(false);
    hidden->SetVisible(false);
    notab->SetTabStop(false);
    // Tab order, not creation order, decides: "last" goes first, g2 before g1.
    last->SetTabOrder(0);
    // A tab order counts within the parent, so zero puts g2 first inside grp and leaves "last"
    // first on the form.
    g2->SetTabOrder(0);
    (void)a;
    (void)g1;
    ui.Do([&] { form.Show(); });
    // Lists the starting control and the five stops after it. Four controls take part, so six
    // names show the wrap: the forward walk ends on "a", which is where the backward walk begins.
    auto walk = [&](bool back) {
        std::string out = form.ActiveControl()->Name();
        for (int i = 0; i < 5; ++i) {
            ui.Tab(&form, back);
            out += " " + form.ActiveControl()->Name();
        }
        return out;
    };
    EXPECT_EQ(walk(false), "last a g2 g1 last a");
    EXPECT_EQ(walk(true), "a last g1 g2 a last");
    // A tab order set before the parent applies when the control joins it.
    auto* early = new TEdit(&form);
    early->SetName("early");
    early->SetTabOrder(0);
    early->SetParent(&form);
    EXPECT_EQ(early->TabOrder(), 0);
    EXPECT_EQ(last->TabOrder(), 1);
    delete early;
    // Re-enabling brings the control back into the walk.
    off->SetEnabled(true);
    // g1 is the last stop in grp, so the next Tab goes on to "off", which was created right after
    // the group.
    ui.Do([&] { form.FocusControl(g1); });
    ui.Tab(&form);
    EXPECT_EQ(form.ActiveControl()->Name(), "off");
}

}  // namespace
}  // namespace orcev
