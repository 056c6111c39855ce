#include "Cli_zqt10301/frmfiltromanuorca.h"

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "forms/application.h"
#include "rtl/editmask.h"
#include "rtl/utf8.h"

namespace orcev::Cli_zqt10301 {

namespace {

TGroupBox* NewGroup(TForm* form, TWinControl* parent, const char* name, const char* caption,
                    int left, int top, int width, int height) {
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

TRadioButton* NewRadio(TForm* form, TWinControl* parent, const char* name, const char* caption,
                       int top, int tabOrder, bool checked) {
    auto* r = NewControl<TRadioButton>(form, parent, name);
    r->SetCaption(caption);
    r->SetBounds(6, top, 60, 17);
    r->SetTabStop(true);
    r->SetTabOrder(tabOrder);
    r->SetChecked(checked);
    r->SetFontBold(true);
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

    grbNrOrcamento =
        NewGroup(this, grbFiltroPadrao, "grbNrOrcamento", "Nr. Orçamento", 3, 7, 170, 79);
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

    grbTpEvento =
        NewGroup(this, grbFiltroPadrao, "grbTpEvento", "Tipo de Evento", 224, 86, 104, 69);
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
    qryCliente.SQL = {"SELECT", "   CDCLIENTE,    NRINSJURCLIE, NMFANTCLIE,",
                      "   NMRAZSOCCLIE, IDTPIJURCLIE", "FROM CLIENTE", "ORDER BY NMFANTCLIE"};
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
        "NRINI>NRFIN|Número do orçamento inicial deve ser menor ou igual ao número do orçamento "
        "final.",
        "DTINI_N_INF|Data do evento inicial deve ser informada.",
        "DTFIN_N_INF|Data do evento final deve ser informada.",
        "DTINI>DTFIN|Data inicial deve ser menor ou igual à data final.",
        "LVendedor|Vendedor deve ser informado.",
        "LCliente|Cliente deve ser informado.",
        "LProduto|Tipo de evento deve ser informado.",
        // The event-type search shows its busy text under this key, as the
        // maintenance window does.
        "Verif_Server|Verificando registros no servidor.",
        "OPC_DANIFICADA|As opções salvas estão danificadas; nenhuma lista foi restaurada.",
    });

    // Bindings. The base dialog binds creation, close and its four commands
    // to the virtual handlers overridden here; the activation has no handler.
    medDeOrcamento->OnChange = [this](TObject* s) { medDeOrcamentoChange(s); };
    medDeOrcamento->OnExit = [this](TObject* s) { medDeOrcamentoExit(s); };
    medAteOrcamento->OnExit = [this](TObject* s) { medAteOrcamentoExit(s); };
    depDeEvento->OnExit = [this](TObject* s) { depDeEventoExit(s); };
    depAteEvento->OnExit = [this](TObject* s) { depAteEventoExit(s); };
    rbtTVendedor->OnClick = rbtLVendedor->OnClick = [this](TObject* s) { rbtTVendedorClick(s); };
    rbtLVendedor->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) {
        rbtLVendedorKeyDown(s, k, sh);
    };
    sbtVendedor->OnClick = [this](TObject* s) { sbtVendedorClick(s); };
    rbtTCliente->OnClick = rbtLCliente->OnClick = [this](TObject* s) { rbtTClienteClick(s); };
    rbtLCliente->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) {
        rbtLClienteKeyDown(s, k, sh);
    };
    sbtCliente->OnClick = [this](TObject* s) { sbtClienteClick(s); };
    rbtTProduto->OnClick = rbtLProduto->OnClick = [this](TObject* s) { rbtTProdutoClick(s); };
    rbtLProduto->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) {
        rbtLProdutoKeyDown(s, k, sh);
    };
    BtnTpEvento->OnClick = [this](TObject* s) { BtnTpEventoClick(s); };
}

