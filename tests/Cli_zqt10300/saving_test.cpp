// Labour rows: every post and delete saved at once, refused deletes,
// cancelling, rows of the budget kept from edits, and the rows' texts.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "labour_rows.h"
#include "module_flow.h"
#include "support/rpc/faulty_link.h"

namespace orcev {
namespace {

using Cli_zqt10300::stHabAlteracao;

// The delete question for the free extra row of the fixture.
constexpr const char* kDeleteCozinheiro1 =
    "Confirma exclusão?\n\nTurno 1 (Manhã): 01.02.0001 - Cozinheiro";

class Saving : public testing::LabourRows {
protected:
    // A new extra row typed in through the grid (an empty text types
    // nothing there), and not posted.
    void TypeRow(const char* shift, const char* code, const char* qty) {
        ASSERT_TRUE(ui_.Click(w->sbtIncluir)) << ui_.MessagesText();
        for (auto [field, text] :
             {std::pair{"NRTURNO", shift}, {"CDARVPROD", code}, {"QTPRODMOBRA", qty}}) {
            ASSERT_TRUE(GoToCol(field)) << ui_.MessagesText();
            ASSERT_TRUE(ui_.Type(w, text));
        }
    }
    // The same, posted.
    void AddRow(const char* shift, const char* code, const char* qty) {
        TypeRow(shift, code, qty);
        ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    }
    // Only the SetMaoObra calls.
    std::string Saves() const {
        std::string s;
        for (const test::RecordedCall& c : scripted_.Calls()) {
            if (c.method != "SetMaoObra")
                continue;
            if (!s.empty())
                s += " | ";
            s += "SetMaoObra(" + Changes(*c.args[0].AsDelta()) + ")";
        }
        return s;
    }
    bool Delete() { return ui_.Click(w->sbtExcluir); }
};

TEST_F(Saving, EachPostSendsItsOwnChangeAndMergesIt) {
    AddRow("2", "01020001", "3");
    EXPECT_EQ(Saves(), "SetMaoObra(insert 2/7000003)");
    EXPECT_EQ(Rows().ChangeCount(), 0);
    EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
    // The save shows the busy animation of kind 1, without text.
    EXPECT_NE(ui_.LogText().find("busy 1 | blocking | busy off"), std::string::npos)
        << ui_.LogText();
    Forget();
    AddRow("3", "01020001", "1,5");
    EXPECT_EQ(Saves(), "SetMaoObra(insert 3/7000003)");
    EXPECT_EQ(
        Stored(),
        "1 7000001 10 N 180/120 | 1 7000003 2 S 300/200 | 2 7000001 4 S 198/132 | 2 7000003 3 S 330/220 | "
        "2 7000004 3 S 187/121 | 3 7000002 1 N 432/297 | 3 7000003 1,5 S 405/270");
}

// The server refuses an edit that the client's checks let through: the shift
// of a stored extra row changed into a pair the budget holds. The user reads
// the server's message and is on the same row, still in edit with what was
// typed, to correct it or cancel; the next post sends only its own change.
TEST_F(Saving, ARefusedEditKeepsTheUserOnTheRowWithWhatWasTyped) {
    AddRow("2", "01020001", "3");
    const std::string stored = Stored();
    Forget();
    // The new row is current; its shift becomes 1, where the budget holds
    // Cozinheiro already.
    ASSERT_EQ(Rows().FieldByName("NRTURNO")->AsString(), "2");
    ASSERT_TRUE(GoToCol("NRTURNO"));
    ASSERT_TRUE(ui_.Type(w, "1"));
    EXPECT_FALSE(ui_.Click(w->sbtGravar));
    EXPECT_EQ(ui_.MessagesText(), "error: Mão de obra já cadastrada para o orçamento.");
    EXPECT_EQ(Saves(), "SetMaoObra(update 2/7000003->1/7000003)");
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(Rows().State(), TDataSetState::dsEdit);
    EXPECT_EQ(Rows().ChangeCount(), 0);
    EXPECT_EQ(Rows().FieldByName("CDPRODUTO")->AsString(), "7000003");
    EXPECT_EQ(Rows().FieldByName("NRTURNO")->AsString(), "1");
    EXPECT_EQ(Rows().FieldByName("QTPRODMOBRA")->AsString(), "3");
    EXPECT_EQ(Rows().RecordCount(), 6);
    EXPECT_EQ(ui_.LogText().find("busy 1"), ui_.LogText().rfind("busy 1"));
    EXPECT_FALSE(Application->BusyShowing());

    Forget();
    ASSERT_TRUE(GoToCol("NRTURNO"));
    ASSERT_TRUE(ui_.Type(w, "3"));
    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    EXPECT_EQ(Saves(), "SetMaoObra(update 2/7000003->3/7000003)");
    EXPECT_NE(Stored().find("3 7000003 3 S"), std::string::npos) << Stored();
    EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
}

// An insert the server refuses stays a row in insert with its typed values:
// saved once the cause is gone, or cancelled.
TEST_F(Saving, ARefusedInsertStaysInInsertWithWhatWasTyped) {
    scripted_.AnswerError("SetMaoObra", -32003, "Mão de obra já cadastrada para o orçamento.");
    TypeRow("2", "01020001", "3");
    EXPECT_FALSE(ui_.Click(w->sbtGravar));
    EXPECT_EQ(ui_.MessagesText(), "error: Mão de obra já cadastrada para o orçamento.");
    EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Rows().FieldByName("NRTURNO")->AsString(), "2");
    EXPECT_EQ(Rows().FieldByName("CDARVPROD")->AsString(), "01020001");
    EXPECT_EQ(Rows().FieldByName("QTPRODMOBRA")->AsString(), "3");
    EXPECT_EQ(Rows().FieldByName("IDMOBRAEXTRA")->AsString(), "S");
    EXPECT_EQ(Rows().ChangeCount(), 0);
    EXPECT_EQ(Stored().find("2 7000003"), std::string::npos) << Stored();

