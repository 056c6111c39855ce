#include "framework/frmpadraogrid.h"

#include <gtest/gtest.h>

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "forms/application.h"
#include "framework/gridtext.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// A maintenance window as a screen derives one: its own list, a delete that
// asks a question of its own before the base delete, a reload.
class TfrmTeste : public TfrmPadraoGrid {
public:
    explicit TfrmTeste(TComponent* owner) : TfrmPadraoGrid(owner) {
        SetName("frmTeste");
        SetCaption("Teste");
        lblCodTela->SetCaption("ZQT99900");
        msgPadrao->SetLines({"Excl|Confirma exclusão?"});
        cds.Name = "cdsItens";
        cds.AddField<TStringField>("CODIGO", 4)->SetDisplayLabel("Código");
        cds.AddField<TFloatField>("QTD")->SetDisplayLabel("Quantidade");
        cds.CreateDataSet();
        for (auto [c, q] : {std::pair{"A", 1.0}, {"B", 2.0}}) {
            cds.Append();
            cds.FieldByName("CODIGO")->SetAsString(c);
            cds.FieldByName("QTD")->SetAsFloat(q);
            cds.Post();
        }
        cds.MergeChangeLog();
        cds.First();
        dtsPadrao->SetDataSet(&cds);
        dbtNome->SetDataField("CODIGO");
    }
    ~TfrmTeste() override {
        BeginDestroy();
        dtsPadrao->SetDataSet(nullptr);
        destroyed = true;
    }
    void FormCreate(TObject* Sender) override {
        TfrmPadraoGrid::FormCreate(Sender);
        log += "create;";
    }
    void sbtExcluirClick(TObject* Sender) override {
        log += "excluir;";
        if (allowDelete)
            TfrmPadraoGrid::sbtExcluirClick(Sender);
    }
    void sbtVerificarClick(TObject*) override { log += "verificar;"; }

    TClientDataSet cds;
    std::string log;
    bool allowDelete = true;
    static inline bool destroyed = false;
};

std::string Codes(TClientDataSet& cds) {
    std::string out;
    for (int r = 0; r < cds.DisplayRowCount(); ++r)
        out += cds.DisplayRowText(r, cds.FieldByName("CODIGO"), false);
    return out;
}

TEST(TfrmPadraoGrid, BaseCommandsActOnTheDataSetUnderDtsPadrao) {
    TScriptedDriver ui;
    auto* f = Application->CreateForm<TfrmTeste>(nullptr);
    f->Show();
    EXPECT_EQ(f->log, "create;");
    EXPECT_EQ(f->FormStyle(), TFormStyle::fsMDIChild);
    EXPECT_FALSE(f->sbtGravar->Enabled());
    EXPECT_TRUE(f->sbtConsultar->Enabled());

    // Insert: a new row in dtsPadrao's data set; post through sbtGravar.
    ui.Click(f->sbtIncluir);
    EXPECT_EQ(f->cds.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(f->sbtGravar->Enabled());
    EXPECT_TRUE(f->mnuGravar->Enabled());
    EXPECT_FALSE(f->sbtConsultar->Enabled());
    f->cds.FieldByName("CODIGO")->SetAsString("C");
    ui.Click(f->sbtGravar);
    EXPECT_EQ(f->cds.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(f->sbtGravar->Enabled());

    // Edit through the menu item, cancel asked and answered Yes.
    ui.ClickMenu(f->mnuAlterar);
    EXPECT_EQ(f->cds.State(), TDataSetState::dsEdit);
    ui.ExpectMessage("Deseja cancelar a operação?", mrYes);
    ui.Click(f->sbtCancelar);
    EXPECT_EQ(f->cds.State(), TDataSetState::dsBrowse);

    // Delete: the derived handler runs and calls the base one, which asks.
    f->cds.First();
    ui.ExpectMessage("Confirma exclusão?", mrNo);
    ui.Click(f->sbtExcluir);
    EXPECT_EQ(Codes(f->cds), "CAB");  // the insert went before the row it was on
    ui.ExpectMessage("Confirma exclusão?", mrYes);
    ui.Click(f->sbtExcluir);
    EXPECT_EQ(Codes(f->cds), "AB");
    f->allowDelete = false;
    ui.Click(f->sbtExcluir);  // replaced: the base delete never runs
    EXPECT_EQ(Codes(f->cds), "AB");
    ui.ClickMenu(f->mnuVerificar);
    EXPECT_EQ(f->log, "create;excluir;excluir;excluir;verificar;");

    // The caption label and the navigator follow dtsPadrao.
    EXPECT_EQ(f->dbtNome->Caption(), "A");

    // View: the visible fields of the row, label and text.
    ui.ExpectMessage("Código: A\nQuantidade: 1");
    ui.Click(f->sbtConsultar);

    // Close: the window is destroyed once the close is complete.
    TfrmTeste::destroyed = false;
    ui.Click(f->sbtFechar);
    ui.Idle();
    EXPECT_TRUE(TfrmTeste::destroyed);
}

TEST(TfrmPadraoGrid, LocateMakesThePickCurrent) {
    TScriptedDriver ui;
    auto* f = Application->CreateForm<TfrmTeste>(nullptr);
    f->Show();
    ui.OnModal("frmPesquisa", [&](TForm* s) {
        EXPECT_EQ(s->Caption(), "Teste");
        ui.Key(s, VK_DOWN);
        ui.Key(s, VK_RETURN);
    });
    ui.Click(f->sbtLocalizar);
    EXPECT_EQ(f->cds.FieldByName("CODIGO")->AsString(), "B");
    ui.Do([&] { f->Close(); });
    ui.Idle();
}

TEST(GridText, TheFlagSelectsRawOrNumberReadyText) {
    TScriptedDriver ui;
    auto* f = Application->CreateForm<TfrmTeste>(nullptr);
    f->dbgPadrao->AddColumn("CODIGO");
    f->dbgPadrao->AddColumn("QTD");
    f->Show();
    EXPECT_EQ(IndiceCol(f->dbgPadrao, "QTD"), 1);
    EXPECT_EQ(IndiceCol(f->dbgPadrao, "codigo"), 0);
    EXPECT_EQ(IndiceCol(f->dbgPadrao, "NADA"), -1);
    EXPECT_EQ(IndiceCol(nullptr, "QTD"), -1);

    ui.Focus(f->dbgPadrao);
    f->dbgPadrao->SetSelectedIndex(1);
    ASSERT_TRUE(f->dbgPadrao->SetEditText("1.234,5 "));
    EXPECT_EQ(GridText(f->dbgPadrao, "QTD", false), "1.234,5 ");
    EXPECT_EQ(GridText(f->dbgPadrao, "QTD", true), "1234,5");
    // A cell not being typed gives its field's edit text.
    EXPECT_EQ(GridText(f->dbgPadrao, "CODIGO", false), "A");
    ASSERT_TRUE(f->dbgPadrao->SetEditText(""));
    EXPECT_EQ(GridText(f->dbgPadrao, "QTD", false), "");
    EXPECT_EQ(GridText(f->dbgPadrao, "NADA", false), "");
    f->cds.Cancel();
    ui.Do([&] { f->Close(); });
    ui.Idle();
}

}  // namespace
}  // namespace orcev
