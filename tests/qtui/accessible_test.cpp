// What a screen reader hears, through Qt's accessibility layer on the
// offscreen platform: every control of a shown form has a name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/datasource.h"
#include "forms/application.h"
#include "forms/dbctrls.h"
#include "forms/dbgrids.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"
#include "qtui/qtdriver.h"
#include "support/qt/qt_window.h"

namespace orcev {
namespace {

// The branch panel and the labour grid of the maintenance window, a label
// that names an edit below it, and a dialog-style confirm button.
class TfrmNomes : public TForm {
public:
    // These initialisers run in declaration order, before the constructor body, so panFiltro must
    // stay above the controls that take it as parent, and the body can use every control at once.
    TPanel* panFiltro = NewControl<TPanel>(this, this, "panFiltro");
    TLabel* lblFilial = NewControl<TLabel>(this, panFiltro, "lblFilial");
    TMaskEdit* medCdFilial = NewControl<TMaskEdit>(this, panFiltro, "medCdFilial");
    TSpeedButton* btnFilial = NewControl<TSpeedButton>(this, panFiltro, "btnFilial");
    TEdit* edtNmFilial = NewControl<TEdit>(this, panFiltro, "edtNmFilial");
    TLabel* lblObs = NewControl<TLabel>(this, this, "lblObs");
    TEdit* edtObs = NewControl<TEdit>(this, this, "edtObs");
    TButton* btnConfirma = NewControl<TButton>(this, this, "btnConfirma");
    TDBGrid* dbgMaoObra = NewControl<TDBGrid>(this, this, "dbgMaoObra");
    TDBNavigator* dbnPadrao = NewControl<TDBNavigator>(this, this, "dbnPadrao");
    TPageControl* pgcPadrao = NewControl<TPageControl>(this, this, "pgcPadrao");
    // Declared before dts, so it is destroyed after it: the data source goes while the data set it
    // points to still exists.
    TClientDataSet cds;
    TDataSource dts;

    TfrmNomes() : TForm(nullptr) {
        SetName("frmNomes");
        SetCaption("Nomes");
        SetFormStyle(TFormStyle::fsMDIChild);
        SetClientWidth(500);
        SetClientHeight(300);
        panFiltro->SetBounds(0, 0, 500, 37);
        // Nothing ties this label to medCdFilial but its place: it spans x 8 to 35 and y 11 to 24,
        // just left of the edit at x 41, y 8 to 29. The tests expect the edit to take its name
        // from that, so moving either one can break them.
        lblFilial->SetBounds(8, 11, 27, 13);
        lblFilial->SetCaption("Filial");
        medCdFilial->SetBounds(41, 8, 42, 21);
        btnFilial->SetBounds(86, 7, 21, 21);
        btnFilial->SetHint("Pesquisar");
        btnFilial->SetShowHint(true);
        edtNmFilial->SetBounds(113, 8, 380, 21);
        // ShowHint is not set here, unlike on btnFilial, yet the hint is still expected as the
        // edit's name.
        edtNmFilial->SetHint("Nome da filial");
        lblObs->SetBounds(8, 44, 100, 13);
        lblObs->SetCaption("Observação");
        // The label ends at y 57 and the edit starts at y 60, so they share no row and only this
        // link gives edtObs a name. NamesFollowTheModel removes it and expects an empty name.
        lblObs->SetFocusControl(edtObs);
        edtObs->SetBounds(8, 60, 300, 21);
        btnConfirma->SetBounds(320, 58, 90, 25);
        btnConfirma->SetCaption("&Confirmar");
        // The columns added below get no title of their own, so the grid's expected name, "Turno,
        // Quantidade", is built from these display labels. No row is appended, so the name cannot
        // come from data.
        cds.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Turno");
        cds.AddField<TFloatField>("QTPRODMOBRA")->SetDisplayLabel("Quantidade");
        cds.CreateDataSet();
        dts.SetDataSet(&cds);
        dbgMaoObra->SetBounds(0, 90, 500, 200);
        dbgMaoObra->SetDataSource(&dts);
        dbgMaoObra->AddColumn("NRTURNO");
        dbgMaoObra->AddColumn("QTPRODMOBRA");
        dbnPadrao->SetBounds(260, 270, 240, 25);
        dbnPadrao->SetDataSource(&dts);
        pgcPadrao->SetBounds(420, 40, 80, 40);
    }
};

// Each test gets a fresh window and form. The fixture owns both; driver_ is only borrowed from
// window_ and is not valid after window_ is reset.
class AccessibleNames : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<testing::TQtMainWindow>(QSize(700, 500));
        driver_ = window_->Driver();
        form_ = Application->CreateForm<TfrmNomes>();
        Application->Dispatch([this] { form_->Show(); });
        QApplication::processEvents();
    }
    void TearDown() override {
        // The form goes first, while the window and its driver still exist.
        delete form_;
        window_.reset();
    }
    // The name a screen reader reads for the control's widget (a grid's
    // table view, where its focus goes).
    std::string Name(TControl* c) {
        QWidget* w = driver_->WidgetFor(c);
        // If the grid's widget is not itself a table view, the one inside it is asked instead; if
        // none is found, the grid's own widget is kept.
        if (dynamic_cast<TDBGrid*>(c) && !qobject_cast<QTableView*>(w))
            if (auto* table = w->findChild<QTableView*>())
                w = table;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // The marker keeps a missing interface apart from a truly empty name, which
        // NamesFollowTheModel expects for edtObs.
        return a ? a->text(QAccessible::Name).toStdString() : "(no interface)";
    }