TfrmFiltroManuOrca::~TfrmFiltroManuOrca() {
    BeginDestroy();
    if (frmFiltroManuOrca == this)
        frmFiltroManuOrca = nullptr;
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
    // Confirmar takes no focus, so a number field being typed in is never
    // left and its adjustment would not run: the range would go out as
    // typed ("1003" sorts after "0000001004"), or the first number without
    // its copy in the last. The field's own exit step runs first, as leaving
    // it would; the focus stays where it is.
    if (ActiveControl() == medDeOrcamento)
        medDeOrcamentoExit(medDeOrcamento);
    else if (ActiveControl() == medAteOrcamento)
        medAteOrcamentoExit(medAteOrcamento);
    // A refused check ends the confirmation here; Filtro keeps the filter
    // in force.
    Vd_OrcaEven();
    Vd_DtEvento();
    Vd_Lista();

    Filtro.NrOrcamento.stDe = medDeOrcamento->Text();
    Filtro.NrOrcamento.stAte = medAteOrcamento->Text();
    Filtro.DtEvento.dtDe = depDeEvento->GetDate();
    Filtro.DtEvento.dtAte = depAteEvento->GetDate();
    Filtro.Vendedor.boTodos = rbtTVendedor->Checked();
    Filtro.Vendedor.stLista = stVendedor;
    Filtro.Cliente.boTodos = rbtTCliente->Checked();
    Filtro.Cliente.stLista = stCliente;
    Filtro.TipoEvento.boTodos = rbtTProduto->Checked();
    Filtro.TipoEvento.stLista = stTipoEvento;

    if (EmptyString(medDeOrcamento->Text()))
        stNrOrcamento = "T";
    if (EmptyString(depDeEvento->Text()))
        stTDtEvento = "T";
    // A group on "Lista" restricts by its list, and the list check has just
    // passed. Its search empties the mark, but a list restored from saved
    // options comes without a search, and the mark would still say "all"
    // and the server would drop the restriction; so the radio settles the
    // mark either way.
    stTVendedor = rbtTVendedor->Checked() ? "T" : "";
    stTCliente = rbtTCliente->Checked() ? "T" : "";
    stTTipoEvento = rbtTProduto->Checked() ? "T" : "";

    Filtro.Todos.NrOrcamento = stNrOrcamento;
    Filtro.Todos.DtEvento = stTDtEvento;
    Filtro.Todos.Vendedor = stTVendedor;
    Filtro.Todos.Cliente = stTCliente;
    Filtro.Todos.TipoEvento = stTTipoEvento;

    // The result is set now and the dialog leaves the screen once this
    // handler returns; the list reloads while it still shows. A failing
    // reload is the maintenance window's to report: the filter is written
    // and the dialog closes as confirmed all the same.
    TfrmFiltroPadrao::sbtConfirmaClick(Sender);
    using Cli_zqt10300::frmManutencaoObra;
    frmManutencaoObra->sbtVerificarClick(frmManutencaoObra->sbtVerificar);
}

void TfrmFiltroManuOrca::sbtCancelClick(TObject* Sender) {
    TfrmFiltroPadrao::sbtCancelClick(Sender);
    SetModalResult(mrCancel);
}

// Only the three lists are kept; an empty list leaves no line.
void TfrmFiltroManuOrca::btfSaveOpcClick(TObject* Sender) {
    Opcoes.SetValue("stCliente", stCliente);
    Opcoes.SetValue("stTipoEvento", stTipoEvento);
    Opcoes.SetValue("stVendedor", stVendedor);
    TfrmFiltroPadrao::btfSaveOpcClick(Sender);
}

