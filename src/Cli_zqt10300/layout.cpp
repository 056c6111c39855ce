// The window's make-up: controls, grids and columns, menu, connection,
// queries, data sets with their fields, data sources, messages, and the one
// place where every event is bound to its handler.

#include "Cli_zqt10300/frmmanutencaoobra.h"

namespace orcev::Cli_zqt10300 {

namespace {

// Assembles the labour maintenance window in three passes run by the constructor: controls, then
// data sets and sources, then event handlers. Small spec tables describe fields and grid columns,
// and helper functions turn each entry into a field or column in the order listed. Grids and data
// sources are joined by address and columns refer to fields by name, so the controls can be made
// before the data sets have any fields. Handlers are bound last because some hang on individual
// fields. The destructor undoes the links in the opposite sense, releasing the data sources before
// the member data sets are destroyed.
struct TFieldSpec {
    const char* Name;
    TFieldType Type;
    int Size;           // characters, for texts
    const char* Label;  // null: the field's name
    bool Visible;
    const char* Format;                                 // display format of a float, or null
    TAlignment Alignment = TAlignment::taRightJustify;  // floats only
};

constexpr TFieldType ftString = TFieldType::String;
constexpr TFieldType ftFixedChar = TFieldType::FixedChar;
constexpr TFieldType ftFloat = TFieldType::Float;
constexpr TFieldType ftDateTime = TFieldType::DateTime;

// Creates one field of the spec's kind in the data set, then applies what the kinds share: label
// and visibility. Type must be one of the four aliases above; another kind needs its own case here
// before a spec may use it, since the lines after the switch work on the field created. Size is
// read for the two text kinds and ignored for the others.
TField* AddSpecField(TDataSet& ds, const TFieldSpec& s) {
    TField* f = nullptr;
    switch (s.Type) {
        case TFieldType::String:
            f = ds.AddField<TStringField>(s.Name, s.Size);
            break;
        case TFieldType::FixedChar:
            f = ds.AddField<TFixedCharField>(s.Name, s.Size);
            break;
        // Format and alignment are set through the typed pointer before it is kept as a plain
        // TField. A null format leaves the field's own default, as for VRORIGMOBRAORCA, while
        // QTPRODMOBRA gets two decimals and thousands separators.
        case TFieldType::Float: {
            auto* n = ds.AddField<TFloatField>(s.Name);
            if (s.Format)
                n->SetDisplayFormat(s.Format);
            n->SetAlignment(s.Alignment);
            f = n;
            break;
        }
        case TFieldType::DateTime:
            f = ds.AddField<TDateTimeField>(s.Name);
            break;
        default:
            break;
    }
    if (s.Label)
        f->SetDisplayLabel(s.Label);
    f->SetVisible(s.Visible);
    return f;
}

// Adds the fields in list order. The pointers are dropped, so code that needs a field later
// fetches it by name, as BindEvents does.
void AddSpecFields(TDataSet& ds, std::initializer_list<TFieldSpec> specs) {
    for (const TFieldSpec& s : specs) AddSpecField(ds, s);
}

// One grid column. Width, title, read-only state and button all have a neutral value, so an entry
// states only what differs from a plain editable column.
struct TColumnSpec {
    const char* Field;
    int Width;          // 0: the default width
    const char* Title;  // null: the field's label
    bool ReadOnly = false;
    TColumnButtonStyle Button = TColumnButtonStyle::cbsNone;
};

// Appends the columns after those the grid already has, in list order. Field names are plain text
// at this point: the data sets get their fields later, in BuildData, so the compiler does not
// catch a name that differs between the two lists.
void AddColumns(TDBGrid* grid, std::initializer_list<TColumnSpec> specs) {
    for (const TColumnSpec& s : specs) {
        TColumn* c = grid->AddColumn(s.Field);
        // Zero must not reach SetWidth: it stands for "leave the default", as IDMOBRAEXTRA in the
        // lower grid does.
        if (s.Width)
            c->SetWidth(s.Width);
        if (s.Title)
            c->SetTitle(s.Title);
        c->SetReadOnly(s.ReadOnly);
        c->SetButtonStyle(s.Button);
    }
}

void SetupQuery(TADOIBQuery& q, const char* name) {
    q.Name = name;
    q.ReadOnly = true;
}

}  // namespace

// The order of the three steps matters. BuildData uses controls of the window, and BindEvents
// dereferences the controls made by BuildLayout and looks up fields made by BuildData. With the
// binding last, this window's handlers are not yet attached while the parts are being set up. The
// data sets and sources are members, so their addresses are already valid when BuildLayout hands
// them out.
TfrmManutencaoObra::TfrmManutencaoObra(TComponent* owner) : TfrmPadraoGrid(owner) {
    BuildLayout();
    BuildData();
    BindEvents();
}

void TfrmManutencaoObra::BuildLayout() {
    SetName("frmManutencaoObra");
    SetCaption("Manutenção da Mão de Obra");
    SetLeft(189);
    SetTop(172);
    // The client area the layout is drawn for: the navigator sits at 499.
    SetClientWidth(772);
    // The bounds below add up within this area: the toolbar ends at 28 and the branch panel takes
    // 37 more, so the data area begins at 65. Change the size and the fixed bounds together.
    SetClientHeight(536);
    lblCodTela->SetCaption("ZQT10300");
    lblCodTela->SetWidth(53);

    // Toolbar.
    sbtFiltrar = NewControl<TSpeedButton>(this, panMenu, "sbtFiltrar");
    sbtFiltrar->SetBounds(181, 4, 21, 21);
    sbtFiltrar->SetFlat(true);
    sbtFiltrar->SetHint("Filtrar");
    sbtFiltrar->SetShowHint(true);
    sbtFiltrar->SetGlyph("filter");
    sbtFiltrar->SetNumGlyphs(2);
    sbtFiltrar->SetEnabled(false);
    // The base window's buttons move right to make room for the filter button, which covers 181 to
    // 202; print then starts at 217, help at 250 and close at 284.
    sbtImprimir->SetLeft(217);
    sbtImprimir->SetEnabled(false);
    sbtAjuda->SetLeft(250);
    sbtFechar->SetLeft(284);

    // Branch panel, between the toolbar and the data area.
    panFiltro = NewControl<TPanel>(this, this, "panFiltro");
    panFiltro->SetBounds(0, 28, 772, 37);
    panFiltro->SetAlign(TAlign::alTop);
    panFiltro->SetBevelInner(TBevelCut::bvRaised);
    panFiltro->SetBevelOuter(TBevelCut::bvLowered);
    panFiltro->SetTabOrder(1);
    // The branch panel takes tab position 1, so the base window's page control and navigator panel
    // are moved behind it and the keyboard order follows the screen from top to bottom.
    pgcPadrao->SetTabOrder(2);
    panNavigator->SetTabOrder(3);

    lblFilial = NewControl<TLabel>(this, panFiltro, "lblFilial");
    lblFilial->SetBounds(8, 11, 27, 13);
    lblFilial->SetCaption("Filial");
    lblFilial->SetFont(TFont{.Name = "MS Sans Serif", .Size = 8, .Bold = true});
    lblFilial->SetAlignment(TAlignment::taCenter);

    medCdFilial = NewControl<TMaskEdit>(this, panFiltro, "medCdFilial");
    medCdFilial->SetBounds(41, 8, 42, 21);
    medCdFilial->SetColor(clInfoBk);
    // The mask turns letters into capitals, accepts up to four letters or digits without requiring
    // any, and leaves blanks for the unused places. Four is also the size of CDFILIAL in the
    // queries, so the two lengths must change together.
    medCdFilial->SetEditMask(">aaaa;0; ");
    medCdFilial->SetMaxLength(4);
    medCdFilial->SetTabStop(true);
    medCdFilial->SetTabOrder(1);

    btnFilial = NewControl<TBtnPesquisa>(this, panFiltro, "btnFilial");
    btnFilial->SetBounds(86, 7, 21, 21);
    btnFilial->SetHint("Pesquisar");
    btnFilial->SetShowHint(true);
    btnFilial->SetGlyph("search");
    btnFilial->SetNumGlyphs(2);
    // Ties the search button to the code box beside it; the list it offers comes through
    // dtsFilial, which BuildData connects to qryFilial.
    btnFilial->SetEdit(medCdFilial);
    btnFilial->SetTitle("Filial");
    btnFilial->SetDataSource(&dtsFilial);

    edtNmFilial = NewControl<TEdit>(this, panFiltro, "edtNmFilial");
    edtNmFilial->SetBounds(113, 8, 660, 21);
    // Anchored on both sides, the name box widens with the window while the code box and button
    // keep their place.
    edtNmFilial->SetAnchors(akLeft | akTop | akRight);
    edtNmFilial->SetColor(clBtnFace);
    // Display only: the branch is chosen through the code box or the search button, not typed
    // here.
    edtNmFilial->SetEnabled(false);
    // No label stands beside it: the hint (never shown) names it for a
    // screen reader.
    edtNmFilial->SetHint("Nome da filial");
    edtNmFilial->SetTabStop(true);
    edtNmFilial->SetTabOrder(2);

    // Data area: the page holds a panel, the panel a scroll box, and the
    // scroll box the upper grid, the splitter and the lower grid.
    // The page shows no tab: the window has one page.
    tshPadrao->SetTabVisible(false);
    panDbgPadrao = NewControl<TPanel>(this, tshPadrao, "panDbgPadrao");
    panDbgPadrao->SetBounds(0, 0, 764, 424);
    panDbgPadrao->SetAlign(TAlign::alClient);
    panDbgPadrao->SetBevelOuter(TBevelCut::bvLowered);
    panDbgPadrao->SetBorderWidth(2);

    scbFolhaDados = NewControl<TScrollBox>(this, panDbgPadrao, "scbFolhaDados");
    scbFolhaDados->SetBounds(3, 3, 758, 418);
    scbFolhaDados->SetAlign(TAlign::alClient);
    scbFolhaDados->SetBorderStyle(TBorderStyle::bsNone);

    // The upper grid comes from the base window and is moved into the scroll box, so that it
    // shares one parent with the splitter and the lower grid. Alignment works among children of
    // the same parent, and the splitter could not resize the grid otherwise.
    dbgPadrao->SetParent(scbFolhaDados);
    dbgPadrao->SetAlign(TAlign::alTop);
    // The three heights fill the scroll box exactly: 208 for this grid, 4 for the splitter and 206
    // for the lower grid make 418.
    dbgPadrao->SetBounds(0, 0, 758, 208);
    dbgPadrao->SetTabOrder(0);
    // No dgEditing here: budgets are browsed, not changed in the grid. dgAlwaysShowSelection keeps
    // the current budget marked while the focus is in the lower grid, so the user sees which
    // budget the labour rows belong to.
    dbgPadrao->SetOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                          dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit);
    dbgPadrao->SetDataSource(&dtsDadosOrcamento);
    // A null title falls back on the field's label, so captions are kept in BuildData. Only the
    // sequence column overrides its label, "Seq" there and "Seq." here.
    AddColumns(dbgPadrao, {
                              {"NRORCAEVENTO", 77, nullptr},
                              {"NRSEQORCAEVE", 28, "Seq."},
                              {"CLIENTE", 247, nullptr},
                              {"IDSITUORCEVE", 120, nullptr},
                              {"DTEVENTO", 126, nullptr},
                              {"DTINCLORCEVE", 126, nullptr},
                          });