    Forward("SetMaoObra");
    Forget();
    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    EXPECT_EQ(Saves(), "SetMaoObra(insert 2/7000003)");
    EXPECT_NE(Stored().find("2 7000003 3 S 330/220"), std::string::npos) << Stored();
    EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
}

// Another user changed the row since it was read: the server refuses, and
// the user is on the row again with the quantity typed, over the values
// read back; saving again stores it, cancelling shows the other user's.
TEST_F(Saving, AnEditOfARowChangedMeanwhileIsRefusedAndKeptForTheUser) {
    GoToRow(2);
    ASSERT_TRUE(GoToCol("QTPRODMOBRA"));
    ASSERT_TRUE(ui_.Type(w, "7"));
    {
        db::Session s(server_->Url());
        s.Exec(
            "UPDATE ITORCAMOBRA SET QTPRODMOBRA = 9 WHERE CDFILIAL = '0001' AND"
            " NRORCAEVENTO = '0000001001' AND NRTURNO = '1' AND CDPRODUTO = '7000003'");
    }
    Forget();
    EXPECT_FALSE(ui_.Click(w->sbtGravar));
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(Rows().State(), TDataSetState::dsEdit);
    EXPECT_EQ(Rows().FieldByName("CDPRODUTO")->AsString(), "7000003");
    EXPECT_EQ(Rows().FieldByName("QTPRODMOBRA")->AsString(), "7");
    EXPECT_NE(Stored().find("1 7000003 9 S"), std::string::npos) << Stored();

    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    EXPECT_NE(Stored().find("1 7000003 7 S"), std::string::npos) << Stored();
}

// A refused save whose reading back fails too: nothing is shown as stored;
// the row waits in edit with what was typed.
TEST_F(Saving, ARefusedSaveWhoseReadBackFailsKeepsTheRowPending) {
    GoToRow(2);
    ASSERT_TRUE(GoToCol("QTPRODMOBRA"));
    ASSERT_TRUE(ui_.Type(w, "7"));
    scripted_.AnswerError("SetMaoObra", -32000, "O banco de dados está ocupado.");
    scripted_.AnswerError("GetConteudoOrcamento", -32000, "O banco de dados está ocupado.");
    Forget();
    EXPECT_FALSE(ui_.Click(w->sbtGravar));
    EXPECT_EQ(ui_.MessagesText(), "error: O banco de dados está ocupado.");
    EXPECT_EQ(Rows().State(), TDataSetState::dsEdit);
    EXPECT_EQ(Rows().FieldByName("QTPRODMOBRA")->AsString(), "7");
    EXPECT_EQ(Rows().RecordCount(), 5);
    EXPECT_NE(Stored().find("1 7000003 2 S"), std::string::npos) << Stored();

    Forward("SetMaoObra");
    Forward("GetConteudoOrcamento");
    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    EXPECT_NE(Stored().find("1 7000003 7 S"), std::string::npos) << Stored();
    EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
}

// The network between the window and the server fails during a save: the
// connection drops before or after the server got the request, or what
// comes back is no answer of the server (garbage, a proxy's 502). The user
// is told plainly that the row was not confirmed, and the grid shows
// nothing as stored that the server has not confirmed: the row waits in
// insert, and once the user cancels it, the grid shows what the server
// holds.
class Unconfirmed : public Saving {
protected:
    void SetUp() override {
        Saving::SetUp();
        if (HasFatalFailure())
            return;
        link_ = std::make_unique<test::FaultyLink>("127.0.0.1", scripted_.Port());
        THostContext c = Context();
        c.ServerPort = link_->Port();
        SetHostContext(c);
        w->netManuObra->Close();
        w->netManuObra->Open();
        ASSERT_TRUE(w->netManuObra->Connected());
    }
    std::unique_ptr<test::FaultyLink> link_;
};

TEST_F(Unconfirmed, AnInsertWhoseSaveIsNotConfirmedWaitsInInsert) {
    using F = test::FaultyLink::Fault;
    struct Case {
        const char* Name;
        F Fault;
        bool Stored;  // the server applied it all the same
    } cases[] = {
        {"dropped before the server", F::Drop, false},
        {"answer lost after the server stored it", F::DropAnswer, true},
        {"garbage for an answer", F::Garbage, false},
        {"a proxy's 502", F::BadGateway, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        link_->FailNext("SetMaoObra", c.Fault);
        TypeRow("2", "01020001", "3");
        Forget();
        EXPECT_FALSE(ui_.Click(w->sbtGravar));
        ASSERT_EQ(ui_.Messages().size(), 1u);
        EXPECT_EQ(ui_.Messages()[0].Text.rfind("O servidor não confirmou a gravação: a linha "
                                               "continua pendente na grade; grave de novo ou "
                                               "cancele.",
                                               0),
                  0u)
            << ui_.Messages()[0].Text;
        EXPECT_EQ(link_->Armed(), 0u);
        EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
        EXPECT_EQ(Rows().FieldByName("CDARVPROD")->AsString(), "01020001");
        EXPECT_EQ(Rows().FieldByName("QTPRODMOBRA")->AsString(), "3");
        EXPECT_EQ(Stored().find("2 7000003") != std::string::npos, c.Stored) << Stored();

        ui_.ExpectMessage("Deseja cancelar a operação?", mrYes);
        ASSERT_TRUE(ui_.Click(w->sbtCancelar)) << ui_.MessagesText();
        EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Rows().Locate("NRTURNO;CDPRODUTO", {Variant("2"), Variant("7000003")}), c.Stored);
        if (c.Stored) {
            // Gone again, for the next case.
            ui_.ExpectMessage("Confirma exclusão?\n\nTurno 2 (Tarde): 01.02.0001 - Cozinheiro",
                              mrYes);
            ASSERT_TRUE(ui_.Click(w->sbtExcluir)) << ui_.MessagesText();
        }
        EXPECT_EQ(Stored().find("2 7000003"), std::string::npos) << Stored();
    }
}

// The server answers after the window stopped waiting (the desk's call
// timeout): the save is not confirmed either, and the row waits in insert.
TEST_F(Unconfirmed, ASaveAnsweredAfterTheTimeoutWaitsInInsert) {
    THostContext c = Context();
    c.ServerPort = link_->Port();
    c.CallTimeout = std::chrono::milliseconds(1500);
    SetHostContext(c);
    w->netManuObra->Close();
    w->netManuObra->Open();
    scripted_.AnswerAfter("SetMaoObra", std::chrono::milliseconds(3000), Variant());
    TypeRow("2", "01020001", "3");
    Forget();
    EXPECT_FALSE(ui_.Click(w->sbtGravar));
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].Text.rfind("O servidor não confirmou a gravação", 0), 0u)
        << ui_.Messages()[0].Text;
    EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Rows().FieldByName("QTPRODMOBRA")->AsString(), "3");
    // The late answer goes by; the save made again is stored once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    Forward("SetMaoObra");
    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    EXPECT_NE(Stored().find("2 7000003 3 S"), std::string::npos) << Stored();
}