// Restores the lists only: radios, marks and fields stay as they are.
// A file that cannot be read is the base step's to report, and changes
// nothing. A list in the file that the list search could not have written
// (a line cut short, edited by hand, saved in another encoding) is refused here, with the list
// named, and all three lists and the option list stay as they were: taken as it stands, it would be
// confirmed into the filter and refused only by the server, in its own terms, with the lists on
// screen no longer those of the budgets listed.
void TfrmFiltroManuOrca::btfLoadOpcClick(TObject* Sender) {
    const TOptionList before = Opcoes;
    TfrmFiltroPadrao::btfLoadOpcClick(Sender);
    for (const auto& [name, titleKey] : {std::pair{"stCliente", "CLIENTE"},
                                         {"stTipoEvento", "TPEVENTO"},
                                         {"stVendedor", "VENDEDOR"}}) {
        // Codes come from the database as UTF-8; a file saved in another
        // encoding could not be sent as it stands.
        if (const std::string list = Opcoes.Value(name); IsKeyList(list) && Utf8IsValid(list))
            continue;
        Opcoes = before;
        MensErro(msgPadrao->Msg("OPC_DANIFICADA") + "\nLista de " + msgPadrao->Msg(titleKey) +
                     " em " + OptionFilePath(ScreenCode()) + ".",
                 true);
    }
    stCliente = Opcoes.Value("stCliente");
    stTipoEvento = Opcoes.Value("stTipoEvento");
    stVendedor = Opcoes.Value("stVendedor");
}

// ---- Criteria ------------------------------------------------------------------

// Runs for every change of the first number, typed or set by code.
void TfrmFiltroManuOrca::medDeOrcamentoChange(TObject*) {
    medAteOrcamento->SetText("");
}

// The adjustment itself is a change, so an adjusted first number has just
// emptied the last one and is copied into it.
void TfrmFiltroManuOrca::medDeOrcamentoExit(TObject*) {
    medDeOrcamento->SetText(Ajusta(medDeOrcamento->Text(), 10));
    if (EmptyString(medAteOrcamento->Text()))
        medAteOrcamento->SetText(medDeOrcamento->Text());
}

void TfrmFiltroManuOrca::medAteOrcamentoExit(TObject*) {
    medAteOrcamento->SetText(Ajusta(medAteOrcamento->Text(), 10));
}

void TfrmFiltroManuOrca::depDeEventoExit(TObject*) {
    depDeEvento->CheckValidDate();
}
void TfrmFiltroManuOrca::depAteEventoExit(TObject*) {
    depAteEvento->CheckValidDate();
}

// One handler serves both radios of a group: the search is open exactly
// while "Lista" is chosen.
void TfrmFiltroManuOrca::rbtTVendedorClick(TObject*) {
    sbtVendedor->SetEnabled(rbtLVendedor->Checked());
}
void TfrmFiltroManuOrca::rbtTClienteClick(TObject*) {
    sbtCliente->SetEnabled(rbtLCliente->Checked());
}
void TfrmFiltroManuOrca::rbtTProdutoClick(TObject*) {
    BtnTpEvento->SetEnabled(rbtLProduto->Checked());
}

// F9 on a "Lista" radio, whatever shift keys are held, runs its group's
// search; every other key goes on as it came.
void TfrmFiltroManuOrca::rbtLVendedorKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_F9)
        sbtVendedorClick(sbtVendedor);
}
void TfrmFiltroManuOrca::rbtLClienteKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_F9)
        sbtClienteClick(sbtCliente);
}
void TfrmFiltroManuOrca::rbtLProdutoKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_F9)
        BtnTpEvento->Click();
}

// The seller and customer searches: one procedure over the group's values.
// The query is opened once per dialog and never closed, so a second search
// lists the rows of the first.
void TfrmFiltroManuOrca::PesquisaCadastro(std::string& allMark, TADOIBQuery& query,
                                          const char* noRowsKey, TRadioButton* lista,
                                          TDataSource& source, const char* keyField,
                                          const char* titleKey, std::string& list) {
    allMark.clear();
    query.Open();
    if (query.IsEmpty()) {
        try {
            MensErro(msgPadrao->Msg(noRowsKey), true);
        } catch (...) {
            if (lista->CanFocus())
                lista->SetFocus();
            throw;
        }
    }
    PesquisaLista(&source, keyField, msgPadrao->Msg(titleKey), false, list);
}

void TfrmFiltroManuOrca::sbtVendedorClick(TObject*) {
    PesquisaCadastro(stTVendedor, qryVendedor, "VEND_N_CAD", rbtLVendedor, dtsVendedor,
                     "CDVENDEDOR", "VENDEDOR", stVendedor);
}

