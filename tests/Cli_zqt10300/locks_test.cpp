// Row locks of the current labour row and the commands set from the
// window's state, driven by focus and by the server's lock answers (the
// scripted server answers what the real one never does).

#include <gtest/gtest.h>

#include "Cli_zqt10300/module_flow.h"

namespace orcev {
namespace {

using testing::ChooseBranch;
using testing::ConfirmFilter;

class Locks : public testing::ScriptedWindowTest {
protected:
    void SetUp() override {
        testing::ScriptedWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ChooseBranch(ui_, "0001", ConfirmFilter()));
        // Budget 0000001001/01: shift 1 product 7000001 "N"; shift 1 product
        // 7000003 "S" free.
    }
    // The current labour row, reached as the grid reaches it (its locks are
    // asked for on the way).
    void GoToRow(const char* turno, const char* produto) {
        ASSERT_TRUE(w->cdsConteudoOrcamento.Locate("NRTURNO;CDPRODUTO", {turno, produto}));
    }
    // Enabled states of the six commands, in their order: "111111".
    std::string Commands() const {
        std::string s;
        for (TControl* c :
             std::initializer_list<TControl*>{w->sbtIncluir, w->sbtAlterar, w->sbtExcluir,
                                              w->sbtLocalizar, w->sbtVerificar, w->sbtFiltrar})
            s += c->Enabled() ? '1' : '0';
        return s;
    }
    std::string MenuItems() const {
        std::string s;
        for (TMenuItem* m : {w->mnuIncluir, w->mnuAlterar, w->mnuExcluir, w->mnuLocalizar,
                             w->mnuVerificar, w->mnuFiltrar})
            s += m->Enabled() ? '1' : '0';
        return s;
    }
    // "on ellipsis" or "off none": the grid's editing and its picker columns.
    std::string Grid() const {
        auto style = [&](const char* f) {
            return w->dbgMaoObra->Columns(IndiceCol(w->dbgMaoObra, f))->ButtonStyle() ==
                           TColumnButtonStyle::cbsEllipsis
                       ? "ellipsis"
                       : "none";
        };
        std::string a = style("NRTURNO"), b = style("CDARVPROD");
        return std::string(w->dbgMaoObra->HasOption(dgEditing) ? "on " : "off ") +
               (a == b ? a : a + "/" + b);
    }
};

TEST_F(Locks, TheGridRuleAndTheCommandsFollowTheLockAnswers) {
    struct Case {
        const char* Name;
        const char* Produto;  // 7000003 is an extra row, 7000001 one of the budget
        const char* Verif;
        const char* Aloc;
        const char* Grid;
        const char* Commands;  // with the focus on the lower grid
        const char* Stored;    // stHabAlteracao afterwards
    } cases[] = {
        {"extra free", "7000003", "OK", "", "on ellipsis", "111111", ""},
        {"budget row free", "7000001", "OK", "", "off none", "100111", ""},
        {"lower-case ok blocks", "7000003", "ok", "", "off none", "001111", "ok"},
        {"payables generated", "7000003", "GERADA", "", "off none", "000111", "GERADA"},
        {"any other text blocks", "7000003", "BLOQUEADA", "", "off none", "001111", "BLOQUEADA"},
        {"allocated extra", "7000003", "OK", "Paulo Mendes", "off none", "111111", ""},
    };
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        scripted_.AnswerText("VerifCntGerada", c.Verif);
        scripted_.AnswerText("MObraAlocada", c.Aloc);
        w->cdsConteudoOrcamento.First();  // away, then to the row: one refresh there
        GoToRow("1", c.Produto);
        EXPECT_EQ(Grid(), c.Grid);
        EXPECT_EQ(Commands(), c.Commands);
        EXPECT_EQ(MenuItems(), c.Commands);
        EXPECT_EQ(Cli_zqt10300::stHabAlteracao, c.Stored);
        EXPECT_EQ(Cli_zqt10300::stAlocado, c.Aloc);
    }
}