TEST_F(Unconfirmed, ADeleteNotConfirmedShowsItsRowAgain) {
    GoToRow(2);
    link_->FailNext("SetMaoObra", test::FaultyLink::Fault::Drop);
    Forget();
    ui_.ExpectMessage(kDeleteCozinheiro1, mrYes);
    EXPECT_FALSE(ui_.Click(w->sbtExcluir));
    ASSERT_EQ(ui_.Messages().size(), 2u);
    EXPECT_EQ(ui_.Messages()[1].Text.rfind("O servidor não confirmou a exclusão", 0), 0u)
        << ui_.Messages()[1].Text;
    EXPECT_EQ(Rows().RecordCount(), 5);
    EXPECT_EQ(Rows().FieldByName("CDPRODUTO")->AsString(), "7000003");
    EXPECT_NE(Stored().find("1 7000003 2 S"), std::string::npos) << Stored();

    ui_.ExpectMessage(kDeleteCozinheiro1, mrYes);
    ASSERT_TRUE(ui_.Click(w->sbtExcluir)) << ui_.MessagesText();
    EXPECT_EQ(Stored().find("7000003"), std::string::npos) << Stored();
}

// A row typed and then left (another budget clicked, the window closed) is
// posted first, with its checks, and saved; nothing typed goes without a
// word.
TEST_F(Saving, ARowTypedAndLeftIsPostedFirst) {
    TypeRow("2", "01020001", "3");
    ASSERT_TRUE(ui_.ClickCell(w->dbgPadrao, 1, 0)) << ui_.MessagesText();
    EXPECT_EQ(Saves(), "SetMaoObra(insert 2/7000003)");
    EXPECT_NE(Stored().find("2 7000003 3 S"), std::string::npos) << Stored();
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001002");
    EXPECT_EQ(ui_.MessagesText(), "");

    ASSERT_TRUE(ui_.ClickCell(w->dbgPadrao, 0, 0)) << ui_.MessagesText();
    ASSERT_TRUE(ui_.Focus(Grid()));
    TypeRow("3", "01020001", "1");
    ASSERT_TRUE(ui_.Click(w->sbtFechar)) << ui_.MessagesText();
    EXPECT_NE(Stored().find("3 7000003 1 S"), std::string::npos) << Stored();
    EXPECT_FALSE(Cli_zqt10300::boIdCriado);
}

