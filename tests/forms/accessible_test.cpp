#include "forms/accessible.h"

#include <gtest/gtest.h>

#include "data/dataset.h"
#include "data/datasource.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"

namespace orcev {
namespace {

// A branch panel as the maintenance window lays it out, a date range with
// labels that name their edits, and buttons known only by their hints.
struct Names : testing::Test {
    TForm form{nullptr};
    TPanel* panFiltro = NewControl<TPanel>(&form, &form, "panFiltro");
    TLabel* lblFilial = NewControl<TLabel>(&form, panFiltro, "lblFilial");
    TMaskEdit* medCdFilial = NewControl<TMaskEdit>(&form, panFiltro, "medCdFilial");
    TSpeedButton* btnFilial = NewControl<TSpeedButton>(&form, panFiltro, "btnFilial");
    TEdit* edtNmFilial = NewControl<TEdit>(&form, panFiltro, "edtNmFilial");
    TLabel* lblPeriodo = NewControl<TLabel>(&form, &form, "lblPeriodo");
    TMaskEdit* depDtInicial = NewControl<TMaskEdit>(&form, &form, "depDtInicial");
    TLabel* lblAte = NewControl<TLabel>(&form, &form, "lblAte");
    TMaskEdit* depDtFinal = NewControl<TMaskEdit>(&form, &form, "depDtFinal");
    TButton* btnConfirma = NewControl<TButton>(&form, &form, "btnConfirma");
    TDBGrid* dbgMaoObra = NewControl<TDBGrid>(&form, &form, "dbgMaoObra");
    TClientDataSet cds;
    TDataSource dts;

    Names() {
        panFiltro->SetBounds(0, 28, 772, 37);
        lblFilial->SetBounds(8, 11, 27, 13);
        lblFilial->SetCaption("Filial");
        medCdFilial->SetBounds(41, 8, 42, 21);
        btnFilial->SetBounds(86, 7, 21, 21);
        btnFilial->SetHint("Pesquisar");
        edtNmFilial->SetBounds(113, 8, 660, 21);
        edtNmFilial->SetHint("Nome da filial|O nome da filial escolhida");
        // A label above its edit names it through FocusControl.
        lblPeriodo->SetBounds(8, 80, 120, 13);
        lblPeriodo->SetCaption("Período do &evento");
        lblPeriodo->SetFocusControl(depDtInicial);
        depDtInicial->SetBounds(8, 96, 80, 21);
        lblAte->SetBounds(92, 100, 20, 13);
        lblAte->SetCaption("até");
        depDtFinal->SetBounds(116, 96, 80, 21);
        btnConfirma->SetCaption("&Confirmar");
        btnConfirma->SetHint("Confirma o filtro");
        cds.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Turno");
        cds.AddField<TStringField>("CDARVPROD", 20)->SetDisplayLabel("Mão de Obra");
        dts.SetDataSet(&cds);
        dbgMaoObra->SetDataSource(&dts);
        dbgMaoObra->AddColumn("NRTURNO");
        dbgMaoObra->AddColumn("CDARVPROD")->SetTitle("Código");
    }
};

TEST_F(Names, EveryControlIsNamedByItsLabelItsHintItsCaptionOrItsColumns) {
    struct Case {
        TControl* control;
        const char* name;
    };
    const Case cases[] = {
        {medCdFilial, "Filial"},              // the label on its left
        {btnFilial, "Pesquisar"},             // a button without caption: its hint
        {edtNmFilial, "Nome da filial"},      // no label: the short hint
        {depDtInicial, "Período do evento"},  // the label that names it
        {depDtFinal, "até"},                  // the nearest label on the left
        {btnConfirma, "Confirmar"},           // a caption wins over the hint
        {dbgMaoObra, "Turno, Código"},        // the columns' titles
        {lblFilial, "Filial"},
        {panFiltro, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccessibleName(c.control), c.name) << c.control->Name();
    }
    EXPECT_EQ(LabelFor(medCdFilial), lblFilial);
    EXPECT_EQ(LabelFor(btnFilial), nullptr) << "by place, a label names only an edit";
}

TEST_F(Names, ALabelForgetsTheControlItNamedWhenThatLeavesTheForm) {
    // A label that names another control is nobody's left-hand label.
    lblFilial->SetFocusControl(edtNmFilial);
    EXPECT_EQ(AccessibleName(edtNmFilial), "Filial");
    EXPECT_EQ(AccessibleName(medCdFilial), "");
    delete edtNmFilial;
    EXPECT_EQ(lblFilial->FocusControl(), nullptr);
    EXPECT_EQ(AccessibleName(medCdFilial), "Filial");
}

}  // namespace
}  // namespace orcev