    Splitter1 = NewControl<TSplitter>(this, scbFolhaDados, "Splitter1");
    // Aligned to the top like the grid above it, the splitter sits directly under that grid and
    // dragging it changes the grid's height. The lower grid fills whatever is left.
    Splitter1->SetAlign(TAlign::alTop);
    Splitter1->SetBounds(0, 208, 758, 4);
    Splitter1->SetCursor(TCursor::crVSplit);
    // Both lists show more rows in a larger window: the upper grid keeps
    // its share of the height, where the user left the splitter.
    Splitter1->SetProportional(true);

    dbgMaoObra = NewControl<TDBGrid>(this, scbFolhaDados, "dbgMaoObra");
    dbgMaoObra->SetAlign(TAlign::alClient);
    dbgMaoObra->SetBounds(0, 212, 758, 206);
    dbgMaoObra->SetBorderStyle(TBorderStyle::bsNone);
    dbgMaoObra->SetColor(clInfoBk);
    dbgMaoObra->SetTitleFont(TFont{.Name = "MS Sans Serif", .Size = 8});
    dbgMaoObra->SetTabStop(true);
    dbgMaoObra->SetTabOrder(1);
    // Unlike the upper grid this one has dgEditing, since labour rows are typed in place.
    dbgMaoObra->SetOptions(dgEditing | dgTitles | dgColumnResize | dgColLines | dgRowLines |
                           dgTabs | dgConfirmDelete | dgCancelOnExit);
    dbgMaoObra->SetDataSource(&dtsConteudoOrcamento);
    // The user enters the shift, the labour code and the quantity; both descriptions and the type
    // are read-only. The two ellipsis buttons end in dbgMaoObraEditButtonClick, one handler for
    // both columns, so it has to look at the current column.
    AddColumns(dbgMaoObra, {
                               {"NRTURNO", 37, nullptr, false, TColumnButtonStyle::cbsEllipsis},
                               {"DSTURNO", 111, nullptr, true},
                               {"CDARVPROD", 114, nullptr, false, TColumnButtonStyle::cbsEllipsis},
                               {"NMPRODUTO", 198, nullptr, true},
                               {"QTPRODMOBRA", 73, nullptr},
                               {"IDMOBRAEXTRA", 0, nullptr, true},
                           });

