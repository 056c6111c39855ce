// What reaches the application server from the filter dialog, against a
// scripted server that records every call: the budget query's 13 arguments
// after a confirmation, a reload that fails, and a failing event-type query.
// The look-ups of sellers and customers still read the test company.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/packet.h"
#include "support/module/module_test.h"
#include "support/rpc/scripted_server.h"

namespace orcev {
namespace {

using Cli_zqt10301::Filtro;
using Cli_zqt10301::TfrmFiltroManuOrca;
namespace unit = Cli_zqt10301;

// An empty packet with the data fields of `ds`, as the server would send.
std::shared_ptr<TDataPacket> EmptyPacketOf(TDataSet& ds) {
    std::vector<TPacketField> fields;
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (!ds.Field(i)->Calculated())
            fields.push_back(
                {ds.Field(i)->FieldName(), ds.Field(i)->DataType(), ds.Field(i)->Size()});
    return std::make_shared<TDataPacket>(fields);
}

std::shared_ptr<TDataPacket> EventTypes() {
    auto p = std::make_shared<TDataPacket>(std::vector<TPacketField>{
        {"IDMARCADO", TFieldType::FixedChar, 1},
        {"CDTIPOEVENTO", TFieldType::String, 3},
        {"NMTIPOEVENTO", TFieldType::String, 30},
    });
    p->AppendRow({Variant(""), Variant("001"), Variant("Casamento")});
    p->AppendRow({Variant(""), Variant("002"), Variant("Aniversário")});
    p->AppendRow({Variant(""), Variant("003"), Variant("Formatura")});
    return p;
}

class FilterToServer : public testing::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        scripted_ = std::make_unique<test::ScriptedServer>();
        THostContext c = Context();
        c.ServerHost = scripted_->Host();
        c.ServerPort = scripted_->Port();
        SetHostContext(c);
        IniProc();
        w = Window();
        ASSERT_NE(w, nullptr);
        scripted_->AnswerPacket("GetDadosOrcamento", EmptyPacketOf(w->cdsDadosOrcamento));
        scripted_->AnswerPacket("getTpEvento", EventTypes());
        scripted_->ClearCalls();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        scripted_.reset();
    }

    bool Open(std::function<void(TfrmFiltroManuOrca& d)> script) {
        ui_.OnModal("frmFiltroManuOrca",
                    [script](TForm* f) { script(*static_cast<TfrmFiltroManuOrca*>(f)); });
        return ui_.Do([] { unit::CriaFiltroEnco(); });
    }
    // The next list search marks the rows found by each text, then confirms.
    void PickInList(std::vector<std::string> texts) {
        ui_.OnModal("frmPesquisaLista", [this, texts](TForm* f) {
            auto* p = static_cast<TfrmPesquisa*>(f);
            for (const std::string& t : texts) {
                ui_.Fill(p->edtFiltro, t);
                ui_.Key(p, VK_SPACE, ssCtrl);
            }
            ui_.Key(p, VK_RETURN);
        });
    }

    std::unique_ptr<test::ScriptedServer> scripted_;
    Cli_zqt10300::TfrmManutencaoObra* w = nullptr;
};

TEST_F(FilterToServer, TheExactThirteenArgumentsAfterAConfirmationWithRangesAndLists) {
    Open([&](TfrmFiltroManuOrca& d) {
        ui_.Type(d.medDeOrcamento, "1001");
        ui_.Fill(d.medAteOrcamento, "1003");
        ui_.Type(d.depDeEvento, "01032026");
        ui_.Type(d.depAteEvento, "31052026");
        ui_.Click(d.rbtLVendedor);
        PickInList({"ana", "beatriz"});
        ui_.Click(d.sbtVendedor);
        ui_.Click(d.rbtLCliente);
        PickInList({"primavera"});
        ui_.Click(d.sbtCliente);
        ui_.Click(d.rbtLProduto);
        PickInList({"casamento", "formatura"});
        ui_.Click(d.BtnTpEvento);
        EXPECT_TRUE(ui_.Click(d.sbtConfirma));
    });
    EXPECT_EQ(scripted_->CallLog(),
              "getTpEvento() | "
              "GetDadosOrcamento('0001','0000001001','0000001003','',#2026-03-01T00:00:00#,"
              "#2026-05-31T00:00:00#,'',''0001','0003'','',''100003'','',''001','003'','')");
}

TEST_F(FilterToServer, NoRestrictionSendsEmptyValuesAndFiveMarks) {
    Open([&](TfrmFiltroManuOrca& d) { EXPECT_TRUE(ui_.Click(d.sbtConfirma)); });
    // An empty date field reports the date with no value, which travels as
    // null; the mark "T" tells the server to ignore it.
    EXPECT_EQ(scripted_->CallLog(),
              "GetDadosOrcamento('0001','','','T',Null,Null,'T','','T','','T','','T')");
}

TEST_F(FilterToServer, AFailingReloadIsReportedAndTheDialogStillClosesAsConfirmed) {
    scripted_->AnswerError("GetDadosOrcamento", -32000, "Banco de dados indisponível.");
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

        scripted_->AnswerError("getTpEvento", -32000, "Tipos de evento indisponíveis.");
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
