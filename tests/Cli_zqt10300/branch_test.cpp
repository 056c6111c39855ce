// The branch panel, the filter dialog's opening and what follows its
// closing, the budget list and the labour rows of the current budget.

#include <gtest/gtest.h>

#include <functional>

#include "Cli_zqt10300/module_flow.h"

namespace orcev {
namespace {

using testing::CancelFilter;
using testing::ChooseBranch;
using testing::ConfirmFilter;

using Branch = testing::WindowTest;

// The code is typed as "1" and must be padded to "0001" before the server is asked, or no branch
// name would be found. Confirming the filter then fills the budget list, and its first row fills
// the labour list.
TEST_F(Branch, AShortCodeIsAdjustedBeforeTheLookUpAndTheConfirmedFilterLoadsBothLists) {
    ASSERT_TRUE(ChooseBranch(ui_, "1", ConfirmFilter()));
    EXPECT_EQ(w->medCdFilial->Text(), "0001");
    EXPECT_EQ(w->edtNmFilial->Text(), "Matriz São Paulo");
    EXPECT_EQ(w->cdsDadosOrcamento.RecordCount(), 5);
    // The first budget's labour rows came with the move to its row.
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001001");
    EXPECT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);
    EXPECT_EQ(ui_.MessagesText(), "");
    std::string log = ui_.LogText();
    // The labour rows load inside the list's load (the move to its first
    // row), and their first row asks for its two locks in one wait.
    EXPECT_NE(
        log.find("modal frmFiltroManuOrca | busy 6 Verificando registros no servidor. | blocking | "
                 "busy 6 Verificando registros no servidor. | blocking | blocking | busy off | "
                 "busy off | hide frmFiltroManuOrca"),
        std::string::npos)
        << log;
}

TEST_F(Branch, AnUnknownOrBlankBranchIsReportedAndTheFocusStays) {
    struct Case {
        const char* Typed;
        const char* Message;
        const char* Shown;
    } cases[] = {
        {"9999", "error: Filial não cadastrada.", "9999"},
        {"77", "error: Filial não cadastrada.", "0077"},
        {"", "error: Filial deve ser informada.", ""},
    };
    // One window serves all three cases, so each starts from what the last one left: a branch name
    // or an open list surviving from an earlier case would fail the checks below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        // Messages accumulate, so the text is cleared to compare each case's single error alone.
        ui_.ClearMessages();
        ui_.AnswerEvery(TMsgDlgType::mtError, mrOk);
        EXPECT_FALSE(ChooseBranch(ui_, c.Typed, nullptr));
        EXPECT_EQ(ui_.MessagesText(), c.Message);
        EXPECT_TRUE(w->medCdFilial->Focused());
        // Padding happens before the look-up and stays after it fails, so "77" is left as "0077";
        // a blank code is not padded to zeros.
        EXPECT_EQ(w->medCdFilial->Text(), c.Shown);
        EXPECT_EQ(w->edtNmFilial->Text(), "");
        EXPECT_FALSE(w->cdsDadosOrcamento.Active());
    }
}

// Cancelling is no error: the look-up has succeeded, so code and name stay filled in, yet
// ChooseBranch gives false and neither dataset is opened.
TEST_F(Branch, ACancelledDialogWithAnEmptyListSendsTheUserBackSilently) {
    EXPECT_FALSE(ChooseBranch(ui_, "0002", CancelFilter()));
    EXPECT_EQ(ui_.MessagesText(), "");
    EXPECT_TRUE(w->medCdFilial->Focused());
    EXPECT_EQ(w->medCdFilial->Text(), "0002");
    EXPECT_EQ(w->edtNmFilial->Text(), "Filial Campinas");
    EXPECT_FALSE(w->cdsDadosOrcamento.Active());
    EXPECT_FALSE(w->cdsConteudoOrcamento.Active());
}

