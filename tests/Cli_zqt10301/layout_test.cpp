// The filter dialog's make-up compared as data: every control with its
// parent, place, caption, tab order and settings; the data sets' fields; the
// message table line by line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/packet.h"
#include "support/module/module_test.h"

namespace orcev {
namespace {

using Cli_zqt10301::TfrmFiltroManuOrca;

// Each test gets a fresh dialog that is created but not shown, so the values compared are those
// the form has right after its construction. The null owner leaves the pointer with the fixture,
// which deletes it in TearDown.
class DialogLayout : public testing::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        d = Application->CreateForm<TfrmFiltroManuOrca>(nullptr);
    }
    void TearDown() override {
        // The dialog goes before the base class tears down, so it is destroyed while what
        // ModuleTest set up is still in place. The pointer starts null, which makes this harmless
        // when SetUp ended early.
        delete d;
        ModuleTest::TearDown();
    }
    TfrmFiltroManuOrca* d = nullptr;
};

// "tab N" for a control that the Tab key reaches, "order N" for a container
// that only orders its children, "-" for a control outside the tab order.
std::string Tab(const TControl* c) {
    // Tab stop and tab order exist only on windowed controls, so the cast decides between "-" and
    // a number. In the table below, labels and speed buttons come out as "-", the edit
    // medAteOrcamento as "tab 1" and the group box grbVendedor as "order 2".
    auto* w = dynamic_cast<const TWinControl*>(c);
    if (!w)
        return "-";
    return (w->TabStop() ? "tab " : "order ") + std::to_string(w->TabOrder());
}

