// The module's entry and the window's life, against the real server.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "module_flow.h"
#include "support/module/module_test.h"

namespace orcev {
namespace {

using Cli_zqt10300::boIdCriado;
using Cli_zqt10301::Filtro;

class Lifecycle : public testing::ModuleTest {};

TEST_F(Lifecycle, FirstIniProcCreatesTheWindowWithTheHostsBranchAndAConnection) {
    IniProc();
    Cli_zqt10300::TfrmManutencaoObra* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boIdCriado);
    EXPECT_EQ(w->FormStyle(), TFormStyle::fsMDIChild);
    EXPECT_TRUE(w->netManuObra->Connected());
    EXPECT_EQ(w->netManuObra->Port(), server_->Port());  // set before connecting
    EXPECT_EQ(w->medCdFilial->Text(), "0001");
    EXPECT_EQ(w->edtNmFilial->Text(), "Matriz São Paulo");
    // The hour-glass covers the creation and its connection; the default
    // cursor is back before the window shows.
    const std::string log = ui_.LogText();
    EXPECT_EQ(log.substr(0, log.find(" | front")),
              "cursor hourglass | blocking | cursor default | show frmManutencaoObra");
    EXPECT_NE(log.find("front frmManutencaoObra"), std::string::npos);
}

TEST_F(Lifecycle, SecondIniProcRestoresTheOpenWindowAndKeepsItsState) {
    IniProc();
    Cli_zqt10300::TfrmManutencaoObra* w = Window();
    Filtro.NrOrcamento.stDe = "0000001001";
    Filtro.Todos.NrOrcamento = "";
    w->medCdFilial->SetText("0002");  // the user chose another branch
    w->SetWindowState(TWindowState::wsMinimized);
    ui_.ClearLog();

    IniProc();
    EXPECT_EQ(Window(), w);
    EXPECT_EQ(Screen->FormCount(), 1);
    EXPECT_EQ(w->WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(Filtro.NrOrcamento.stDe, "0000001001");
    EXPECT_EQ(Filtro.Todos.NrOrcamento, "");
    // No second connection: nothing went through a blocking call. The
    // window came to the front.
    EXPECT_EQ(ui_.LogText().find("blocking"), std::string::npos) << ui_.LogText();
    EXPECT_NE(ui_.LogText().find("front frmManutencaoObra"), std::string::npos) << ui_.LogText();
}

TEST_F(Lifecycle, IniProcOnAMinimisedWindowRunsItsActivationAfterTheRestore) {
    IniProc();
    Cli_zqt10300::TfrmManutencaoObra* w = Window();
    w->medCdFilial->SetText("0002");
    w->SetWindowState(TWindowState::wsMinimized);
    IniProc();
    EXPECT_EQ(w->WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(Screen->ActiveForm(), w);
    // The activation put the host's branch back.
    EXPECT_EQ(w->medCdFilial->Text(), "0001");
    EXPECT_EQ(w->edtNmFilial->Text(), "Matriz São Paulo");
}

TEST_F(Lifecycle, IniProcAfterACloseBuildsAFreshWindowAndResetsTheRecord) {
    IniProc();
    Cli_zqt10300::TfrmManutencaoObra* first = Window();
    // A confirmation left values and marks in the record.
    Filtro.NrOrcamento = {false, "0000001001", "0000001003"};
    Filtro.Vendedor = {false, "'0001'"};
    Filtro.DtEvento.dtDe = TDateTime(46000);
    Filtro.Todos = {"", "T", "", "T", "T"};
    ASSERT_TRUE(ui_.Do([&] { first->Close(); }));
    ui_.Idle();
    EXPECT_FALSE(boIdCriado);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Screen->FormCount(), 0);

    THostContext c = Context();
    c.BranchCode = "0002";
    c.BranchName = "Filial Campinas";
    SetHostContext(c);
    IniProc();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->medCdFilial->Text(), "0002");
    EXPECT_EQ(Window()->edtNmFilial->Text(), "Filial Campinas");
    EXPECT_TRUE(Filtro.NrOrcamento.boTodos);
    EXPECT_EQ(Filtro.NrOrcamento.stDe, "");
    EXPECT_EQ(Filtro.NrOrcamento.stAte, "");
    EXPECT_TRUE(Filtro.DtEvento.boTodos);
    EXPECT_EQ(Filtro.DtEvento.dtDe.Val, 0.0);
    EXPECT_TRUE(Filtro.Vendedor.boTodos);
    EXPECT_EQ(Filtro.Vendedor.stLista, "");
    // The reset leaves the marks of the last confirmation alone.
    EXPECT_EQ(Filtro.Todos.NrOrcamento, "");
    EXPECT_EQ(Filtro.Todos.DtEvento, "T");
    EXPECT_EQ(Filtro.Todos.Vendedor, "");
}

TEST_F(Lifecycle, MarksAreEmptyRightAfterTheModuleLoads) {
    IniProc();
    const Cli_zqt10301::TTodos& t = Filtro.Todos;
    EXPECT_EQ(t.NrOrcamento + t.DtEvento + t.Vendedor + t.Cliente + t.TipoEvento, "");
}

// A driver whose blocking calls fail: the connection's opening inside the
// window's creation throws.
class TFailingDriver : public TScriptedDriver {
public:
    void RunBlocking(const std::function<void()>&) override { throw Exception("falha injetada"); }
};

TEST_F(Lifecycle, ACreationThatFailsLeavesTheFlagFalseAndTheNextCallCreates) {
    {
        TFailingDriver failing;
        EXPECT_THROW(IniProc(), Exception);
        EXPECT_FALSE(boIdCriado);
        EXPECT_EQ(Window(), nullptr);
        EXPECT_EQ(Screen->FormCount(), 0);
        // The cursor is set back on the way out.
        EXPECT_EQ(failing.LogText(), "cursor hourglass | cursor default");
    }
    IniProc();
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(boIdCriado);
}

TEST_F(Lifecycle, AnUnreachableServerLetsTheWindowOpenAndTheFirstCallSaysSoInPortuguese) {
    THostContext c = Context();
    server_->Stop();
    SetHostContext(c);
    IniProc();
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(boIdCriado);
    EXPECT_FALSE(Window()->netManuObra->Connected());
    ui_.AnswerEvery(TMsgDlgType::mtError, mrOk);
    EXPECT_FALSE(ui_.Do([&] { Window()->netManuObra->AppServer().Call("GetPesqTurno", {}); }));
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].Text.find(
                  "Não foi possível comunicar com o servidor de aplicação 127.0.0.1:" +
                  std::to_string(c.ServerPort)),
              std::string::npos)
        << ui_.Messages()[0].Text;
}