TEST_F(Branch, FilterCommandsCancelledWithRowsLeaveBothListsUntouched) {
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter()));
    // Moves off the first budget to one with a single labour row. A reload would return to
    // 0000001001 with its five rows, so the checks at the end can tell an untouched list from one
    // loaded again.
    w->cdsDadosOrcamento.Locate("NRORCAEVENTO;NRSEQORCAEVE", {"0000001002", "01"});
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 1);
    ASSERT_TRUE(w->sbtFiltrar->Enabled());
    ui_.OnModal("frmFiltroManuOrca", CancelFilter());
    EXPECT_TRUE(ui_.Click(w->sbtFiltrar));
    // The answer is set again because the dialog opens a second time, now by the keyboard.
    ui_.OnModal("frmFiltroManuOrca", CancelFilter());
    EXPECT_TRUE(ui_.Key(w, 'L', ssCtrl));  // the menu item's shortcut
    EXPECT_EQ(w->cdsDadosOrcamento.RecordCount(), 5);
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001002");
    EXPECT_EQ(w->cdsConteudoOrcamento.RecordCount(), 1);
    EXPECT_EQ(ui_.MessagesText(), "");
}

// A confirmed filter counts as success even without matches: the budget list is open with zero
// rows, unlike after a cancel, where it stays closed. With no current budget there is nothing to
// load labour for, so that dataset is closed.
TEST_F(Branch, AConfirmedFilterThatMatchesNothingGivesAnEmptyListAndClosedRows) {
    Cli_zqt10301::TFiltro none;
    none.NrOrcamento = {true, "9999999998", "9999999999"};
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter(none)));
    EXPECT_TRUE(w->cdsDadosOrcamento.Active());
    EXPECT_EQ(w->cdsDadosOrcamento.RecordCount(), 0);
    EXPECT_FALSE(w->cdsConteudoOrcamento.Active());
    EXPECT_EQ(ui_.MessagesText(), "");
}

TEST_F(Branch, ActivationOnTheHostsBranchLeavesItsLists) {
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter()));
    TForm other(nullptr);
    other.SetFormStyle(TFormStyle::fsMDIChild);
    other.Show();
    w->BringToFront();
    EXPECT_EQ(w->medCdFilial->Text(), "0001");
    EXPECT_EQ(w->edtNmFilial->Text(), "Matriz São Paulo");
    EXPECT_EQ(w->cdsDadosOrcamento.RecordCount(), 5);
    EXPECT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);
    // The labour codes show through the host's picture.
    for (TDataSet* ds : std::initializer_list<TDataSet*>{&w->cdsConteudoOrcamento, &w->cdsProduto,
                                                         &w->cdsPesqMaoObra, &w->cdsVd_MaoObra})
        EXPECT_EQ(ds->FieldByName("CDARVPROD")->EditMask(), DBPict(0)) << ds->Name;
}