void TfrmFiltroManuOrca::sbtClienteClick(TObject*) {
    PesquisaCadastro(stTCliente, qryCliente, "CLIE_N_CAD", rbtLCliente, dtsCliente, "CDCLIENTE",
                     "CLIENTE", stCliente);
}

// Asks the server for the event types at every search. A failed call keeps
// the list and the types of before; the mark is already empty.
void TfrmFiltroManuOrca::BtnTpEventoClick(TObject*) {
    stTTipoEvento.clear();
    ActiveShowAvi(nullptr, 6, msgPadrao->Msg("Verif_Server"));
    try {
        Variant result =
            Cli_zqt10300::frmManutencaoObra->netManuObra->AppServer().Call("getTpEvento", {});
        cdsTpEvento.SetData(CheckResultServ(result, true, 0));
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    DeactiveShowAvi();
    PesquisaLista(&dstTpEvento, "CDTIPOEVENTO", msgPadrao->Msg("TPEVENTO"), false, stTipoEvento);
}

// The customer's registration number through the mask of its person type
// (CPF or CNPJ), read from the same row as the number, for display and for
// editing alike.
void TfrmFiltroManuOrca::qryClienteNRINSJURCLIEGetText(TField* Sender, std::string& Text, bool) {
    const std::string kind = Sender->DataSet()->FieldByName("IDTPIJURCLIE")->AsString();
    Text = FormatMaskText(PictPess(kind), Sender->AsString());
}

// The numbers are codes: compared as text, byte by byte without sign (as
// std::string compares), a text that begins the other being the smaller.
void TfrmFiltroManuOrca::Vd_OrcaEven() {
    const std::string& de = medDeOrcamento->Text();
    const std::string& ate = medAteOrcamento->Text();
    const bool noDe = EmptyString(de), noAte = EmptyString(ate);
    if (noDe && !noAte)
        Refuse(medDeOrcamento, "NRINI");
    if (!noDe && noAte)
        Refuse(medAteOrcamento, "NRFIN");
    if (!noDe && !noAte && de.compare(ate) > 0)
        Refuse(medDeOrcamento, "NRINI>NRFIN");
}

void TfrmFiltroManuOrca::Vd_DtEvento() {
    depDeEvento->CheckValidDate();
    depAteEvento->CheckValidDate();
    const bool noDe = EmptyString(depDeEvento->Text()), noAte = EmptyString(depAteEvento->Text());
    if (noDe && !noAte)
        Refuse(depDeEvento, "DTINI_N_INF");
    if (!noDe && noAte)
        Refuse(depAteEvento, "DTFIN_N_INF");
    if (!noDe && !noAte && depAteEvento->GetDate().Val < depDeEvento->GetDate().Val)
        Refuse(depDeEvento, "DTINI>DTFIN");
}

// Emptying the lists of the groups on "Todos" and the number range's mark
// stays done when a list check then fails.
void TfrmFiltroManuOrca::Vd_Lista() {
    if (rbtTVendedor->Checked())
        stVendedor.clear();
    if (rbtTCliente->Checked())
        stCliente.clear();
    if (rbtTProduto->Checked())
        stTipoEvento.clear();
    if (!EmptyString(medDeOrcamento->Text()))
        stNrOrcamento.clear();

    const struct {
        TRadioButton* lista;
        const std::string& list;
        const char* key;
    } groups[] = {
        {rbtLVendedor, stVendedor, "LVendedor"},
        {rbtLCliente, stCliente, "LCliente"},
        {rbtLProduto, stTipoEvento, "LProduto"},
    };
    for (const auto& g : groups) {
        if (!g.lista->Checked() || !EmptyString(g.list))
            continue;
        try {
            MensErro(msgPadrao->Msg(g.key), true);
        } catch (...) {
            if (g.lista->CanFocus())
                g.lista->SetFocus();
            throw;
        }
    }
}

// A failed check: the control at fault takes the focus, then the message
// shows and the action is abandoned.
void TfrmFiltroManuOrca::Refuse(TWinControl* control, const char* key) {
    if (control->CanFocus())
        control->SetFocus();
    MensErro(msgPadrao->Msg(key), true);
}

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