// Coming back to the window with the host's branch in place of the one
// whose lists are shown: a row being typed is posted first, under the
// branch it was typed for, before those lists close.
TEST_F(Saving, ARowTypedIsPostedUnderItsBranchBeforeTheHostsBranchComesBack) {
    TypeRow("2", "01020001", "3");
    THostContext c = Context();
    c.ServerPort = scripted_.Port();
    c.BranchCode = "0002";
    c.BranchName = "Filial Campinas";
    SetHostContext(c);
    TForm other(nullptr);
    other.SetFormStyle(TFormStyle::fsMDIChild);
    ASSERT_TRUE(ui_.Do([&] {
        other.Show();
        w->BringToFront();
    })) << ui_.MessagesText();
    EXPECT_EQ(Saves(), "SetMaoObra(insert 2/7000003)");
    EXPECT_NE(Stored().find("2 7000003 3 S"), std::string::npos) << Stored();
    EXPECT_EQ(w->medCdFilial->Text(), "0002");
    EXPECT_FALSE(w->cdsDadosOrcamento.Active());
}

// A row that fails its checks when it is left keeps the user on it: the
// budget list does not move and the window does not close.
TEST_F(Saving, ARowLeftThatFailsItsChecksKeepsTheUserOnIt) {
    TypeRow("2", "01020001", "");
    EXPECT_FALSE(ui_.ClickCell(w->dbgPadrao, 1, 0));
    EXPECT_EQ(ui_.MessagesText(), "error: Quantidade deve ser informada.");
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001001");
    EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Rows().FieldByName("CDARVPROD")->AsString(), "01020001");
    EXPECT_EQ(w->ActiveControl(), Grid());

    ui_.ClearMessages();
    EXPECT_FALSE(ui_.Click(w->sbtFechar));
    EXPECT_EQ(ui_.MessagesText(), "error: Quantidade deve ser informada.");
    EXPECT_TRUE(Cli_zqt10300::boIdCriado);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Saves(), "");
}