// The lists on screen, the code shown and the branch of every call are one
// branch. Coming back to the window (from another child window, or
// restored from minimised) puts the host's branch back: another branch's
// lists close and the user is at the branch code, so nothing can be added
// to a budget of one branch under another.
TEST_F(Branch, WhenTheHostsBranchComesBackAnotherBranchsListsClose) {
    struct Way {
        const char* Name;
        std::function<void(Cli_zqt10300::TfrmManutencaoObra*)> Back;
    } ways[] = {
        {"another child window in front",
         [](Cli_zqt10300::TfrmManutencaoObra* win) {
             TForm other(nullptr);
             other.SetFormStyle(TFormStyle::fsMDIChild);
             other.Show();
             win->BringToFront();
         }},
        {"minimised and restored",
         [](Cli_zqt10300::TfrmManutencaoObra* win) {
             win->SetWindowState(TWindowState::wsMinimized);
             win->SetWindowState(TWindowState::wsNormal);
             win->BringToFront();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        ASSERT_TRUE(ChooseBranch(ui_, "0002", ConfirmFilter()));
        ASSERT_EQ(w->cdsDadosOrcamento.RecordCount(), 1);
        ASSERT_TRUE(ui_.Do([&] { way.Back(w); })) << ui_.MessagesText();
        EXPECT_EQ(w->medCdFilial->Text(), "0001");
        EXPECT_EQ(w->edtNmFilial->Text(), "Matriz São Paulo");
        EXPECT_FALSE(w->cdsDadosOrcamento.Active());
        EXPECT_FALSE(w->cdsConteudoOrcamento.Active());
        EXPECT_TRUE(w->medCdFilial->Focused());
        EXPECT_FALSE(w->sbtIncluir->Enabled());
        EXPECT_EQ(ui_.MessagesText(), "");
    }
}

// A picker of the filter dialog closes: the presentation brings the
// window under the dialog forward, which is no coming back to it. The
// branch typed stays, and the list confirmed is that branch's; with a list
// on screen, the code over it stays the list's.
TEST_F(Branch, APickerClosingInsideTheFilterDialogKeepsTheBranchTyped) {
    auto pickerClosed = [this](TForm* dialog) {
        w->Activate();
        ConfirmFilter()(dialog);
    };
    ASSERT_TRUE(ChooseBranch(ui_, "0002", pickerClosed));
    EXPECT_EQ(w->medCdFilial->Text(), "0002");
    EXPECT_EQ(w->edtNmFilial->Text(), "Filial Campinas");
    ASSERT_EQ(w->cdsDadosOrcamento.RecordCount(), 1);
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("CLIENTE")->AsString(), "Buffet Primavera");

    ui_.OnModal("frmFiltroManuOrca", pickerClosed);
    ASSERT_TRUE(ui_.Key(w, 'L', ssCtrl)) << ui_.MessagesText();
    EXPECT_EQ(w->medCdFilial->Text(), "0002");
    EXPECT_EQ(w->cdsDadosOrcamento.RecordCount(), 1);
}

TEST_F(Branch, WithAFixedBranchThePanelIsDisabledAndActivationOpensTheFilter) {
    // The fixture has already loaded the module with a free branch, so it is unloaded and loaded
    // again around the context change.
    UnloadModule();
    THostContext c = Context();
    c.BranchFixed = true;
    SetHostContext(c);
    LoadModule();
    // The answer must be in place before IniProc, since the filter opens during that call without
    // any user action.
    ui_.OnModal("frmFiltroManuOrca", ConfirmFilter());
    IniProc();
    // The fixture's pointer belonged to the unloaded module's window and has to be fetched again.
    w = Window();
    ASSERT_NE(w, nullptr);
    // The panel itself remains enabled; the code, the button and the name inside it are what is
    // disabled.
    EXPECT_TRUE(w->panFiltro->Enabled());
    EXPECT_FALSE(w->medCdFilial->Enabled());
    EXPECT_FALSE(w->btnFilial->Enabled());
    EXPECT_FALSE(w->edtNmFilial->Enabled());
    EXPECT_EQ(w->cdsDadosOrcamento.RecordCount(), 5);
}

TEST_F(Branch, SituationTextsAndTheBudgetCaption) {
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter()));
    TDataSet& b = w->cdsDadosOrcamento;
    TField* situ = b.FieldByName("IDSITUORCEVE");
    // The company's budgets of branch 0001 hold situations "2", "6", "1",
    // "3" and "C".
    std::string shown;
    // Reads the texts by row number, and the caption checked afterwards is still that of the first
    // budget. Codes "1" and "C" have no text and show as empty brackets.
    for (int row = 0; row < b.DisplayRowCount(); ++row)
        shown += "[" + b.DisplayRowText(row, situ) + "]";
    EXPECT_EQ(shown, "[Aprovado][Executado Totalmente][][Fechado][]");
    EXPECT_EQ(b.FieldByName("CDNMORCAMOBRA")->AsString(), "0000001001\\01 - ACME EVENTOS");
    EXPECT_EQ(w->dbtNome->DataField(), "CDNMORCAMOBRA");
}

