#include "Cli_zqt10301/frmfiltromanuorca.h"

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "forms/application.h"

namespace orcev::Cli_zqt10301 {

namespace {

TGroupBox* NewGroup(TForm* form, TWinControl* parent, const char* name, const char* caption, int left, int top,
                    int width, int height) {
    auto* g = NewControl<TGroupBox>(form, parent, name);
    g->SetCaption(caption);
    g->SetBounds(left, top, width, height);
    g->SetFontBold(true);
    return g;
}

TLabel* NewLabel(TForm* form, TWinControl* parent, const char* name, const char* caption, int top) {
    auto* l = NewControl<TLabel>(form, parent, name);
    l->SetCaption(caption);
    l->SetBounds(6, top, 12, 13);
    l->SetFontBold(false);
    return l;
}

template <class TEditKind>
TEditKind* NewField(TForm* form, TWinControl* parent, const char* name, int top, int tabOrder) {
    auto* e = NewControl<TEditKind>(form, parent, name);
    e->SetBounds(45, top, 100, 21);
    e->SetTabStop(true);
    e->SetTabOrder(tabOrder);
    e->SetFontBold(false);
    return e;
}

TRadioButton* NewRadio(TForm* form, TWinControl* parent, const char* name, const char* caption, int top,
                       int tabOrder, bool checked) {
    auto* r = NewControl<TRadioButton>(form, parent, name);
    r->SetCaption(caption);
    r->SetBounds(6, top, 60, 17);
    r->SetTabStop(true);
    r->SetTabOrder(tabOrder);
    r->SetChecked(checked);
    return r;
}

template <class TButtonKind>
TButtonKind* NewSearchButton(TForm* form, TWinControl* parent, const char* name, bool showHint) {
    auto* b = NewControl<TButtonKind>(form, parent, name);
    b->SetBounds(71, 37, 21, 21);
    b->SetHint("Pesquisar");
    b->SetShowHint(showHint);
    b->SetGlyph("search");
    b->SetEnabled(false);
    return b;
}

}  // namespace

TfrmFiltroManuOrca::TfrmFiltroManuOrca(TComponent* owner) : TfrmFiltroPadrao(owner) {
    SetName("frmFiltroManuOrca");
    SetCaption("Filtro de Manutenção do Orçamento");
    lblCodTela->SetCaption("ZQT10301");

    grbNrOrcamento = NewGroup(this, grbFiltroPadrao, "grbNrOrcamento", "Nr. Orçamento", 3, 7, 170, 79);
    grbNrOrcamento->SetTabOrder(0);
    lblDeOrcamento = NewLabel(this, grbNrOrcamento, "lblDeOrcamento", "de", 26);
    lblAteOrcamento = NewLabel(this, grbNrOrcamento, "lblAteOrcamento", "até", 51);
    medDeOrcamento = NewField<TMaskEdit>(this, grbNrOrcamento, "medDeOrcamento", 23, 0);
    medAteOrcamento = NewField<TMaskEdit>(this, grbNrOrcamento, "medAteOrcamento", 48, 1);
    for (TMaskEdit* e : {medDeOrcamento, medAteOrcamento}) {
        e->SetMaxLength(10);
        e->SetCharCase(TEditCharCase::ecUpperCase);
    }

    grbdtEvento = NewGroup(this, grbFiltroPadrao, "grbdtEvento", "Data do Evento", 174, 7, 154, 79);
    grbdtEvento->SetTabOrder(1);
    lblDeEvento = NewLabel(this, grbdtEvento, "lblDeEvento", "de", 26);
    lblAteEvento = NewLabel(this, grbdtEvento, "lblAteEvento", "até", 51);
    depDeEvento = NewField<TDateEditPlus>(this, grbdtEvento, "depDeEvento", 23, 0);
    depAteEvento = NewField<TDateEditPlus>(this, grbdtEvento, "depAteEvento", 48, 1);
    for (TDateEditPlus* d : {depDeEvento, depAteEvento}) {
        d->SetWeekDayNames({"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"});
        d->SetValidDateColor(clBlue);
        d->TimeSaving = false;
    }

    grbVendedor = NewGroup(this, grbFiltroPadrao, "grbVendedor", "Vendedor", 3, 86, 109, 69);
    grbVendedor->SetTabOrder(2);
    rbtTVendedor = NewRadio(this, grbVendedor, "rbtTVendedor", "Todos", 18, 0, true);
    rbtLVendedor = NewRadio(this, grbVendedor, "rbtLVendedor", "Lista", 40, 1, false);
    sbtVendedor = NewSearchButton<TButtonFlat>(this, grbVendedor, "sbtVendedor", true);

    grbCliente = NewGroup(this, grbFiltroPadrao, "grbCliente", "Cliente", 113, 86, 109, 69);
    grbCliente->SetTabOrder(3);
    rbtTCliente = NewRadio(this, grbCliente, "rbtTCliente", "Todos", 18, 0, true);
    rbtLCliente = NewRadio(this, grbCliente, "rbtLCliente", "Lista", 40, 1, false);
    sbtCliente = NewSearchButton<TButtonFlat>(this, grbCliente, "sbtCliente", true);

    grbTpEvento = NewGroup(this, grbFiltroPadrao, "grbTpEvento", "Tipo de Evento", 224, 86, 104, 69);
    grbTpEvento->SetTabOrder(4);
    rbtTProduto = NewRadio(this, grbTpEvento, "rbtTProduto", "Todos", 18, 0, true);
    rbtLProduto = NewRadio(this, grbTpEvento, "rbtLProduto", "Lista", 40, 1, false);
    BtnTpEvento = NewSearchButton<TBtnPesquisa>(this, grbTpEvento, "BtnTpEvento", false);

    // Look-ups.
    qryVendedor.Name = "qryVendedor";
    qryVendedor.SQL = {"SELECT", "   CDVENDEDOR, NMFANVEN", "FROM VENDEDOR", "ORDER BY CDVENDEDOR"};
    qryVendedor.ReadOnly = true;
    qryVendedor.AddField<TStringField>("CDVENDEDOR", 4)->SetDisplayLabel("Código");
    qryVendedor.AddField<TStringField>("NMFANVEN", 50)->SetDisplayLabel("Nome");
    dtsVendedor.SetDataSet(&qryVendedor);

    qryCliente.Name = "qryCliente";
    qryCliente.SQL = {"SELECT", "   CDCLIENTE,    NRINSJURCLIE, NMFANTCLIE,", "   NMRAZSOCCLIE, IDTPIJURCLIE",
                      "FROM CLIENTE", "ORDER BY NMFANTCLIE"};
    qryCliente.ReadOnly = true;
    qryCliente.AddField<TStringField>("CDCLIENTE", 21)->SetVisible(false);
    TStringField* nrInsJur = qryCliente.AddField<TStringField>("NRINSJURCLIE", 20);
    nrInsJur->SetDisplayLabel("Inscrição");
    nrInsJur->OnGetText = [this](TField* f, std::string& text, bool display) {
        qryClienteNRINSJURCLIEGetText(f, text, display);
    };
    qryCliente.AddField<TStringField>("NMFANTCLIE", 50)->SetDisplayLabel("Nome Fantasia");
    qryCliente.AddField<TStringField>("NMRAZSOCCLIE", 50)->SetDisplayLabel("Razão Social");
    qryCliente.AddField<TStringField>("IDTPIJURCLIE", 1)->SetVisible(false);
    dtsCliente.SetDataSet(&qryCliente);

    cdsTpEvento.Name = "cdsTpEvento";
    cdsTpEvento.AddField<TFixedCharField>("IDMARCADO", 1);
    cdsTpEvento.AddField<TStringField>("CDTIPOEVENTO", 3)->SetDisplayLabel("Código");
    cdsTpEvento.AddField<TStringField>("NMTIPOEVENTO", 30)->SetDisplayLabel("Nome");
    dstTpEvento.SetDataSet(&cdsTpEvento);

    msgPadrao->SetLines({
        "VEND_N_CAD|Não há vendedor cadastrado.",
        "VENDEDOR|Vendedor",
        "CLIE_N_CAD|Não há cliente cadastrado.",
        "CLIENTE|Cliente",
        "TPEVENTO|Tipo de Evento",
        "NRINI|Número do orçamento inicial deve ser informado.",
        "NRFIN|Número do orçamento final deve ser informado.",
        "NRINI>NRFIN|Número do orçamento inicial deve ser menor ou igual ao número do orçamento final.",
        "DTINI_N_INF|Data do evento inicial deve ser informada.",
        "DTFIN_N_INF|Data do evento final deve ser informada.",
        "DTINI>DTFIN|Data inicial deve ser menor ou igual à data final.",
        "LVendedor|Vendedor deve ser informado.",
        "LCliente|Cliente deve ser informado.",
        "LProduto|Tipo de evento deve ser informado.",
        // The event-type search shows its busy text under this key, as the
        // maintenance window does.
        "Verif_Server|Verificando registros no servidor.",
    });

    // Bindings. The base dialog binds creation, close and its four commands
    // to the virtual handlers overridden here; the activation has no handler.
    medDeOrcamento->OnChange = [this](TObject* s) { medDeOrcamentoChange(s); };
    medDeOrcamento->OnExit = [this](TObject* s) { medDeOrcamentoExit(s); };
    medAteOrcamento->OnExit = [this](TObject* s) { medAteOrcamentoExit(s); };
    depDeEvento->OnExit = [this](TObject* s) { depDeEventoExit(s); };
    depAteEvento->OnExit = [this](TObject* s) { depAteEventoExit(s); };
    rbtTVendedor->OnClick = rbtLVendedor->OnClick = [this](TObject* s) { rbtTVendedorClick(s); };
    rbtLVendedor->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { rbtLVendedorKeyDown(s, k, sh); };
    sbtVendedor->OnClick = [this](TObject* s) { sbtVendedorClick(s); };
    rbtTCliente->OnClick = rbtLCliente->OnClick = [this](TObject* s) { rbtTClienteClick(s); };
    rbtLCliente->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { rbtLClienteKeyDown(s, k, sh); };
    sbtCliente->OnClick = [this](TObject* s) { sbtClienteClick(s); };
    rbtTProduto->OnClick = rbtLProduto->OnClick = [this](TObject* s) { rbtTProdutoClick(s); };
    rbtLProduto->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { rbtLProdutoKeyDown(s, k, sh); };
    BtnTpEvento->OnClick = [this](TObject* s) { BtnTpEventoClick(s); };
}

TfrmFiltroManuOrca::~TfrmFiltroManuOrca() {
    BeginDestroy();
    if (frmFiltroManuOrca == this) frmFiltroManuOrca = nullptr;
}

// ---- Life ----------------------------------------------------------------------

void TfrmFiltroManuOrca::FormCreate(TObject* Sender) {
    TfrmFiltroPadrao::FormCreate(Sender);
    medDeOrcamento->SetText("");
    medAteOrcamento->SetText("");
    depDeEvento->SetText("");
    depAteEvento->SetText("");
    stVendedor.clear();
    stCliente.clear();
    stTipoEvento.clear();
    stTDtEvento.clear();
    stNrOrcamento = "T";
    stTTipoEvento = "T";
    stTCliente = "T";
    stTVendedor = "T";
}

void TfrmFiltroManuOrca::FormClose(TObject* Sender, TCloseAction& Action) {
    TfrmFiltroPadrao::FormClose(Sender, Action);
    boIdCriado = false;
    Release();
}

void TfrmFiltroManuOrca::sbtConfirmaClick(TObject* Sender) {
    TfrmFiltroPadrao::sbtConfirmaClick(Sender);
}

void TfrmFiltroManuOrca::sbtCancelClick(TObject* Sender) {
    TfrmFiltroPadrao::sbtCancelClick(Sender);
    SetModalResult(mrCancel);
}

void TfrmFiltroManuOrca::btfSaveOpcClick(TObject* Sender) { TfrmFiltroPadrao::btfSaveOpcClick(Sender); }

void TfrmFiltroManuOrca::btfLoadOpcClick(TObject* Sender) { TfrmFiltroPadrao::btfLoadOpcClick(Sender); }

// ---- Criteria ------------------------------------------------------------------

void TfrmFiltroManuOrca::medDeOrcamentoChange(TObject*) {}
void TfrmFiltroManuOrca::medDeOrcamentoExit(TObject*) {}
void TfrmFiltroManuOrca::medAteOrcamentoExit(TObject*) {}
void TfrmFiltroManuOrca::depDeEventoExit(TObject*) {}
void TfrmFiltroManuOrca::depAteEventoExit(TObject*) {}
void TfrmFiltroManuOrca::rbtTVendedorClick(TObject*) {}
void TfrmFiltroManuOrca::rbtLVendedorKeyDown(TObject*, uint16_t&, TShiftState) {}
void TfrmFiltroManuOrca::sbtVendedorClick(TObject*) {}
void TfrmFiltroManuOrca::rbtTClienteClick(TObject*) {}
void TfrmFiltroManuOrca::rbtLClienteKeyDown(TObject*, uint16_t&, TShiftState) {}
void TfrmFiltroManuOrca::sbtClienteClick(TObject*) {}
void TfrmFiltroManuOrca::rbtTProdutoClick(TObject*) {}
void TfrmFiltroManuOrca::rbtLProdutoKeyDown(TObject*, uint16_t&, TShiftState) {}
void TfrmFiltroManuOrca::BtnTpEventoClick(TObject*) {}
void TfrmFiltroManuOrca::qryClienteNRINSJURCLIEGetText(TField*, std::string&, bool) {}
void TfrmFiltroManuOrca::Vd_OrcaEven() {}
void TfrmFiltroManuOrca::Vd_DtEvento() {}
void TfrmFiltroManuOrca::Vd_Lista() {}

// ---- Entry ---------------------------------------------------------------------

void CriaFiltroEnco() {
    Screen->SetCursor(TCursor::crHourGlass);
    if (!boIdCriado) {
        frmFiltroManuOrca = Application->CreateForm<TfrmFiltroManuOrca>(nullptr);
        boIdCriado = true;
    }
    frmFiltroManuOrca->ShowModal();
    Screen->SetCursor(TCursor::crDefault);
}

}  // namespace orcev::Cli_zqt10301