// What else a control sets: bold, disabled, checked, a hint, its limits.
std::string Settings(const TControl* c) {
    // The parts are joined in the fixed order of the checks below and compared as one text, so an
    // expected row must list them in the same order, for instance "disabled hint 'Pesquisar' shown
    // glyph". Moving a check changes the expected text of each control that has several parts.
    std::string s;
    // A blank goes in only between parts, so a control with nothing to report yields the empty
    // text that its row expects.
    auto add = [&](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
    if (c->Font().Bold)
        add("bold");
    if (!c->Enabled())
        add("disabled");
    if (auto* r = dynamic_cast<const TRadioButton*>(c); r && r->Checked())
        add("checked");
    if (!c->Hint().empty())
        add("hint '" + c->Hint() + "'" + (c->ShowHint() ? " shown" : " off"));
    if (auto* b = dynamic_cast<const TSpeedButton*>(c); b && !b->Glyph().empty())
        add("glyph");
    if (auto* e = dynamic_cast<const TCustomEdit*>(c)) {
        // A limit of zero adds nothing. The two budget number edits have one, and with the case
        // check that follows they read "max 10 upper".
        if (e->MaxLength())
            add("max " + std::to_string(e->MaxLength()));
        if (e->CharCase() == TEditCharCase::ecUpperCase)
            add("upper");
    }
    // A date field passes the cast to TMaskEdit too, and the last condition leaves its mask out.
    // That is why depDeEvento and depAteEvento expect no settings at all.
    if (auto* m = dynamic_cast<const TMaskEdit*>(c);
        m && !m->EditMask().empty() && !dynamic_cast<const TDateEditPlus*>(c))
        add("mask " + m->EditMask());
    return s;
}

TEST_F(DialogLayout, TheDialog) {
    EXPECT_EQ(d->Name(), "frmFiltroManuOrca");
    EXPECT_EQ(d->Caption(), "Filtro de Manutenção do Orçamento");
    EXPECT_EQ(d->ClientWidth(), 386);
    EXPECT_EQ(d->ClientHeight(), 158);
    // The screen code is checked on the label and through ScreenCode(), so changing one without
    // the other fails here.
    EXPECT_EQ(d->lblCodTela->Caption(), "ZQT10301");
    EXPECT_EQ(d->ScreenCode(), "ZQT10301");
    EXPECT_FALSE(d->OnActivate);
}

TEST_F(DialogLayout, ControlsAsATable) {
    struct TRow {
        const char* Name;
        const char* Parent;
        int Left, Top, Width, Height;
        const char* Caption;
        const char* Tab;
        const char* Settings;
    };
    // The loop looks up only the names listed here, so a control added to the dialog is covered
    // once it gets a row. The top-level numbers add up with the size checked above: 331 for
    // grbFiltroPadrao and 55 for panMenu make the client width of 386, both 158 high.
    const TRow rows[] = {
        {"grbFiltroPadrao", "frmFiltroManuOrca", 0, 0, 331, 158, "", "order 0", ""},
        {"panMenu", "frmFiltroManuOrca", 331, 0, 55, 158, "", "order 1", ""},
        {"grbNrOrcamento", "grbFiltroPadrao", 3, 7, 170, 79, "Nr. Orçamento", "order 0", "bold"},
        {"lblDeOrcamento", "grbNrOrcamento", 6, 26, 12, 13, "de", "-", ""},
        {"lblAteOrcamento", "grbNrOrcamento", 6, 51, 12, 13, "até", "-", ""},
        {"medDeOrcamento", "grbNrOrcamento", 45, 23, 100, 21, "", "tab 0", "max 10 upper"},
        {"medAteOrcamento", "grbNrOrcamento", 45, 48, 100, 21, "", "tab 1", "max 10 upper"},
        {"grbdtEvento", "grbFiltroPadrao", 174, 7, 154, 79, "Data do Evento", "order 1", "bold"},
        {"lblDeEvento", "grbdtEvento", 6, 26, 12, 13, "de", "-", ""},
        {"lblAteEvento", "grbdtEvento", 6, 51, 12, 13, "até", "-", ""},
        {"depDeEvento", "grbdtEvento", 45, 23, 100, 21, "", "tab 0", ""},
        {"depAteEvento", "grbdtEvento", 45, 48, 100, 21, "", "tab 1", ""},
        {"grbVendedor", "grbFiltroPadrao", 3, 86, 109, 69, "Vendedor", "order 2", "bold"},
        {"rbtTVendedor", "grbVendedor", 6, 18, 60, 17, "Todos", "tab 0", "bold checked"},
        {"rbtLVendedor", "grbVendedor", 6, 40, 60, 17, "Lista", "tab 1", "bold"},
        {"sbtVendedor", "grbVendedor", 71, 37, 21, 21, "", "-",
         "disabled hint 'Pesquisar' shown glyph"},
        {"grbCliente", "grbFiltroPadrao", 113, 86, 109, 69, "Cliente", "order 3", "bold"},
        {"rbtTCliente", "grbCliente", 6, 18, 60, 17, "Todos", "tab 0", "bold checked"},
        {"rbtLCliente", "grbCliente", 6, 40, 60, 17, "Lista", "tab 1", "bold"},
        {"sbtCliente", "grbCliente", 71, 37, 21, 21, "", "-",
         "disabled hint 'Pesquisar' shown glyph"},
        {"grbTpEvento", "grbFiltroPadrao", 224, 86, 104, 69, "Tipo de Evento", "order 4", "bold"},
        {"rbtTProduto", "grbTpEvento", 6, 18, 60, 17, "Todos", "tab 0", "bold checked"},
        {"rbtLProduto", "grbTpEvento", 6, 40, 60, 17, "Lista", "tab 1", "bold"},
        {"BtnTpEvento", "grbTpEvento", 71, 37, 21, 21, "", "-",
         "disabled hint 'Pesquisar' off glyph"},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        // The result is null both for a name that is not found and for a component that is not a
        // control. ASSERT then ends the test, because the lines below dereference the pointer; the
        // same holds for the parent.
        auto* c = dynamic_cast<TControl*>(d->FindComponent(r.Name));
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->Parent(), nullptr);
        EXPECT_EQ(c->Parent()->Name(), r.Parent);
        EXPECT_EQ(c->Left(), r.Left);
        EXPECT_EQ(c->Top(), r.Top);
        EXPECT_EQ(c->Width(), r.Width);
        EXPECT_EQ(c->Height(), r.Height);
        // Edits are left out of the caption comparison, so the empty caption in their rows is only
        // a filler and proves nothing about them.
        if (!dynamic_cast<TCustomEdit*>(c)) {
            EXPECT_EQ(c->Caption(), r.Caption);
        }
        EXPECT_EQ(Tab(c), r.Tab);
        EXPECT_EQ(Settings(c), r.Settings);
    }
    // The search buttons are of the framework's two kinds.
    EXPECT_NE(dynamic_cast<TButtonFlat*>(d->sbtVendedor), nullptr);
    // The button is looked at through the flat button type, and the cast down must fail:
    // sbtCliente is of the plain kind. BtnTpEvento, on the next line, must pass the same cast.
    EXPECT_EQ(dynamic_cast<TBtnPesquisa*>(static_cast<TButtonFlat*>(d->sbtCliente)), nullptr);
    EXPECT_NE(dynamic_cast<TBtnPesquisa*>(d->BtnTpEvento), nullptr);
}

TEST_F(DialogLayout, DateFields) {
    for (TDateEditPlus* f : {d->depDeEvento, d->depAteEvento}) {
        SCOPED_TRACE(f->Name());
        // The order counts as well as the words: the list starts on Sunday.
        EXPECT_EQ(f->WeekDayNames(),
                  (std::vector<std::string>{"Domingo", "Segunda", "Terça", "Quarta", "Quinta",
                                            "Sexta", "Sábado"}));
        EXPECT_EQ(f->ValidDateColor(), clBlue);
        EXPECT_FALSE(f->TimeSaving);
        // The group box around these fields is bold, and the fields must not take that over.
        EXPECT_FALSE(f->Font().Bold);
    }
}