    // Navigator panel: the caption of the list the user works on and, under
    // it, why the current labour row is locked.
    dbtNome->SetDataField("CDNMORCAMOBRA");
    // Raised to leave space for the lock reason, whose line starts at 20.
    dbtNome->SetTop(4);
    lblMotivo = NewControl<TLabel>(this, panNavigator, "lblMotivo");
    lblMotivo->SetAutoSize(false);  // up to the navigator, never over it
    lblMotivo->SetBounds(8, 20, 512, 13);
    lblMotivo->SetAnchors(akLeft | akRight | akBottom);
    lblMotivo->SetFont(TFont{.Name = "MS Sans Serif", .Size = 8, .Color = clMaroon});

    // Menu.
    N1 = new TMenuItem(this);
    // The menu items are owned by the form, which frees them; adding them to mnuManutencao sets
    // only their place. The order of the Add calls is the order on screen, and a caption of "-"
    // draws a separator.
    N1->SetName("N1");
    N1->SetCaption("-");
    mnuManutencao->Add(N1);
    mnuFiltrar = new TMenuItem(this);
    mnuFiltrar->SetName("mnuFiltrar");
    mnuFiltrar->SetCaption("Fi&ltrar");
    // A shortcut is the key code plus 16384 for Ctrl: L is 76, hence 16460. The other shortcuts
    // below are made the same way, such as H, 72, giving 16456.
    mnuFiltrar->SetShortCut(16460);  // Ctrl+L
    mnuManutencao->Add(mnuFiltrar);
    mnuHistorico = new TMenuItem(this);
    mnuHistorico->SetName("mnuHistorico");
    mnuHistorico->SetCaption("&Histórico");
    mnuHistorico->SetShortCut(16456);  // Ctrl+H
    mnuManutencao->Add(mnuHistorico);
    N2 = new TMenuItem(this);
    N2->SetName("N2");
    N2->SetCaption("-");
    mnuManutencao->Add(N2);
    mnuExportar = new TMenuItem(this);
    mnuExportar->SetName("mnuExportar");
    mnuExportar->SetCaption("E&xportar…");
    mnuExportar->SetShortCut(16453);  // Ctrl+E
    mnuManutencao->Add(mnuExportar);
    mnuImprimirPlano = new TMenuItem(this);
    mnuImprimirPlano->SetName("mnuImprimirPlano");
    mnuImprimirPlano->SetCaption("Imprimir pla&no…");
    mnuImprimirPlano->SetShortCut(16464);  // Ctrl+P
    mnuManutencao->Add(mnuImprimirPlano);

