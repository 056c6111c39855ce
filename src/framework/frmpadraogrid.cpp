/*
 * Builds a maintenance window around one data source, with a toolbar, a matching menu, a grid and
 * a navigator. A button and its menu item share one virtual handler, and the data handlers fetch
 * the data set from dtsPadrao at each click and check its state before acting on it. State and
 * data changes come back from the data source to AtualizaBotoesPadrao, which switches the post and
 * view commands. Message texts pass through Texto, so a derived window can replace one by adding
 * its key to msgPadrao.
 */
#include "framework/frmpadraogrid.h"

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "forms/application.h"
#include "framework/search.h"

namespace orcev {

namespace {

// For components that take no parent control, unlike those made by NewControl; a tab sheet made
// here gets its place through SetPageControl.
template <class T>
T* MakeComponent(TComponent* owner, const char* name) {
    T* c = new T(owner);
    c->SetName(name);
    return c;
}

// A null data set counts as not editing, so callers can pass DataSet() without a check of their
// own.
bool Editing(TDataSet* ds) {
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

}  // namespace

TfrmPadraoGrid::TfrmPadraoGrid(TComponent* owner)
    : TForm(owner), dtsPadraoOwned_(std::make_unique<TDataSource>()) {
    SetName("frmPadraoGrid");
    SetFormStyle(TFormStyle::fsMDIChild);
    SetClientWidth(772);
    SetClientHeight(537);
    // A plain alias: dtsPadraoOwned_ keeps the ownership. It is set before the grid, the label and
    // the navigator are attached to it below.
    dtsPadrao = dtsPadraoOwned_.get();

    msgPadrao = MakeComponent<TMessages>(this, "msgPadrao");
    msgMensagensPadroes = MakeComponent<TMessages>(this, "msgMensagensPadroes");
    // The part before the bar is matched with case, so "Excl" must stay spelled as the handlers
    // ask for it; a key found nowhere would be shown in place of its text.
    msgMensagensPadroes->SetLines({
        "Excl|Confirma exclusão?",
        "CANC_OPER|Deseja cancelar a operação?",
        "SEM_RELATORIO|Não há relatório para esta tela.",
        "SEM_REGISTROS|Não há registros.",
        "TELA|Tela",
    });

    // Toolbar.
    panMenu = NewControl<TPanel>(this, this, "panMenu");
    panMenu->SetAlign(TAlign::alTop);
    panMenu->SetHeight(28);
    panMenu->SetBevelOuter(TBevelCut::bvNone);
    // The order of the rows sets both the toolbar and the menu order. The letters marked with &
    // are all different, which a new row should keep so that each still selects one item.
    struct Cmd {
        TButtonFlat** button;
        TMenuItem** item;
        const char* name;
        const char* itemName;
        const char* hint;
        const char* caption;
    } cmds[] = {
        {&sbtIncluir, &mnuIncluir, "sbtIncluir", "mnuIncluir", "Incluir", "&Incluir"},
        {&sbtAlterar, &mnuAlterar, "sbtAlterar", "mnuAlterar", "Alterar", "&Alterar"},
        {&sbtExcluir, &mnuExcluir, "sbtExcluir", "mnuExcluir", "Excluir", "&Excluir"},
        {&sbtLocalizar, &mnuLocalizar, "sbtLocalizar", "mnuLocalizar", "Localizar", "Locali&zar"},
        {&sbtVerificar, &mnuVerificar, "sbtVerificar", "mnuVerificar", "Atualizar", "A&tualizar"},
        {&sbtGravar, &mnuGravar, "sbtGravar", "mnuGravar", "Gravar", "&Gravar"},
        {&sbtConsultar, &mnuConsultar, "sbtConsultar", "mnuConsultar", "Consultar", "C&onsultar"},
        {&sbtCancelar, &mnuCancelar, "sbtCancelar", "mnuCancelar", "Cancelar", "&Cancelar"},
        {&sbtImprimir, &mnuImprimir, "sbtImprimir", "mnuImprimir", "Imprimir", "Im&primir"},
        {&sbtAjuda, &mnuAjuda, "sbtAjuda", "mnuAjuda", "Ajuda", "Aj&uda"},
        {&sbtFechar, &mnuFechar, "sbtFechar", "mnuFechar", "Fechar", "&Fechar"},
    };
    mnuMenu = MakeComponent<TMainMenu>(this, "mnuMenu");
    SetMenu(mnuMenu);
    mnuManutencao = MakeComponent<TMenuItem>(this, "mnuManutencao");
    mnuManutencao->SetCaption("&Manutenção");
    mnuMenu->Items()->Add(mnuManutencao);
    int left = 4;
    for (const Cmd& c : cmds) {
        TButtonFlat* b = NewControl<TButtonFlat>(this, panMenu, c.name);
        b->SetBounds(left, 4, 21, 21);
        b->SetHint(c.hint);
        b->SetShowHint(true);
        left += 22;
        *c.button = b;
        TMenuItem* item = MakeComponent<TMenuItem>(this, c.itemName);
        item->SetCaption(c.caption);
        mnuManutencao->Add(item);
        *c.item = item;
    }
    // Print, help and close stand apart from the maintenance commands.
    sbtImprimir->SetLeft(left + 10);
    // Eleven steps of 22 from 4 leave left at 246, so print sits at 256, help at 289 and close at
    // 323, while cancel, the last of the main run, ends at 158 + 21 = 179.
    sbtAjuda->SetLeft(left + 43);
    sbtFechar->SetLeft(left + 77);
    lblCodTela = NewControl<TLabel>(this, panMenu, "lblCodTela");
    // With automatic sizing off the box keeps its 53 pixels and the code is aligned to its right
    // edge, at 711 + 53 = 764, 8 pixels from the window's edge.
    lblCodTela->SetAutoSize(false);
    lblCodTela->SetAlignment(TAlignment::taRightJustify);
    lblCodTela->SetBounds(772 - 61, 8, 53, 13);
    lblCodTela->SetAnchors(akTop | akRight);

    // Data area.
    pgcPadrao = NewControl<TPageControl>(this, this, "pgcPadrao");
    pgcPadrao->SetAlign(TAlign::alClient);
    tshPadrao = MakeComponent<TTabSheet>(this, "tshPadrao");
    tshPadrao->SetPageControl(pgcPadrao);
    dbgPadrao = NewControl<TDBGrid>(this, tshPadrao, "dbgPadrao");
    dbgPadrao->SetAlign(TAlign::alClient);
    dbgPadrao->SetTabStop(true);
    dbgPadrao->SetDataSource(dtsPadrao);

    // Navigator panel.
    panNavigator = NewControl<TPanel>(this, this, "panNavigator");
    panNavigator->SetAlign(TAlign::alBottom);
    panNavigator->SetHeight(37);
    dbtNome = NewControl<TDBText>(this, panNavigator, "dbtNome");
    dbtNome->SetBounds(8, 12, 480, 13);
    dbtNome->SetAnchors(akLeft | akRight | akBottom);  // the room up to the navigator
    dbtNome->SetDataSource(dtsPadrao);
    dbnPadrao = NewControl<TDBNavigator>(this, panNavigator, "dbnPadrao");
    // Spans 524 to 764, which leaves 36 pixels free after dbtNome's right edge at 488. Both
    // positions assume the client width of 772 set above, and the anchors carry them from there.
    dbnPadrao->SetBounds(772 - 248, 6, 240, 25);
    dbnPadrao->SetAnchors(akRight | akBottom);
    dbnPadrao->SetDataSource(dtsPadrao);

    // Bindings: one per event, each to its virtual handler.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    using Handler = void (TfrmPadraoGrid::*)(TObject*);
    struct Bind {
        TButtonFlat* button;
        TMenuItem* item;
        Handler handler;
    } binds[] = {
        {sbtIncluir, mnuIncluir, &TfrmPadraoGrid::sbtIncluirClick},
        {sbtAlterar, mnuAlterar, &TfrmPadraoGrid::sbtAlterarClick},
        {sbtExcluir, mnuExcluir, &TfrmPadraoGrid::sbtExcluirClick},
        {sbtLocalizar, mnuLocalizar, &TfrmPadraoGrid::sbtLocalizarClick},
        {sbtVerificar, mnuVerificar, &TfrmPadraoGrid::sbtVerificarClick},
        {sbtGravar, mnuGravar, &TfrmPadraoGrid::sbtGravarClick},
        {sbtConsultar, mnuConsultar, &TfrmPadraoGrid::sbtConsultarClick},
        {sbtCancelar, mnuCancelar, &TfrmPadraoGrid::sbtCancelarClick},
        {sbtImprimir, mnuImprimir, &TfrmPadraoGrid::sbtImprimirClick},
        {sbtAjuda, mnuAjuda, &TfrmPadraoGrid::sbtAjudaClick},
        {sbtFechar, mnuFechar, &TfrmPadraoGrid::sbtFecharClick},
    };
    for (const Bind& b : binds) {
        // A call through a pointer to a virtual member still picks the override, so naming the
        // base method in the table is enough. The handler and the button are copied to locals
        // because the lambdas outlive the table.
        Handler h = b.handler;
        TButtonFlat* button = b.button;
        b.button->OnClick = [this, h](TObject* s) { (this->*h)(s); };
        // A menu item runs the command with its button as the sender.
        b.item->OnClick = [this, h, button](TObject*) { (this->*h)(button); };
    }
    // Attached only after the buttons and menu items exist, since AtualizaBotoesPadrao uses their
    // pointers without a check.
    dtsPadrao->OnStateChange = [this](TDataSource*) { AtualizaBotoesPadrao(); };
    dtsPadrao->OnDataChange = [this](TDataSource*, TField*) { AtualizaBotoesPadrao(); };
    AtualizaBotoesPadrao();
}

// Members are destroyed after this body but before the TForm part, so dtsPadraoOwned_ frees the
// data source ahead of the base class's own cleanup. The events are cleared first, so that
// detaching the controls cannot call back into a window being destroyed.
TfrmPadraoGrid::~TfrmPadraoGrid() {
    BeginDestroy();
    // The controls on dtsPadrao let go of it before it goes.
    dtsPadrao->OnStateChange = nullptr;
    dtsPadrao->OnDataChange = nullptr;
    dbgPadrao->SetDataSource(nullptr);
    dbtNome->SetDataSource(nullptr);
    dbnPadrao->SetDataSource(nullptr);
}

std::string TfrmPadraoGrid::Texto(const std::string& key) const {
    // HasKey has to be asked first: Msg answers a missing key with the key itself, which could not
    // be told from a real text.
    return msgPadrao->HasKey(key) ? msgPadrao->Msg(key) : msgMensagensPadroes->Msg(key);
}

void TfrmPadraoGrid::AtualizaBotoesPadrao() {
    TDataSet* ds = dtsPadrao->DataSet();
    bool editing = Editing(ds);
    // The null test comes first because the later ones use the pointer. Browsing and editing
    // exclude each other, so post and view are never enabled together.
    bool browsingRow = ds && ds->State() == TDataSetState::dsBrowse && !ds->IsEmpty();
    sbtGravar->SetEnabled(editing);
    mnuGravar->SetEnabled(editing);
    sbtConsultar->SetEnabled(browsingRow);
    mnuConsultar->SetEnabled(browsingRow);
}

void TfrmPadraoGrid::FormCreate(TObject*) {
    AtualizaBotoesPadrao();
}

void TfrmPadraoGrid::FormClose(TObject*, TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

void TfrmPadraoGrid::sbtIncluirClick(TObject*) {
    TDataSet* ds = dtsPadrao->DataSet();
    // An empty data set is accepted here, as a first row can be inserted into it; edit and delete
    // also require an existing row.
    if (ds && ds->Active())
        ds->Insert();
}

void TfrmPadraoGrid::sbtAlterarClick(TObject*) {
    TDataSet* ds = dtsPadrao->DataSet();
    if (ds && ds->Active() && !ds->IsEmpty())
        ds->Edit();
}

void TfrmPadraoGrid::sbtExcluirClick(TObject*) {
    TDataSet* ds = dtsPadrao->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // The question names the row when the window can, and No is its
    // default: Enter on it keeps the row.
    std::string question = Texto("Excl");
    if (const std::string row = DescricaoRegistro(); !row.empty())
        question += "\n\n" + row;
    // Only mrYes goes on to the deletion; any other answer leaves the data set untouched.
    if (Application->MessageBox(question, Application->Title(), TMsgDlgType::mtConfirmation,
                                mbYesNo, mrNo) != mrYes)
        return;
    ds->Delete();
}

std::string TfrmPadraoGrid::DescricaoRegistro() const {
    return {};
}

void TfrmPadraoGrid::sbtLocalizarClick(TObject*) {
    Pesquisar(dtsPadrao, Caption() + "|" + Texto("SEM_REGISTROS"), false, true);
}

void TfrmPadraoGrid::sbtVerificarClick(TObject*) {}

void TfrmPadraoGrid::sbtGravarClick(TObject*) {
    TDataSet* ds = dtsPadrao->DataSet();
    // Repeats the condition that enables the button, because a derived window can call this
    // handler directly, whatever the button's state.
    if (Editing(ds))
        ds->Post();
}

void TfrmPadraoGrid::sbtConsultarClick(TObject*) {
    TDataSet* ds = dtsPadrao->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    std::string text;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Field(i);
        if (!f->Visible())
            continue;
        // Tests the text and not the index, so a hidden first field leaves no blank line at the
        // top: a hidden field followed by Nome and Cidade gives "Nome: Ana", a line break and
        // "Cidade: Recife".
        if (!text.empty())
            text += "\n";
        text += f->DisplayLabel() + ": " + f->DisplayText();
    }
    Application->MessageBox(text, Caption(), TMsgDlgType::mtInformation, mbOK);
}

void TfrmPadraoGrid::sbtCancelarClick(TObject*) {
    TDataSet* ds = dtsPadrao->DataSet();
    // AtualizaBotoesPadrao does not switch the cancel command, so this check is what keeps the
    // question from appearing when there is nothing to cancel.
    if (!Editing(ds))
        return;
    if (Application->MessageBox(Texto("CANC_OPER"), Application->Title(),
                                TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
        ds->Cancel();
}

void TfrmPadraoGrid::sbtImprimirClick(TObject*) {
    Application->MessageBox(Texto("SEM_RELATORIO"), Caption(), TMsgDlgType::mtInformation, mbOK);
}

void TfrmPadraoGrid::sbtAjudaClick(TObject*) {
    std::string text = Caption();
    // With the caption "Clientes" and the code "0101" the text reads "Clientes (Tela 0101)";
    // without a code the brackets are left out.
    if (!lblCodTela->Caption().empty())
        text += " (" + Texto("TELA") + " " + lblCodTela->Caption() + ")";
    Application->MessageBox(text, Caption(), TMsgDlgType::mtInformation, mbOK);
}

void TfrmPadraoGrid::sbtFecharClick(TObject*) {
    // The close runs through FormClose, so an override there can still change what happens to the
    // window.
    Close();
}

}  // namespace orcev
