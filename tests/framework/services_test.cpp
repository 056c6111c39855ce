/*
 * Runs the framework's service functions against a scripted driver that takes the place of the
 * screen. A test sets the answers to message boxes first, calls the service, then compares the
 * text the driver recorded. An abort shows from outside as Do returning false, with the statements
 * after the aborting call not run. The SetChildEnabled tests need no driver: they build a small
 * control tree and read each control's enabled state directly.
 */
#include "framework/services.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/packet.h"
#include "forms/application.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"
#include "framework/messages.h"
#include "rtl/exceptions.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

TEST(MensErro, ShowsTheErrorThenAbortsSilently) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    bool after = false;
    bool ran = ui.Do([&] {
        MensErro("Filial deve ser informada.", true);
        after = true;
    });
    EXPECT_FALSE(ran);  // the action was abandoned
    EXPECT_FALSE(after);
    // Shown once, as an error; the abort itself shows nothing more.
    EXPECT_EQ(ui.MessagesText(), "error: Filial deve ser informada.");

    // Only the recorded text is dropped here. The standing answer from AnswerEvery is still
    // needed, because the next call shows an error box too.
    ui.ClearMessages();
    EXPECT_TRUE(ui.Do([&] { MensErro("só mostra", false); }));
    EXPECT_EQ(ui.MessagesText(), "error: só mostra");
}

TEST(CheckResultServ, PacketPassesErrorIsReportedAndAborts) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    auto packet = std::make_shared<TDataPacket>(
        std::vector<TPacketField>{{"NRTURNO", TFieldType::String, 2}});
    packet->AppendRow({Variant("1")});

    Variant got = CheckResultServ(Variant(std::shared_ptr<const TDataPacket>(packet)), true, 0);
    ASSERT_TRUE(got.IsPacket());
    // Comparing the raw pointers shows that the caller gets the very same packet, not an equal
    // copy.
    EXPECT_EQ(got.AsPacket().get(), packet.get());
    EXPECT_TRUE(ui.Messages().empty());

    // Starts as Null, receives the packet from the overload that answers bool, and keeps it until
    // the failing call near the end must overwrite it with Null.
    Variant data;
    EXPECT_TRUE(CheckResultServ(got, true, 0, data));
    EXPECT_EQ(data.AsPacket().get(), packet.get());

    // An error result is shown with its own text and without its code, so -32002 does not appear.
    // A result that is neither error nor packet gets a general text ending in its type: "OK" gives
    // (String), an empty Variant gives (Null).
    struct Case {
        Variant result;
        const char* shown;
    } cases[] = {
        {Variant::Error(-32002, "Mão de obra alocada: alteração bloqueada."),
         "error: Mão de obra alocada: alteração bloqueada."},
        {Variant("OK"),
         "error: O servidor de aplicação respondeu sem os dados esperados (String)."},
        {Variant(), "error: O servidor de aplicação respondeu sem os dados esperados (Null)."},
    };
    for (const Case& c : cases) {
        ui.ClearMessages();
        bool loaded = false;
        // With abort set the call does not return, so it has to run inside Do, which turns the
        // abort into false.
        EXPECT_FALSE(ui.Do([&] {
            CheckResultServ(c.result, true, 0);
            loaded = true;
        }));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(ui.MessagesText(), c.shown);
    }

    // Without abort the failure is shown and answered as Null.
    ui.ClearMessages();
    EXPECT_TRUE(CheckResultServ(Variant::Error(-32000, "falhou"), false, 0).IsNull());
    EXPECT_FALSE(CheckResultServ(Variant::Error(-32000, "falhou"), false, 0, data));
    EXPECT_TRUE(data.IsNull());
    EXPECT_EQ(ui.MessagesText(), "error: falhou | error: falhou");
}

TEST(ShowMsg, AsksThroughTheDriverAndAnswersTheButton) {
    TScriptedDriver ui;
    // An entry is the code and the text joined by a bar. ShowMsg is given the code CANC_OPER, and
    // the driver sees only what follows the bar.
    TMessages msg(nullptr, {"CANC_OPER|Deseja cancelar a operação?"});
    ui.ExpectMessage("Deseja cancelar a operação?", mrYes);
    // The literal 6 pins the number behind mrYes, which callers may compare with directly.
    EXPECT_EQ(msg.ShowMsg("CANC_OPER", TMsgDlgType::mtConfirmation, mbYesNo, 0), 6);
    ui.ExpectMessage("Deseja cancelar a operação?", mrNo);
    EXPECT_EQ(msg.ShowMsg("CANC_OPER", TMsgDlgType::mtConfirmation, mbYesNo, 0), mrNo);
    EXPECT_EQ(
        ui.MessagesText(),
        "confirmation: Deseja cancelar a operação? | confirmation: Deseja cancelar a operação?");
}

TEST(BusyAnimation, ShownAndHiddenThroughTheDriver) {
    TScriptedDriver ui;
    ActiveShowAvi(nullptr, 6, "Verificando registros no servidor.");
    DeactiveShowAvi();
    ActiveShowAvi(nullptr, 1);
    DeactiveShowAvi();
    EXPECT_EQ(ui.LogText(),
              "busy 6 Verificando registros no servidor. | busy off | busy 1 | busy off");
}

TEST(SetChildEnabled, EveryControlInsideButNotTheContainer) {
    TForm form(nullptr);
    auto* pan = new TPanel(&form);
    pan->SetParent(&form);
    auto* edt = new TEdit(&form);
    edt->SetParent(pan);
    auto* grp = new TGroupBox(&form);
    grp->SetParent(pan);
    auto* inner = new TEdit(&form);
    // The nesting is form, pan, then edt and grp side by side, with inner inside grp. Reaching
    // inner takes a walk through more than one level.
    inner->SetParent(grp);

    SetChildEnabled(pan, false);
    EXPECT_TRUE(pan->Enabled());
    EXPECT_FALSE(edt->Enabled());
    EXPECT_FALSE(grp->Enabled());
    EXPECT_FALSE(inner->Enabled());
    SetChildEnabled(pan, true);
    EXPECT_TRUE(edt->Enabled());
    EXPECT_TRUE(inner->Enabled());
    SetChildEnabled(nullptr, true);  // harmless
}

TEST(SetChildEnabled, SwitchingOnGivesEachControlBackItsState) {
    TForm form(nullptr);
    auto* pan = new TPanel(&form);
    pan->SetParent(&form);
    auto* code = new TEdit(&form);
    code->SetParent(pan);
    auto* name = new TEdit(&form);  // display only, as designed
    name->SetParent(pan);
    // This has to happen before the first switch-off, since it is the state that must come back
    // later.
    name->SetEnabled(false);
    // Switched off twice (one state change after another while editing),
    // then on: the name stays display only, the code comes back.
    for (int round = 0; round < 2; ++round) {
        SetChildEnabled(pan, false);
        // The repeated switch-off must not record the controls as it finds them: code is already
        // off by now, and would then come back disabled.
        SetChildEnabled(pan, false);
        EXPECT_FALSE(code->Enabled());
        EXPECT_FALSE(name->Enabled());
        SetChildEnabled(pan, true);
        EXPECT_TRUE(code->Enabled()) << round;
        EXPECT_FALSE(name->Enabled()) << round;
    }
    // On without an off before changes nothing.
    SetChildEnabled(pan, true);
    EXPECT_TRUE(code->Enabled());
    EXPECT_FALSE(name->Enabled());
}

}  // namespace
}  // namespace orcev