// Gives one line per field, in the order of the data set: name, type, size, quoted label, then the
// optional marks. A reordered field therefore fails as surely as a changed one. CDCLIENTE, with
// its own name as label, renders as "CDCLIENTE string 21 'CDCLIENTE' hidden".
std::string Render(TDataSet& ds) {
    std::string s;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Field(i);
        s += f->FieldName() + " " + FieldTypeWireName(f->DataType()) + " " +
             std::to_string(f->Size()) + " '" + f->DisplayLabel() + "'";
        if (!f->Visible())
            s += " hidden";
        if (f->OnGetText)
            s += " get-text";
        s += "\n";
    }
    return s;
}

TEST_F(DialogLayout, DataSets) {
    // Nothing is opened here: the fields and the SQL lines are compared as the form's creation
    // left them, without running a query.
    EXPECT_EQ(Render(d->qryVendedor),
              "CDVENDEDOR string 4 'Código'\n"
              "NMFANVEN string 50 'Nome'\n");
    EXPECT_EQ(d->qryVendedor.SQL,
              (std::vector<std::string>{"SELECT", "   CDVENDEDOR, NMFANVEN", "FROM VENDEDOR",
                                        "ORDER BY CDVENDEDOR"}));
    EXPECT_EQ(Render(d->qryCliente),
              "CDCLIENTE string 21 'CDCLIENTE' hidden\n"
              "NRINSJURCLIE string 20 'Inscrição' get-text\n"
              "NMFANTCLIE string 50 'Nome Fantasia'\n"
              "NMRAZSOCCLIE string 50 'Razão Social'\n"
              "IDTPIJURCLIE string 1 'IDTPIJURCLIE' hidden\n");
    EXPECT_EQ(d->qryCliente.SQL,
              (std::vector<std::string>{"SELECT", "   CDCLIENTE,    NRINSJURCLIE, NMFANTCLIE,",
                                        "   NMRAZSOCCLIE, IDTPIJURCLIE", "FROM CLIENTE",
                                        "ORDER BY NMFANTCLIE"}));
    EXPECT_TRUE(d->qryVendedor.ReadOnly);
    EXPECT_TRUE(d->qryCliente.ReadOnly);
    EXPECT_EQ(Render(d->cdsTpEvento),
              "IDMARCADO fixedchar 1 'IDMARCADO'\n"
              "CDTIPOEVENTO string 3 'Código'\n"
              "NMTIPOEVENTO string 30 'Nome'\n");
    // Addresses are compared, so each data source must point at this very dialog's data set and
    // not merely at one with equal fields.
    EXPECT_EQ(d->dtsVendedor.DataSet(), &d->qryVendedor);
    EXPECT_EQ(d->dtsCliente.DataSet(), &d->qryCliente);
    EXPECT_EQ(d->dstTpEvento.DataSet(), &d->cdsTpEvento);
}

TEST_F(DialogLayout, MessageTableLineByLine) {
    // Each entry is a key, a bar and the text shown. Where two literals follow each other without
    // a comma they form a single line, as for NRINI>NRFIN; a comma between them would make two
    // entries and the comparison would fail.
    EXPECT_EQ(d->msgPadrao->Lines(),
              (std::vector<std::string>{
                  "VEND_N_CAD|Não há vendedor cadastrado.",
                  "VENDEDOR|Vendedor",
                  "CLIE_N_CAD|Não há cliente cadastrado.",
                  "CLIENTE|Cliente",
                  "TPEVENTO|Tipo de Evento",
                  "NRINI|Número do orçamento inicial deve ser informado.",
                  "NRFIN|Número do orçamento final deve ser informado.",
                  "NRINI>NRFIN|Número do orçamento inicial deve ser menor ou igual ao "
                  "número do orçamento final.",
                  "DTINI_N_INF|Data do evento inicial deve ser informada.",
                  "DTFIN_N_INF|Data do evento final deve ser informada.",
                  "DTINI>DTFIN|Data inicial deve ser menor ou igual à data final.",
                  "LVendedor|Vendedor deve ser informado.",
                  "LCliente|Cliente deve ser informado.",
                  "LProduto|Tipo de evento deve ser informado.",
                  "Verif_Server|Verificando registros no servidor.",
                  "OPC_DANIFICADA|As opções salvas estão danificadas; nenhuma lista foi "
                  "restaurada.",
              }));
}

}  // namespace
}  // namespace orcev