TEST_F(Locks, CommandsFollowTheFocusAndTheEditing) {
    scripted_.AnswerText("VerifCntGerada", "OK");
    scripted_.AnswerText("MObraAlocada", "");
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));
    GoToRow("1", "7000003");
    EXPECT_EQ(Commands(), "111111");

    // A row in edit: all six off, whichever grid has the focus.
    w->cdsConteudoOrcamento.Edit();
    w->HabilitaBotao();
    EXPECT_EQ(Commands(), "000000");
    EXPECT_EQ(MenuItems(), "000000");
    w->cdsConteudoOrcamento.Cancel();

    // The upper grid: no row commands; the list has rows.
    ASSERT_TRUE(ui_.Focus(w->dbgPadrao));
    EXPECT_EQ(w->dtsPadrao->DataSet(), &w->cdsDadosOrcamento);
    EXPECT_EQ(Commands(), "000111");

    // The branch panel: all off.
    ASSERT_TRUE(ui_.Focus(w->medCdFilial));
    w->HabilitaBotao();
    EXPECT_EQ(Commands(), "000000");
}

TEST_F(Locks, AnEmptyBudgetListDisablesLocateAndReload) {
    Cli_zqt10301::TFiltro none;
    none.NrOrcamento = {true, "9999999998", "9999999999"};
    ui_.OnModal("frmFiltroManuOrca", ConfirmFilter(none));
    ASSERT_TRUE(ui_.Click(w->sbtFiltrar));
    ASSERT_EQ(w->cdsDadosOrcamento.RecordCount(), 0);
    w->HabilitaBotao();
    EXPECT_EQ(Commands(), "000001");
}

TEST_F(Locks, AFailingLockCallLeavesGridAndCommandsAsTheyWere) {
    scripted_.AnswerText("VerifCntGerada", "OK");
    scripted_.AnswerText("MObraAlocada", "");
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));
    GoToRow("1", "7000003");
    ASSERT_EQ(Grid(), "on ellipsis");
    ASSERT_EQ(Commands(), "111111");

    // MObraAlocada fails: stHabAlteracao holds the new answer as it came,
    // stAlocado the old one; grid and commands stay.
    scripted_.AnswerText("VerifCntGerada", "OK");
    scripted_.AnswerError("MObraAlocada", -32000, "Falha no servidor.");
    ui_.AnswerEvery(TMsgDlgType::mtError, mrOk);
    EXPECT_FALSE(ui_.Do([&] { w->cdsConteudoOrcamento.First(); }));
    EXPECT_EQ(ui_.MessagesText(), "error: Falha no servidor.");
    EXPECT_EQ(Cli_zqt10300::stHabAlteracao, "OK");
    EXPECT_EQ(Cli_zqt10300::stAlocado, "");
    EXPECT_EQ(Grid(), "on ellipsis");
    EXPECT_EQ(Commands(), "111111");

    // VerifCntGerada fails: nothing after it runs.
    scripted_.AnswerError("VerifCntGerada", -32000, "Falha no servidor.");
    ui_.ClearMessages();
    EXPECT_FALSE(ui_.Do([&] { w->cdsConteudoOrcamento.Next(); }));
    EXPECT_EQ(Grid(), "on ellipsis");
    EXPECT_EQ(Commands(), "111111");
}

TEST_F(Locks, EachRowMoveAsksBothLocksOfTheNewRowOnce) {
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));
    scripted_.ClearCalls();
    ASSERT_TRUE(ui_.Key(w, VK_DOWN));
    EXPECT_EQ(CallsOf({"VerifCntGerada", "MObraAlocada"}),
              "VerifCntGerada('0001','0000001001','01','7000002','3') | "
              "MObraAlocada('0001','0000001001','01','7000002')");
}

}  // namespace
}  // namespace orcev