TEST_F(Saving, APostOrDeleteWithNothingInTheLogCallsNothing) {
    GoToRow(2);
    Forget();
    ASSERT_TRUE(ui_.Do([&] {
        Rows().Edit();
        Rows().Post();  // nothing changed
    }));
    ASSERT_TRUE(ui_.Do([&] { w->cdsConteudoOrcamentoAfterDelete(&Rows()); }));
    EXPECT_EQ(Calls(), "GetProduto | GetVdMaoObra | GetPreMObra");  // the post's validation only
    EXPECT_EQ(ui_.LogText().find("busy 1"), std::string::npos) << ui_.LogText();
}

TEST_F(Saving, AFreeExtraRowIsDeletedAndSavedAtOnce) {
    GoToRow(2);
    Forget();
    ui_.ExpectMessage(kDeleteCozinheiro1, mrYes);
    ASSERT_TRUE(Delete()) << ui_.MessagesText();
    EXPECT_EQ(Calls(true).substr(0, Calls(true).find(" | ")),
              "VerifCntGerada('0001','0000001001','01','7000003','1')");
    EXPECT_EQ(Saves(), "SetMaoObra(delete 1/7000003)");
    EXPECT_EQ(Stored().find("7000003"), std::string::npos) << Stored();
    EXPECT_EQ(Rows().RecordCount(), 4);
    EXPECT_EQ(Rows().ChangeCount(), 0);
}

// Payables generated for the row after the grid last asked: the delete asks
// again, is refused and deletes nothing.
TEST_F(Saving, ADeleteOfARowWithPayablesIsRefused) {
    GoToRow(2);
    ASSERT_TRUE(w->sbtExcluir->Enabled());
    {
        db::Session s(server_->Url());
        s.Exec(
            "INSERT INTO CONTAPAGARMOBRA VALUES (99, '0001', '0000001001', '01', '1', '7000003',"
            " 'Ana Souza', 200, '2026-03-16T00:00:00')");
    }
    const std::string stored = Stored();
    Forget();
    EXPECT_FALSE(Delete());
    EXPECT_EQ(
        ui_.MessagesText(),
        "error: Não é possível excluir a mão de obra, pois a conta a pagar já foi gerada para os "
        "profissionais. Operação bloqueada.");
    EXPECT_EQ(stHabAlteracao, "GERADA");
    EXPECT_EQ(Calls(), "VerifCntGerada");
    EXPECT_EQ(Rows().RecordCount(), 5);
    EXPECT_EQ(Stored(), stored);
}