    std::unique_ptr<testing::TQtMainWindow> window_;
    TQtDriver* driver_ = nullptr;
    TfrmNomes* form_ = nullptr;
};

TEST_F(AccessibleNames, EveryControlHasTheNameTheModelGivesIt) {
    struct Case {
        TControl* control;
        const char* name;
    };
    const Case cases[] = {
        {form_->medCdFilial, "Filial"},         {form_->btnFilial, "Pesquisar"},
        {form_->edtNmFilial, "Nome da filial"}, {form_->edtObs, "Observação"},
        {form_->btnConfirma, "Confirmar"},      {form_->dbgMaoObra, "Turno, Quantidade"},
        {form_->lblFilial, "Filial"},
    };
    // A mismatch does not stop the loop, and the control's name in the message tells which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(Name(c.control), c.name) << c.control->Name();
    // Buttons that show a symbol are read by what they do, in Portuguese.
    std::vector<std::string> buttons;
    // findChildren also returns hidden buttons. The navigator comes first, so its ten names
    // precede the page control's two scroll buttons.
    for (QWidget* w : {driver_->WidgetFor(form_->dbnPadrao), driver_->WidgetFor(form_->pgcPadrao)})
        for (auto* b : w->findChildren<QAbstractButton*>())
            buttons.push_back(
                QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name).toStdString());
    // The whole list is compared, so an added, missing or reordered button fails the test.
    EXPECT_EQ(buttons,
              (std::vector<std::string>{"Primeiro", "Anterior", "Próximo", "Último", "Incluir",
                                        "Excluir", "Alterar", "Gravar", "Cancelar", "Atualizar",
                                        "Rolar para a esquerda", "Rolar para a direita"}));
    // Each label is its edit's buddy, as Qt relates a label to what it names.
    EXPECT_EQ(qobject_cast<QLabel*>(driver_->WidgetFor(form_->lblFilial))->buddy(),
              driver_->WidgetFor(form_->medCdFilial));
    EXPECT_EQ(qobject_cast<QLabel*>(driver_->WidgetFor(form_->lblObs))->buddy(),
              driver_->WidgetFor(form_->edtObs));
}

// The form is already shown when its model changes, so this covers names being renewed, not just
// set when the widgets are made.
TEST_F(AccessibleNames, NamesFollowTheModel) {
    Application->Dispatch([this] {
        form_->lblFilial->SetCaption("Loja");
        form_->btnFilial->SetHint("Pesquisar filiais");
        // Only column 0 gets its own title; column 1 keeps its field's label, giving "Turno de
        // trabalho, Quantidade".
        form_->dbgMaoObra->Columns(0)->SetTitle("Turno de trabalho");
        form_->btnConfirma->SetCaption("&Gravar");
        form_->lblObs->SetFocusControl(nullptr);  // now nobody's: no label at the edit's height
    });
    QApplication::processEvents();
    EXPECT_EQ(Name(form_->btnConfirma), "Gravar");
    // The edit itself was not touched: its new name comes through the caption of the label beside
    // it.
    EXPECT_EQ(Name(form_->medCdFilial), "Loja");
    EXPECT_EQ(Name(form_->btnFilial), "Pesquisar filiais");
    EXPECT_EQ(Name(form_->dbgMaoObra), "Turno de trabalho, Quantidade");
    EXPECT_EQ(Name(form_->edtObs), "");
    // Dropping the link must clear the buddy as well as the name.
    EXPECT_EQ(qobject_cast<QLabel*>(driver_->WidgetFor(form_->lblObs))->buddy(), nullptr);
}

}  // namespace
}  // namespace orcev