// Builds the window without a server and fills the budget list by hand, to check the derived
// caption and the situation text for codes the sample data lacks. In the second row the number,
// sequence and separators take 16 characters, leaving 44 for the customer, so the name ends at
// "Bairro J".
TEST(BudgetCaption, IsCutAtSixtyCharactersAndSituationsCoverEveryCode) {
    TScriptedDriver ui;
    testing::LoadModule();
    Cli_zqt10300::TfrmManutencaoObra w(nullptr);
    TClientDataSet& b = w.cdsDadosOrcamento;
    // No server here: the rows' labour is neither asked for nor saved.
    b.AfterScroll = nullptr;
    // Both handlers are removed before the dataset opens, because the posts and moves below would
    // fire them.
    b.AfterPost = nullptr;
    b.CreateDataSet();
    struct Row {
        const char* Nr;
        const char* Seq;
        const char* Cliente;
        const char* Situ;
        const char* Caption;
        const char* Text;
    } rows[] = {
        {"12345", "01", "ACME EVENTOS", "2", "12345\\01 - ACME EVENTOS", "Aprovado"},
        {"1234567890", "02", "Sociedade Beneficente dos Amigos do Bairro Jardins", "3",
         "1234567890\\02 - Sociedade Beneficente dos Amigos do Bairro J", "Fechado"},
        {"3", "01", "C", "4", "3\\01 - C", "Executado pela Produção"},
        {"5", "01", "C", "5", "5\\01 - C", "Executado por Materiais"},
        {"6", "01", "C", "6", "6\\01 - C", "Executado Totalmente"},
        {"7", "01", "C", "1", "7\\01 - C", ""},
        {"8", "01", "C", "a", "8\\01 - C", ""},
        {"9", "01", "C", "", "9\\01 - C", ""},
    };
    for (const Row& r : rows) {
        // The caption is never set here; it has to come from the number, sequence and customer.
        b.Append();
        b.FieldByName("NRORCAEVENTO")->SetAsString(r.Nr);
        b.FieldByName("NRSEQORCAEVE")->SetAsString(r.Seq);
        b.FieldByName("CLIENTE")->SetAsString(r.Cliente);
        b.FieldByName("IDSITUORCEVE")->SetAsString(r.Situ);
        b.Post();
    }
    b.First();
    // Walks the records in the order they were appended, so each one meets its own expected row.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Nr);
        std::string caption = b.FieldByName("CDNMORCAMOBRA")->AsString();
        EXPECT_EQ(caption, r.Caption);
        EXPECT_EQ(b.FieldByName("IDSITUORCEVE")->DisplayText(), r.Text);
        b.Next();
    }
    testing::UnloadModule();
}

using BranchCalls = testing::ScriptedWindowTest;

TEST_F(BranchCalls, TheBudgetQueryAndTheLabourRowsGetTheirExactArguments) {
    Cli_zqt10301::TFiltro f;
    f.NrOrcamento = {true, "0000001001", "0000001003"};
    // TDateTime counts days, so these whole numbers are midnights 300 days apart, and the call log
    // prints them with a zero time.
    f.DtEvento = {true, TDateTime(46000), TDateTime(46300)};
    // The list carries its own quotes and the log adds an outer pair without escaping, hence the
    // doubled quotes at both ends in the expected text.
    f.Vendedor = {false, "'0001','0002'"};
    f.Cliente = {true, ""};
    f.TipoEvento = {false, "'001'"};
    // Each flag is sent right after the value or range it belongs to: the "T" in fourth place
    // follows the empty customer text in the call.
    f.Todos = {"", "", "", "T", ""};
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter(f)));
    EXPECT_EQ(
        CallsOf({"GetDadosOrcamento", "GetConteudoOrcamento"}),
        "GetDadosOrcamento('0001','0000001001','0000001003','',#2025-12-09T00:00:00#,#2026-10-05T00:00:00#,'',"
        "''0001','0002'','','','T',''001'','') | "
        "GetConteudoOrcamento('0001','0000001001','01')");
}