// The server stops while the user moves through the budgets: the first move
// that needs it says so, the later ones go on without a box, and once the
// server serves again the window takes up the budget under the cursor by
// itself, with no key pressed.
TEST_F(Lifecycle, AServerThatStopsIsSaidOnceAndTheWindowGoesOnWhenItAnswersAgain) {
    IniProc();
    Cli_zqt10300::TfrmManutencaoObra* w = Window();
    w->netManuObra->SetProbeInterval(std::chrono::milliseconds(50));
    ASSERT_TRUE(testing::ChooseBranch(ui_, "0001", testing::ConfirmFilter()));
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);  // budget 1001/01's rows

    server_->Stop();
    ui_.AnswerEvery(TMsgDlgType::mtError, mrOk);
    ui_.Key(w, VK_DOWN);  // 1002/01
    ui_.Key(w, VK_DOWN);  // 1002/02
    ui_.Key(w, VK_UP);    // 1002/01 again
    ASSERT_EQ(ui_.Messages().size(), 1u) << ui_.MessagesText();
    EXPECT_NE(ui_.Messages()[0].Text.find("esta mensagem não se repete"), std::string::npos);
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("NRSEQORCAEVE")->AsString(), "01");

    server_->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (w->netManuObra->InOutage() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ui_.Idle();
    }
    EXPECT_FALSE(w->netManuObra->InOutage());
    // Budget 1002/01's one labour row, loaded when the server came back.
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 1);
    EXPECT_EQ(w->cdsConteudoOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001002");
    EXPECT_EQ(ui_.Messages().size(), 1u) << ui_.MessagesText();
    // And the next move is served as before.
    EXPECT_TRUE(ui_.Key(w, VK_DOWN));
    EXPECT_EQ(w->cdsDadosOrcamento.FieldByName("NRSEQORCAEVE")->AsString(), "02");
    EXPECT_EQ(ui_.Messages().size(), 1u);
}

// The same with the labour rows on screen: the moves of the outage could
// not ask the rows' locks, so the row the user stopped on still has the
// locks of the row before; once the server is back its locks are asked
// again, with the cursor where the user left it.
TEST_F(Lifecycle, AfterAnOutageTheCurrentLabourRowsLocksAreAskedAgain) {
    IniProc();
    Cli_zqt10300::TfrmManutencaoObra* w = Window();
    w->netManuObra->SetProbeInterval(std::chrono::milliseconds(50));
    ASSERT_TRUE(testing::ChooseBranch(ui_, "0001", testing::ConfirmFilter()));
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));
    EXPECT_EQ(Cli_zqt10300::stHabAlteracao, "");

    server_->Stop();
    ui_.AnswerEvery(TMsgDlgType::mtError, mrOk);
    for (int move = 0; move < 3; ++move) ui_.Key(w, VK_DOWN);
    ASSERT_EQ(ui_.Messages().size(), 1u) << ui_.MessagesText();
    // Shift 2, labour 7000001: its payables were generated.
    ASSERT_EQ(w->cdsConteudoOrcamento.RecNo(), 4);
    ASSERT_EQ(w->cdsConteudoOrcamento.FieldByName("CDPRODUTO")->AsString(), "7000001");
    EXPECT_EQ(Cli_zqt10300::stHabAlteracao, "");  // the row before's

    server_->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (w->netManuObra->InOutage() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ui_.Idle();
    }
    EXPECT_EQ(Cli_zqt10300::stHabAlteracao, "GERADA");
    EXPECT_EQ(w->cdsConteudoOrcamento.RecNo(), 4);
    EXPECT_FALSE(w->sbtExcluir->Enabled());
    EXPECT_EQ(ui_.Messages().size(), 1u);
}

}  // namespace
}  // namespace orcev