// Every delete is the delete command: the grid's own Ctrl+Delete and the
// navigator's delete button ask the server about payables and ask the one
// question, which names the row and has No for its default; where the
// command is off (a row with payables, the budget list) they delete
// nothing.
TEST_F(Saving, EveryDeleteIsTheDeleteCommandWithItsOneQuestion) {
    GoToRow(2);
    Forget();
    ui_.ExpectMessage(kDeleteCozinheiro1, mrNo);
    ASSERT_TRUE(ui_.Key(w, VK_DELETE, ssCtrl)) << ui_.MessagesText();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ui_.Messages()[0].Buttons, mbYesNo);
    EXPECT_EQ(ui_.Messages()[0].Default, mrNo);
    EXPECT_EQ(Calls(), "VerifCntGerada");
    EXPECT_EQ(Rows().RecordCount(), 5);

    Forget();
    ui_.ExpectMessage(kDeleteCozinheiro1, mrYes);
    // The navigator's own delete ends there, once the command has run.
    ui_.Do([&] { w->dbnPadrao->BtnClick(TNavigateBtn::nbDelete); });
    EXPECT_EQ(Calls(),
              "VerifCntGerada | SetMaoObra(delete 1/7000003) | VerifCntGerada | MObraAlocada");
    EXPECT_EQ(Stored().find("7000003"), std::string::npos) << Stored();

    // Payables generated: the command is off, and so are the others.
    GoToRow(2);
    ASSERT_EQ(Rows().FieldByName("CDPRODUTO")->AsString(), "7000001");
    ASSERT_FALSE(w->sbtExcluir->Enabled());
    Forget();
    ASSERT_TRUE(ui_.Key(w, VK_DELETE, ssCtrl));
    ui_.Do([&] { w->dbnPadrao->BtnClick(TNavigateBtn::nbDelete); });
    ASSERT_TRUE(ui_.Focus(w->dbgPadrao));
    ASSERT_TRUE(ui_.Key(w, VK_DELETE, ssCtrl));
    EXPECT_EQ(ui_.MessagesText(), "");
    EXPECT_EQ(Saves(), "");
    EXPECT_EQ(Rows().RecordCount(), 4);
    EXPECT_EQ(w->cdsDadosOrcamento.RecordCount(), 5);
}

TEST_F(Saving, EditingARowOfTheBudgetEndsAtOnceAndReloads) {
    GoToRow(1);
    Forget();
    ASSERT_TRUE(ui_.Do([&] { Rows().Edit(); }));
    EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Calls(true).substr(0, Calls(true).find(" | ")),
              "GetConteudoOrcamento('0001','0000001001','01')");
    EXPECT_EQ(Rows().RecordCount(), 5);
    EXPECT_EQ(ui_.MessagesText(), "");
}

TEST_F(Saving, ANewRowIsExtraFromItsInsertion) {
    // It starts in the shift, the first column the user fills, wherever the
    // grid's cursor was.
    ASSERT_TRUE(GoToCol("CDARVPROD"));
    ASSERT_TRUE(ui_.Click(w->sbtIncluir));
    EXPECT_EQ(Grid()->SelectedField()->FieldName(), "NRTURNO");
    EXPECT_EQ(Rows().FieldByName("IDMOBRAEXTRA")->AsString(), "S");
    EXPECT_EQ(Grid()->CellText(Grid()->CurrentRow(), Col("IDMOBRAEXTRA")), "Extra");
    EXPECT_FALSE(Rows().Modified());  // an untouched insert still cancels quietly
    EXPECT_EQ(Grid()->CellText(0 == Grid()->CurrentRow() ? 1 : 0, Col("IDMOBRAEXTRA")), "Original");
}

