// Why a labour row is locked, said where the user looks: the line beside
// the navigator, a key typed into the row, and Excluir before its question,
// against the real server.

#include <gtest/gtest.h>

#include <string>

#include "labour_rows.h"

namespace orcev {
namespace {

class Reasons : public testing::LabourRows {};

TEST_F(Reasons, TheLineBesideTheNavigatorSaysWhyTheCurrentRowIsLocked) {
    const char* const reasons[] = {
        "Linha original do orçamento: não pode ser alterada",
        "Linha original do orçamento: não pode ser alterada",
        "",
        "Contas a pagar já geradas: não pode ser alterada nem excluída",
        "Alocada a Paulo Mendes (turno 2): não pode ser alterada",
    };
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        GoToRow(row);
        EXPECT_EQ(w->lblMotivo->Caption(), reasons[row]);
        EXPECT_EQ(w->lblMotivo->Parent(), w->panNavigator);
    }
    // The upper grid: the navigator serves the budgets, no labour row's lock.
    ASSERT_TRUE(ui_.Focus(w->dbgPadrao));
    EXPECT_EQ(w->lblMotivo->Caption(), "");
    ASSERT_TRUE(ui_.Focus(w->dbgMaoObra));
    EXPECT_EQ(w->lblMotivo->Caption(), reasons[4]);  // the row it left
    // A new row is free while it is typed.
    ASSERT_TRUE(ui_.Click(w->sbtIncluir));
    EXPECT_EQ(w->lblMotivo->Caption(), "");
}

TEST_F(Reasons, AKeyTypedIntoALockedRowSaysWhyAndChangesNothing) {
    ui_.AnswerEvery(TMsgDlgType::mtInformation, mrOk);
    struct Case {
        int row;
        const char* field;
        const char* says;
    } cases[] = {
        {0, "QTPRODMOBRA", "Linha original do orçamento: não pode ser alterada."},
        {3, "QTPRODMOBRA", "Contas a pagar já geradas: não pode ser alterada nem excluída."},
        {4, "NRTURNO", "Alocada a Paulo Mendes (turno 2): não pode ser alterada."},
    };
    const std::string before = Shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GoToRow(c.row);
        ASSERT_TRUE(GoToCol(c.field));
        Forget();
        ASSERT_TRUE(ui_.Type(w, "7"));
        EXPECT_EQ(ui_.MessagesText(), std::string("information: ") + c.says);
        EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Calls(), "");
    }
    EXPECT_EQ(Shown(), before);
    // A free row takes the key as before.
    GoToRow(2);
    ASSERT_TRUE(GoToCol("QTPRODMOBRA"));
    Forget();
    ASSERT_TRUE(ui_.Type(w, "7"));
    EXPECT_EQ(ui_.MessagesText(), "");
    EXPECT_EQ(Rows().State(), TDataSetState::dsEdit);
}

// The allocation holds its own row: Excluir there says to whom before it
// asks anything; a row of the same labour in another shift is asked about
// and deleted.
TEST_F(Reasons, ExcluirOnAnAllocatedRowSaysWhyBeforeAsking) {
    GoToRow(4);
    ASSERT_TRUE(w->sbtExcluir->Enabled());
    Forget();
    EXPECT_FALSE(ui_.Click(w->sbtExcluir));
    EXPECT_EQ(ui_.MessagesText(),
              "error: Não é possível excluir a mão de obra, pois ela está alocada a Paulo Mendes. "
              "Operação bloqueada.");
    EXPECT_EQ(Calls(true),
              "VerifCntGerada('0001','0000001001','01','7000004','2') | "
              "VerifAlocMObra('0001','0000001001','01','7000004','2')");
    EXPECT_EQ(Rows().RecordCount(), 5);

    // Monitor Infantil in the morning: the labour is allocated (in the
    // afternoon), this row is not.
    ASSERT_TRUE(ui_.Click(w->sbtIncluir)) << ui_.MessagesText();
    for (auto [field, text] :
         {std::pair{"NRTURNO", "1"}, {"CDARVPROD", "01040005"}, {"QTPRODMOBRA", "2"}}) {
        ASSERT_TRUE(GoToCol(field)) << ui_.MessagesText();
        ASSERT_TRUE(ui_.Type(w, text));
    }
    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    ASSERT_EQ(Rows().FieldByName("NRTURNO")->AsString(), "1");
    ASSERT_TRUE(ui_.Do([&] { w->cdsConteudoOrcamentoAfterScroll(&Rows()); }));
    EXPECT_EQ(w->lblMotivo->Caption(), "Alocada a Paulo Mendes (turno 2): não pode ser alterada");
    Forget();
    ui_.ExpectMessage("Confirma exclusão?\n\nTurno 1 (Manhã): 01.04.0005 - Monitor Infantil",
                      mrYes);
    ASSERT_TRUE(ui_.Click(w->sbtExcluir)) << ui_.MessagesText();
    EXPECT_EQ(Stored().find("1 7000004"), std::string::npos) << Stored();
}

}  // namespace
}  // namespace orcev