    // Server connection, opened and closed with the window.
    netManuObra = new TNetConnection(this);
    // Owned by the form like the menu items, so the destructor does not delete it.
    netManuObra->SetName("netManuObra");
    netManuObra->SetServerName(std::string(contracts::kRdmManutencaoObra));
    netManuObra->SetThrowException(false);

    // Each entry is a key, a bar and the text. Code asks for a message by its key, as the history
    // command does with "Verif_Server", so a key cannot be renamed here alone. The two long texts
    // are split into adjacent literals that the compiler joins; a comma between the halves would
    // turn the second into an entry without a key.
    msgPadrao->SetLines({
        "Excl|Confirma exclusão?",
        "FILI_N_INF|Filial deve ser informada.",
        "Verif_Server|Verificando registros no servidor.",
        "Turno_N_Cad|Não há turno cadastrado.",
        "TURNO|Turno",
        "MAOOBRA|Mão de Obra",
        "MObra_N_Cad|Não há mão de obra cadastrada.",
        "Nr_Turno_N_Info|Turno deve ser informado.",
        "Turno_NCad|Turno não cadastrado.",
        "CdProd_N_Info|Código da mão de obra deve ser informado.",
        "Produto_NCad|Mão de obra não cadastrada.",
        "Qtd_menor|Quantidade deve ser maior que 0.",
        "Qtd_NInfo|Quantidade deve ser informada.",
        "Turno_Info|Turno deve ser informado.",
        "Mao_Ja_Cad|Mão de obra já cadastrada para o orçamento.",
        "FILI_N_CAD|Filial não cadastrada.",
        "FC|Fechado",
        "EP|Executado pela Produção",
        "EM|Executado por Materiais",
        "ET|Executado Totalmente",
        "Fili_Empt|Não existe orçamento cadastrado para a filial informada.",
        "Original|Original",
        "Extra|Extra",
        "AP|Aprovado",
        "MOBRA_ORIG_ALTER|A mão deobra original foi alterada. Toda a mão de obra original passará a ser extra no "
        "orçamento. Deseja continuar?",
        "CANC_OPER|Deseja cancelar a operação?",
        "FATURAR|Deseja faturar a mão de obra?",
        "CNT_GERADA|Não é possível excluir a mão de obra, pois a conta a pagar já foi gerada para os "
        "profissionais. Operação bloqueada.",
    });
}