TEST_F(BranchCalls, EnteringTheLowerGridWithNoLabourRowAsksWithEmptyTextsAndColumnMovesAskNothing) {
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter()));
    ASSERT_TRUE(w->cdsDadosOrcamento.Locate("NRORCAEVENTO", Variant("0000001003")));
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 0);
    scripted_.ClearCalls();
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));
    EXPECT_EQ(CallsOf({"VerifCntGerada", "MObraAlocada"}),
              "VerifCntGerada('','','','','') | MObraAlocada('','','','')");
    EXPECT_EQ(w->dtsPadrao->DataSet(), &w->cdsConteudoOrcamento);

    ASSERT_TRUE(w->cdsDadosOrcamento.Locate("NRORCAEVENTO", Variant("0000001001")));
    scripted_.ClearCalls();
    ui_.Key(w, VK_TAB);
    ui_.Key(w, VK_TAB);
    EXPECT_EQ(w->dbgMaoObra->SelectedIndex(), 4);  // QTPRODMOBRA: read-only columns are passed
    EXPECT_EQ(scripted_.CallLog(), "");
}

// While the branch panel has the focus, its code is not checked yet: no
// command loads a list for it, neither the filter's button, its menu item
// and Ctrl+L, nor the reload.
TEST_F(BranchCalls, EveryFilterCommandIsOffWhileTheBranchPanelHasTheFocus) {
    // A filter that matched nothing: no labour rows, the filter's commands
    // on in the upper grid.
    Cli_zqt10301::TFiltro none;
    none.NrOrcamento = {true, "9999999998", "9999999999"};
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter(none)));
    ASSERT_TRUE(w->mnuFiltrar->Enabled());
    ASSERT_TRUE(ui_.Fill(w->medCdFilial, "0002"));
    scripted_.ClearCalls();
    EXPECT_FALSE(w->sbtFiltrar->Enabled());
    EXPECT_FALSE(w->mnuFiltrar->Enabled());
    EXPECT_FALSE(w->sbtVerificar->Enabled());
    EXPECT_FALSE(w->mnuVerificar->Enabled());
    ui_.Key(w, 'L', ssCtrl);
    EXPECT_EQ(CallsOf({"GetDadosOrcamento"}), "");
    EXPECT_FALSE(w->cdsDadosOrcamento.Active());
    EXPECT_TRUE(w->medCdFilial->Focused());
}

// The labour rows of the budget left never stand under the next one: a load
// that fails closes them, so nothing of the budget left is edited or
// deleted from the new one.
TEST_F(BranchCalls, AFailedLabourLoadClosesTheRowsOfTheBudgetLeft) {
    ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter()));
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);
    ASSERT_TRUE(ui_.Focus(w->dbgPadrao));
    scripted_.AnswerError("GetConteudoOrcamento", -32000, "Falha ao ler os itens.");
    ui_.AnswerEvery(TMsgDlgType::mtError, mrOk);
    EXPECT_FALSE(ui_.ClickCell(w->dbgPadrao, 1, 0));
    EXPECT_EQ(ui_.MessagesText(), "error: Falha ao ler os itens.");
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001002");
    EXPECT_FALSE(w->cdsConteudoOrcamento.Active());
    EXPECT_FALSE(Application->BusyShowing());

    // The next move loads again.
    Forward("GetConteudoOrcamento");
    ASSERT_TRUE(ui_.ClickCell(w->dbgPadrao, 0, 0)) << ui_.MessagesText();
    EXPECT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);
}

}  // namespace
}  // namespace orcev
