// What reaches the application server from the filter dialog, through the
// scripted server that records every call and passes it on to the real one
// unless told otherwise: the budget query's 13 arguments after a
// confirmation, a reload that fails, and a failing event-type query.

#include <gtest/gtest.h>

#include <string>

#include "filter_dialog.h"

namespace orcev {
namespace {

using Cli_zqt10301::Filtro;
using Cli_zqt10301::TfrmFiltroManuOrca;
namespace unit = Cli_zqt10301;

class FilterToServer : public testing::FilterDialogTest<testing::ScriptedWindowTest> {
protected:
    void SetUp() override {
        FilterDialogTest::SetUp();
        scripted_.ClearCalls();
    }
};

TEST_F(FilterToServer, TheExactThirteenArgumentsAfterAConfirmationWithRangesAndLists) {
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Type(d.medDeOrcamento, "1001");
        ui_.Fill(d.medAteOrcamento, "1003");
        ui_.Type(d.depDeEvento, "01032026");
        ui_.Type(d.depAteEvento, "31122026");
        ui_.Click(d.rbtLVendedor);
        PickInList({"ana", "beatriz"});
        ui_.Click(d.sbtVendedor);
        ui_.Click(d.rbtLCliente);
        PickInList({"acme"});
        ui_.Click(d.sbtCliente);
        ui_.Click(d.rbtLProduto);
        PickInList({"casamento", "formatura"});
        ui_.Click(d.BtnTpEvento);
        EXPECT_TRUE(ui_.Click(d.sbtConfirma));
    });
    EXPECT_EQ(CallsOf({"getTpEvento", "GetDadosOrcamento"}),
              "getTpEvento() | "
              "GetDadosOrcamento('0001','0000001001','0000001003','',#2026-03-01T00:00:00#,"
              "#2026-12-31T00:00:00#,'',''0001','0003'','',''100001'','',''001','003'','')");
    // ACME's March wedding; its December budget is past the last number.
    EXPECT_EQ(Budgets(), "0000001001/01");
}

// Confirmar takes no focus, so the number field being typed in is never
// left: the confirmation brings it to ten digits first, as leaving it would.
TEST_F(FilterToServer, ANumberTypedAndConfirmedAtOnceIsSentAdjusted) {
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Type(d.medDeOrcamento, "1001");
        ui_.Type(d.medAteOrcamento, "1003");
        EXPECT_TRUE(ui_.Click(d.sbtConfirma));
        EXPECT_EQ(d.medAteOrcamento->Text(), "0000001003");
        EXPECT_EQ(d.ActiveControl(), d.medAteOrcamento);  // the user stays where he was
    });
    // The first number alone: adjusted and copied into the last, as on leaving.
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Type(d.medDeOrcamento, "1002");
        EXPECT_TRUE(ui_.Click(d.sbtConfirma));
        EXPECT_EQ(d.medAteOrcamento->Text(), "0000001002");
    });
    EXPECT_EQ(
        CallsOf({"GetDadosOrcamento"}),
        "GetDadosOrcamento('0001','0000001001','0000001003','',Null,Null,'T','','T','','T','',"
        "'T') | "
        "GetDadosOrcamento('0001','0000001002','0000001002','',Null,Null,'T','','T','','T','',"
        "'T')");
    EXPECT_EQ(Budgets(), "0000001002/01 0000001002/02");
}

TEST_F(FilterToServer, NoRestrictionSendsEmptyValuesAndFiveMarks) {
    Open([&](TfrmFiltroManuOrca& d) { EXPECT_TRUE(ui_.Click(d.sbtConfirma)); });
    // An empty date field reports the date with no value, which travels as
    // null; the mark "T" tells the server to ignore it.
    EXPECT_EQ(CallsOf({"GetDadosOrcamento"}),
              "GetDadosOrcamento('0001','','','T',Null,Null,'T','','T','','T','','T')");
    EXPECT_EQ(Budgets(), "0000001001/01 0000001002/01 0000001002/02 0000001003/01 0000001004/01");
}

TEST_F(FilterToServer, AFailingReloadIsReportedAndTheDialogStillClosesAsConfirmed) {
    scripted_.AnswerError("GetDadosOrcamento", -32000, "Banco de dados indisponível.");
    ui_.ExpectMessage("Banco de dados indisponível.");
    bool closedConfirmed = false;
    Open([&](TfrmFiltroManuOrca& d) {
        d.medDeOrcamento->SetText("0000001001");
        d.medAteOrcamento->SetText("0000001001");
        EXPECT_FALSE(ui_.Click(d.sbtConfirma));
        closedConfirmed = d.ModalResult() == mrOk;
    });
    EXPECT_TRUE(closedConfirmed);
    EXPECT_EQ(Filtro.NrOrcamento.stDe, "0000001001");
    EXPECT_EQ(Filtro.Todos.NrOrcamento, "");
    EXPECT_EQ(Budgets(), "closed");  // the list keeps what it had
    EXPECT_EQ(ui_.LogText().find("busy 6"), ui_.LogText().rfind("busy 6"));
    EXPECT_NE(ui_.LogText().find("busy off"), std::string::npos);
}

TEST_F(FilterToServer, AFailingEventTypeQueryKeepsTheTypesAndTheListButNotTheMark) {
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Click(d.rbtLProduto);
        PickInList({"aniversário"});
        ui_.Click(d.BtnTpEvento);
        ASSERT_EQ(unit::stTipoEvento, "'002'");
        unit::stTTipoEvento = "T";  // as if "Todos" had been confirmed before

        scripted_.AnswerError("getTpEvento", -32000, "Tipos de evento indisponíveis.");
        ui_.ExpectMessage("Tipos de evento indisponíveis.");
        ui_.ClearLog();
        EXPECT_FALSE(ui_.Click(d.BtnTpEvento));  // and no list search
        // The check of the result reports the error; the animation goes on
        // the way out.
        EXPECT_EQ(
            ui_.LogText(),
            "busy 6 Verificando registros no servidor. | blocking | message error Tipos de evento "
            "indisponíveis. | busy off");
        EXPECT_EQ(d.cdsTpEvento.RecordCount(), 3);
        EXPECT_EQ(unit::stTipoEvento, "'002'");
        EXPECT_EQ(unit::stTTipoEvento, "");
        ui_.Click(d.sbtCancel);
    });
}

}  // namespace
}  // namespace orcev