void TfrmManutencaoObra::BuildData() {
    // Look-ups read straight from the database.
    SetupQuery(qryFilial, "qryFilial");
    // The list behind the branch search button. The general text and the three database-specific
    // ones hold the same statement, so a change belongs in both lists.
    qryFilial.SQL = {"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL", " ORDER BY CDFILIAL", "  "};
    qryFilial.SQLOracle = qryFilial.SQLMSSQL = qryFilial.SQLInterBase = {
        "SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL", " ORDER BY CDFILIAL"};
    TField* cdFilial = qryFilial.AddField<TStringField>("CDFILIAL", 4);
    cdFilial->SetDisplayLabel("Código");
    cdFilial->Required = true;
    TField* nmFilial = qryFilial.AddField<TStringField>("NMFILIAL", 30);
    nmFilial->SetDisplayLabel("Nome");
    nmFilial->SetDisplayWidth(50);

    SetupQuery(qryVdFilial, "qryVdFilial");
    // Reads a single branch by its code, given as P_CDFILIAL, where qryFilial above lists them
    // all.
    qryVdFilial.SQL = {"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL", "WHERE CDFILIAL = :P_CDFILIAL",
                       "  "};
    qryVdFilial.AddField<TStringField>("CDFILIAL", 4);
    qryVdFilial.AddField<TStringField>("NMFILIAL", 50);

    SetupQuery(qryTurno, "qryTurno");
    // One assignment chain fills the general and the database-specific texts, so they cannot drift
    // apart. P_NRTURNO must be set before the query is opened.
    qryTurno.SQL = qryTurno.SQLOracle = qryTurno.SQLMSSQL = qryTurno.SQLInterBase = {
        "SELECT NRTURNO, DSTURNO", "  FROM TURNO", " WHERE NRTURNO = :P_NRTURNO"};
    qryTurno.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Código");
    qryTurno.AddField<TStringField>("DSTURNO", 20)->SetDisplayLabel("Nome");

    // Lists filled by the application server.
    cdsDadosOrcamento.Name = "cdsDadosOrcamento";
    // Labels set here also serve as the titles of grid columns that give none, so changing one
    // changes the upper grid's heading.
    AddSpecFields(cdsDadosOrcamento,
                  {
                      {"NRORCAEVENTO", ftString, 10, "Nº  Orçamento", true, nullptr},
                      {"NRSEQORCAEVE", ftFixedChar, 2, "Seq", false, nullptr},
                      {"CLIENTE", ftString, 50, "Cliente", true, nullptr},
                      {"IDSITUORCEVE", ftString, 1, "Situação", false, nullptr},
                      {"DTEVENTO", ftDateTime, 0, "Data do Evento", false, nullptr},
                      {"DTINCLORCEVE", ftDateTime, 0, "Data de Inclusão", false, nullptr},
                  });
    // Computed for each row by cdsDadosOrcamentoCalcFields, not delivered by the server. It has
    // the same name as the caption field of the labour rows, so dbtNome, bound to that name, can
    // show either list without changing its field.
    TField* caption = cdsDadosOrcamento.AddCalcField<TFixedCharField>("CDNMORCAMOBRA", 60);
    caption->SetVisible(false);
    caption->SetDisplayWidth(60);
    AddSpecField(cdsDadosOrcamento, {"CDPREBAMOBRA", ftString, 2, nullptr, true, nullptr});

    cdsConteudoOrcamento.Name = "cdsConteudoOrcamento";
    // The user sees and types CDARVPROD, while CDPRODUTO travels hidden beside it. The hidden
    // branch, budget number and sequence tie each labour row to its budget.
    AddSpecFields(cdsConteudoOrcamento,
                  {
                      {"CDFILIAL", ftString, 4, nullptr, false, nullptr},
                      {"NRORCAEVENTO", ftString, 10, nullptr, false, nullptr},
                      {"NRSEQORCAEVE", ftFixedChar, 2, nullptr, false, nullptr},
                      {"NRTURNO", ftString, 2, "Turno", true, nullptr},
                      {"CDPRODUTO", ftString, 10, nullptr, false, nullptr},
                      {"QTPRODMOBRA", ftFloat, 0, "Quantidade", true, "#,##0.00"},
                      {"NMPRODUTO", ftString, 50, "Descrição da Mão de Obra", true, nullptr},
                      {"DSTURNO", ftString, 20, "Descrição do Turno", true, nullptr},
                      {"CDARVPROD", ftString, 20, "Mão de Obra", true, nullptr},
                      {"VRORIGMOBRAORCA", ftFloat, 0, nullptr, false, nullptr},
                      {"VRORIGPAGMOBRA", ftFloat, 0, nullptr, false, nullptr},
                      {"CDGRTOTAPROD", ftString, 3, nullptr, false, nullptr},
                  });
    // The row's caption for dbtNome: the labour code through its picture (up
    // to 20 characters and the picture's literals), " - " and the 50 of the
    // name. Computed, so the server's column of that name is not read.
    cdsConteudoOrcamento.AddCalcField<TStringField>("CDNMORCAMOBRA", 100)->SetVisible(false);
    // A second call because the computed caption above cannot be expressed in a spec; the fields
    // keep this order around it.
    AddSpecFields(cdsConteudoOrcamento,
                  {
                      {"IDMOBRAEXTRA", ftString, 1, "Tipo de Mão de Obra", true, nullptr},
                      {"VRCOBRMOBRA", ftFloat, 0, "Valor", false, "#,##0.00"},
                      {"VRPAGOMOBRA", ftFloat, 0, nullptr, false, nullptr},
                  });

    cdsPesqTurno.Name = "cdsPesqTurno";
    AddSpecFields(cdsPesqTurno, {
                                    {"NRTURNO", ftString, 2, "Código", true, nullptr},
                                    {"DSTURNO", ftString, 20, "Descrição", true, nullptr},
                                });

    cdsPesqMaoObra.Name = "cdsPesqMaoObra";
    // The rows offered when searching for labour. Only code, name, unit and value are visible; the
    // hidden fields remain readable by name for the code that uses the chosen row. Both amounts
    // override the right alignment that floats get by default.
    AddSpecFields(
        cdsPesqMaoObra,
        {
            {"CDARVPROD", ftString, 20, "Código", true, nullptr},
            {"CDPRODUTO", ftString, 10, nullptr, false, nullptr},
            {"CDPRODESTO", ftString, 10, nullptr, false, nullptr},
            {"NMPRODUTO", ftString, 50, "Nome", true, nullptr},
            {"SGUNIDADE", ftString, 10, "UN.", true, nullptr},
            {"CDNVPRODUTO", ftString, 1, nullptr, false, nullptr},
            {"VRITEPREBASE", ftFloat, 0, "Valor", true, "#,##0.00", TAlignment::taLeftJustify},
            {"CDGRTOTAPROD", ftString, 3, nullptr, false, nullptr},
            {"VRPAGOMAOOBRA", ftFloat, 0, nullptr, false, nullptr, TAlignment::taLeftJustify},
        });

    cdsProduto.Name = "cdsProduto";
    // This data set and the two after it feed no data source here; their rows are reached through
    // the data set itself. Most of their fields have no label and would appear under their own
    // names.
    AddSpecFields(cdsProduto, {
                                  {"CDPRODUTO", ftString, 10, nullptr, true, nullptr},
                                  {"CDARVPROD", ftString, 20, "Mão de Obra", true, nullptr},
                                  {"NMPRODUTO", ftString, 50, nullptr, true, nullptr},
                                  {"NRTURNO", ftString, 2, nullptr, true, nullptr},
                                  {"CDGRTOTAPROD", ftString, 3, nullptr, true, nullptr},
                              });

    cdsVd_MaoObra.Name = "cdsVd_MaoObra";
    AddSpecFields(cdsVd_MaoObra, {
                                     {"CDFILIAL", ftString, 4, nullptr, true, nullptr},
                                     {"NRORCAEVENTO", ftString, 10, nullptr, true, nullptr},
                                     {"NRSEQORCAEVE", ftFixedChar, 2, nullptr, true, nullptr},
                                     {"NRTURNO", ftString, 2, nullptr, true, nullptr},
                                     {"CDPRODUTO", ftString, 10, nullptr, true, nullptr},
                                     {"CDARVPROD", ftString, 20, nullptr, true, nullptr},
                                     {"NMPRODUTO", ftString, 50, nullptr, true, nullptr},
                                 });

    cdsPreMObra.Name = "cdsPreMObra";
    AddSpecFields(cdsPreMObra, {
                                   {"CDARVPROD", ftString, 20, nullptr, true, nullptr},
                                   {"CDPRODUTO", ftString, 10, nullptr, true, nullptr},
                                   {"NMPRODUTO", ftString, 50, nullptr, true, nullptr},
                                   {"VRPAGOMAOOBRA", ftFloat, 0, nullptr, true, nullptr},
                                   {"VRITEPREBASE", ftFloat, 0, nullptr, true, nullptr},
                                   {"CDPRECOBASE", ftString, 2, nullptr, true, nullptr},
                               });

    // From here on the grids set up in BuildLayout have data behind them. The links come after the
    // fields are declared, so no source is attached to a data set still without its fields.
    dtsFilial.SetDataSet(&qryFilial);
    dtsDadosOrcamento.SetDataSet(&cdsDadosOrcamento);
    dtsConteudoOrcamento.SetDataSet(&cdsConteudoOrcamento);
    dtsPesqTurno.SetDataSet(&cdsPesqTurno);
    dtsPesqMaoObra.SetDataSet(&cdsPesqMaoObra);
    // The base window's own source starts on the budget list, the same data set that the upper
    // grid shows through dtsDadosOrcamento.
    dtsPadrao->SetDataSet(&cdsDadosOrcamento);
}