// While a row is being edited no control of the branch panel can be used.
TEST_F(Saving, TheBranchPanelIsOffWhileARowIsEdited) {
    ASSERT_TRUE(w->medCdFilial->Enabled());
    ASSERT_TRUE(ui_.Click(w->sbtIncluir));
    EXPECT_FALSE(w->medCdFilial->Enabled());
    EXPECT_FALSE(w->btnFilial->Enabled());
    ASSERT_TRUE(ui_.Do([&] { Rows().Cancel(); }));
    EXPECT_TRUE(w->medCdFilial->Enabled());
    EXPECT_TRUE(w->btnFilial->Enabled());
    // Each control is back as designed: the branch name stays display only,
    // so Tab from the code leaves the panel and runs its checks (here an
    // unknown branch, which keeps the focus on the code).
    EXPECT_FALSE(w->edtNmFilial->Enabled());
    ASSERT_TRUE(ui_.Focus(w->medCdFilial));
    ui_.ExpectMessage("Filial não cadastrada.");
    ui_.Fill(w->medCdFilial, "XYZ");
    EXPECT_FALSE(ui_.Tab(w));
    EXPECT_EQ(w->FocusPath(), "frmManutencaoObra>panFiltro>medCdFilial");
    ui_.OnModal("frmFiltroManuOrca", testing::ConfirmFilter());
    ui_.Fill(w->medCdFilial, "0001");
    EXPECT_TRUE(ui_.Tab(w)) << ui_.MessagesText();
    EXPECT_EQ(w->FocusPath().find("panFiltro"), std::string::npos) << w->FocusPath();
    EXPECT_EQ(w->edtNmFilial->Text(), "Matriz São Paulo");
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));

    // A branch the host fixes keeps its panel off.
    THostContext c = Context();
    c.ServerPort = scripted_.Port();
    c.BranchFixed = true;
    SetHostContext(c);
    AddRow("2", "01020001", "3");
    EXPECT_FALSE(w->medCdFilial->Enabled());
}

TEST_F(Saving, CancelAsksOnlyForAnEditingList) {
    ASSERT_TRUE(ui_.Do([&] { w->sbtCancelarClick(w->sbtCancelar); }));
    EXPECT_EQ(ui_.MessagesText(), "");

    ASSERT_TRUE(ui_.Click(w->sbtIncluir));
    Forget();
    ui_.ExpectMessage("Deseja cancelar a operação?", mrNo);
    ASSERT_TRUE(ui_.Do([&] { w->sbtCancelarClick(w->sbtCancelar); }));
    EXPECT_EQ(ui_.MessagesText(), "confirmation: Deseja cancelar a operação?");
    EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Calls(), "");

    Forget();
    ui_.ExpectMessage("Deseja cancelar a operação?", mrYes);
    ASSERT_TRUE(ui_.Do([&] { w->sbtCancelarClick(w->sbtCancelar); }));
    EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Rows().RecordCount(), 5);
    // The rows come back from the server, without the busy animation.
    // The reload's first row and then the cancel's own row move ask for the
    // locks.
    EXPECT_EQ(
        Calls(),
        "GetConteudoOrcamento | VerifCntGerada | MObraAlocada | VerifCntGerada | MObraAlocada");
    EXPECT_EQ(ui_.LogText().find("busy"), std::string::npos) << ui_.LogText();
}

TEST_F(Saving, TheCaptionShowsTheCodeThroughItsPictureAndTheName) {
    GoToRow(2);
    EXPECT_EQ(w->dbtNome->Caption(), "01.02.0001 - Cozinheiro");
    GoToRow(4);
    EXPECT_EQ(w->dbtNome->Caption(), "01.04.0005 - Monitor Infantil");
}

// Through the grid against the real server and database: an extra row goes
// in with the server's prices and goes again; a row with payables stays.
TEST_F(Saving, EndToEnd) {
    AddRow("3", "01010001", "2");
    EXPECT_NE(Stored().find("3 7000001 2 S 243/162"), std::string::npos) << Stored();
    EXPECT_EQ(Rows().FieldByName("VRCOBRMOBRA")->AsFloat(), 243);

    ui_.ExpectMessage("Confirma exclusão?\n\nTurno 3 (Noite): 01.01.0001 - Garçom", mrYes);
    ASSERT_TRUE(Delete()) << ui_.MessagesText();
    EXPECT_EQ(Stored().find("3 7000001"), std::string::npos) << Stored();

    GoToRow(3);  // payables generated
    EXPECT_FALSE(w->sbtExcluir->Enabled());
    Forget();
    EXPECT_FALSE(ui_.Do([&] { w->sbtExcluirClick(w->sbtExcluir); }));
    EXPECT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(Stored().find("2 7000001 4 S"), std::string::npos) << Stored();
}

}  // namespace
}  // namespace orcev