void TfrmManutencaoObra::BindEvents() {
    // The base window binds creation, close and its commands to the virtual
    // handlers that this window overrides.
    OnActivate = [this](TObject* s) { FormActivate(s); };
    // The second argument is passed by reference, so the handler can refuse the close by clearing
    // it.
    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
    netManuObra->OnBeforeConnect = [this](TObject* s) { netManuObraBeforeConnect(s); };
    netManuObra->OnReconnect = [this](TObject* s) { netManuObraReconnect(s); };

    panFiltro->OnEnter = [this](TObject* s) { panFiltroEnter(s); };
    panFiltro->OnExit = [this](TObject* s) { panFiltroExit(s); };
    medCdFilial->OnChange = [this](TObject* s) { medCdFilialChange(s); };
    // The flag goes by reference too, which lets the handler call off the search before it starts.
    btnFilial->OnBeforePesq = [this](TObject* s, bool& go) { btnFilialBeforePesq(s, go); };
    btnFilial->OnAfterPesq = [this](TObject* s) { btnFilialAfterPesq(s); };
    sbtFiltrar->OnClick = [this](TObject* s) { sbtFiltrarClick(s); };
    mnuFiltrar->OnClick = [this](TObject* s) { mnuFiltrarClick(s); };
    mnuHistorico->OnClick = [this](TObject* s) { mnuHistoricoClick(s); };
    mnuExportar->OnClick = [this](TObject* s) { mnuExportarClick(s); };
    mnuImprimirPlano->OnClick = [this](TObject* s) { mnuImprimirPlanoClick(s); };
    dbgPadrao->OnEnter = [this](TObject* s) { dbgPadraoEnter(s); };
    // The key is passed by reference so that the handler can set it to 0 and keep the grid from
    // acting on it as well. The lower grid's key handlers are bound the same way.
    dbgPadrao->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) {
        dbgPadraoKeyDown(s, k, sh);
    };
    dbnPadrao->BeforeAction = [this](TObject* s, TNavigateBtn b) { dbnPadraoBeforeAction(s, b); };
    dtsDadosOrcamento.OnStateChange = [this](TDataSource* s) { dtsDadosOrcamentoStateChange(s); };

    // BeforeScroll runs while the old budget is still current and AfterScroll once the new one is.
    // Work on the row being left belongs in the first, and loading for the row arrived at in the
    // second.
    cdsDadosOrcamento.BeforeScroll = [this](TDataSet* d) { cdsDadosOrcamentoBeforeScroll(d); };
    cdsDadosOrcamento.AfterScroll = [this](TDataSet* d) { cdsDadosOrcamentoAfterScroll(d); };
    cdsDadosOrcamento.OnCalcFields = [this](TDataSet* d) { cdsDadosOrcamentoCalcFields(d); };
    cdsDadosOrcamento.AfterPost = [this](TDataSet* d) { cdsDadosOrcamentoAfterPost(d); };
    // Needs the field to exist already, hence after BuildData. The handler replaces only the text
    // shown; the stored one-character situation stays as it is for code that reads the field.
    cdsDadosOrcamento.FieldByName("IDSITUORCEVE")->OnGetText = [this](TField* f, std::string& t,
                                                                      bool d) {
        cdsDadosOrcamentoIDSITUORCEVEGetText(f, t, d);
    };

    dbgMaoObra->OnEnter = [this](TObject* s) { dbgMaoObraEnter(s); };
    dbgMaoObra->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) {
        dbgMaoObraKeyDown(s, k, sh);
    };
    dbgMaoObra->OnColEnter = [this](TObject* s) { dbgMaoObraColEnter(s); };
    dbgMaoObra->OnColExit = [this](TObject* s) { dbgMaoObraColExit(s); };
    dbgMaoObra->OnEditButtonClick = [this](TObject* s) { dbgMaoObraEditButtonClick(s); };
    dbgMaoObra->OnKeyPress = [this](TObject* s, char32_t& k) { dbgMaoObraKeyPress(s, k); };
    dtsConteudoOrcamento.OnStateChange = [this](TDataSource* s) {
        dtsConteudoOrcamentoStateChange(s);
    };

    // For a post the order is BeforePost, then the row's change, then AfterPost. An exception from
    // the first stops the post and leaves the row in editing, so checks go there and work on the
    // stored row goes in the second.
    cdsConteudoOrcamento.BeforePost = [this](TDataSet* d) { cdsConteudoOrcamentoBeforePost(d); };
    cdsConteudoOrcamento.AfterPost = [this](TDataSet* d) { cdsConteudoOrcamentoAfterPost(d); };
    cdsConteudoOrcamento.AfterCancel = [this](TDataSet* d) { cdsConteudoOrcamentoAfterCancel(d); };
    cdsConteudoOrcamento.AfterDelete = [this](TDataSet* d) { cdsConteudoOrcamentoAfterDelete(d); };
    cdsConteudoOrcamento.AfterScroll = [this](TDataSet* d) { cdsConteudoOrcamentoAfterScroll(d); };
    cdsConteudoOrcamento.OnCalcFields = [this](TDataSet* d) { cdsConteudoOrcamentoCalcFields(d); };
    // As with the budget's situation, the type column shows a text made by the handler while the
    // field keeps its one-character code.
    cdsConteudoOrcamento.FieldByName("IDMOBRAEXTRA")->OnGetText = [this](TField* f, std::string& t,
                                                                         bool d) {
        cdsConteudoOrcamentoIDMOBRAEXTRAGetText(f, t, d);
    };
}

TfrmManutencaoObra::~TfrmManutencaoObra() {
    BeginDestroy();
    // Nothing reacts while the parts go: the grids and the base controls let
    // go of the data sources before the data sets and sources (members) go.
    dbgPadrao->SetDataSource(nullptr);
    dbgMaoObra->SetDataSource(nullptr);
    // Both handlers call into this window, so they are removed before the sources, being members,
    // are destroyed after this body ends.
    dtsDadosOrcamento.OnStateChange = nullptr;
    dtsConteudoOrcamento.OnStateChange = nullptr;
    // dtsPadrao comes from the base class, whose part is destroyed after this class's members.
    // Without this line it would still point to cdsDadosOrcamento when that data set is already
    // gone.
    dtsPadrao->SetDataSet(nullptr);
    // Pointer and flag change together, since the pointer counts as valid only while the flag is
    // true. The test leaves them alone when the window being destroyed is not the registered one.
    if (frmManutencaoObra == this) {
        frmManutencaoObra = nullptr;
        boIdCriado = false;
    }
}

}  // namespace orcev::Cli_zqt10300
