// The branch panel, the budget list and its derived texts.

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10301/frmfiltromanuorca.h"

namespace orcev::Cli_zqt10300 {

void TfrmManutencaoObra::FormActivate(TObject*) {
    const std::string picture = DBPict(0);
    for (TClientDataSet* ds : {&cdsConteudoOrcamento, &cdsProduto, &cdsPesqMaoObra, &cdsVd_MaoObra})
        ds->FieldByName("CDARVPROD")->SetEditMask(picture);
    // The lists on screen, the code shown and every call's branch are one
    // branch: when the host's branch replaces another one, that branch's
    // lists close (a labour row being typed is posted first; a refusal
    // keeps the user on it, under the branch it was typed for), and the
    // user is back at the branch code.
    const bool closing = FiliProc() != medCdFilial->Text() &&
                         (cdsDadosOrcamento.Active() || cdsConteudoOrcamento.Active());
    if (closing) {
        PostaPendente();
        cdsDadosOrcamento.Close();
        cdsConteudoOrcamento.Close();
    }
    medCdFilial->SetText(FiliProc());
    edtNmFilial->SetText(NomeFiliProc());
    if (closing) {
        FocaFilial();
        HabilitaBotao();
    }
    if (ModuFili())
        sbtFiltrarClick(sbtFiltrar);
}
void TfrmManutencaoObra::panFiltroEnter(TObject*) {
    // While the branch can be changed, no list is shown.
    cdsDadosOrcamento.Close();
    cdsConteudoOrcamento.Close();
    sbtFiltrar->SetEnabled(false);
    // The code in the panel is not checked until the panel is left: every
    // command that would load a list for it (the filter's menu item and
    // Ctrl+L too, the reload) is off meanwhile.
    HabilitaBotao();
}

// Vd_Filial comes first because it replaces the typed code with the one found in the database, and
// sbtVerificarClick sends that text to the server. An EAbort out of the filter skips
// HabilitaBotao.
void TfrmManutencaoObra::panFiltroExit(TObject*) {
    Vd_Filial();
    Vd_Orcamento();
    sbtFiltrarClick(sbtFiltrar);
    HabilitaBotao();
}

// A name must not stay beside a code it was not read for; whoever sets the code fills the name in
// afterwards.
void TfrmManutencaoObra::medCdFilialChange(TObject*) {
    edtNmFilial->SetText("");
}

void TfrmManutencaoObra::btnFilialBeforePesq(TObject*, bool&) {
    // The list holds every branch as the database has them now.
    qryFilial.Close();
    qryFilial.Open();
}

void TfrmManutencaoObra::btnFilialAfterPesq(TObject*) {
    medCdFilial->SetText(qryFilial.FieldByName("CDFILIAL")->AsString());
    edtNmFilial->SetText(qryFilial.FieldByName("NMFILIAL")->AsString());
}
void TfrmManutencaoObra::sbtFiltrarClick(TObject*) {
    Cli_zqt10301::CriaFiltroEnco();
    // A confirmation has reloaded the list already; a cancel with rows keeps
    // them. A cancel with no list to work on sends the user back to the
    // branch code and ends the action without a word.
    if (Cli_zqt10301::frmFiltroManuOrca->ModalResult() == mrCancel && cdsDadosOrcamento.IsEmpty()) {
        if (medCdFilial->Enabled())
            FocaFilial();
        throw EAbort();
    }
}

void TfrmManutencaoObra::mnuFiltrarClick(TObject*) {
    sbtFiltrarClick(sbtFiltrar);
}
std::vector<Variant> TfrmManutencaoObra::ArgsOrcamentos() const {
    using Cli_zqt10301::Filtro;
    return {medCdFilial->Text(),
            ByRef(Filtro.NrOrcamento.stDe),
            ByRef(Filtro.NrOrcamento.stAte),
            ByRef(Filtro.Todos.NrOrcamento),
            ByRef(Filtro.DtEvento.dtDe),
            ByRef(Filtro.DtEvento.dtAte),
            ByRef(Filtro.Todos.DtEvento),
            ByRef(Filtro.Vendedor.stLista),
            ByRef(Filtro.Todos.Vendedor),
            ByRef(Filtro.Cliente.stLista),
            ByRef(Filtro.Todos.Cliente),
            ByRef(Filtro.TipoEvento.stLista),
            ByRef(Filtro.Todos.TipoEvento)};
}

void TfrmManutencaoObra::sbtVerificarClick(TObject*) {
    ActiveShowAvi(nullptr, 6, msgPadrao->Msg("Verif_Server"));
    try {
        Variant result = netManuObra->AppServer().Call("GetDadosOrcamento", ArgsOrcamentos());
        cdsDadosOrcamento.SetData(CheckResultServ(result, true, 0));
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    DeactiveShowAvi();
}

void TfrmManutencaoObra::dbgPadraoEnter(TObject*) {
    dtsPadrao->SetDataSet(&cdsDadosOrcamento);
    HabilitaBotao();
}

// The contents belong to one budget row, so they are dropped when the list changes state;
// cdsDadosOrcamentoAfterScroll loads them again.
void TfrmManutencaoObra::dtsDadosOrcamentoStateChange(TDataSource*) {
    cdsConteudoOrcamento.Close();
}

// Another budget replaces the labour rows: a row typed and not yet saved is
// posted first, never dropped with them; a refusal keeps the user on the
// row, and the budget list does not move.
void TfrmManutencaoObra::cdsDadosOrcamentoBeforeScroll(TDataSet*) {
    PostaPendente();
}

void TfrmManutencaoObra::cdsDadosOrcamentoAfterScroll(TDataSet*) {
    ActiveShowAvi(nullptr, 6, msgPadrao->Msg("Verif_Server"));
    try {
        Variant result = netManuObra->AppServer().Call(
            "GetConteudoOrcamento",
            {medCdFilial->Text(), cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->Text(),
             cdsDadosOrcamento.FieldByName("NRSEQORCAEVE")->Text()});
        cdsConteudoOrcamento.SetData(CheckResultServ(result, true, 0));
    } catch (...) {
        DeactiveShowAvi();
        // The rows held are the budget's the user has left: kept under the
        // new budget they would be edited and deleted as its own. They close.
        cdsConteudoOrcamento.Close();
        throw;
    }
    DeactiveShowAvi();
}

// Budget 120, sequence 01 and client X give "120\01 - X".
void TfrmManutencaoObra::cdsDadosOrcamentoCalcFields(TDataSet*) {
    const TDataSet& b = cdsDadosOrcamento;
    // The calculated field cuts the caption to its 60 characters.
    b.FieldByName("CDNMORCAMOBRA")
        ->SetAsString(b.FieldByName("NRORCAEVENTO")->AsString() + "\\" +
                      b.FieldByName("NRSEQORCAEVE")->AsString() + " - " +
                      b.FieldByName("CLIENTE")->AsString());
}

void TfrmManutencaoObra::cdsDadosOrcamentoIDSITUORCEVEGetText(TField* Sender, std::string& Text,
                                                              bool) {
    static constexpr std::pair<const char*, const char*> kSituacoes[] = {
        {"3", "FC"}, {"4", "EP"}, {"5", "EM"}, {"6", "ET"}, {"2", "AP"}};
    const std::string code = Sender->AsString();
    // Codes are compared as whole texts: "3" shows the message FC, and a code outside the table
    // leaves Text as the caller passed it.
    for (const auto& [value, key] : kSituacoes) {
        if (code == value) {
            Text = msgPadrao->Msg(key);
            return;
        }
    }
}

// The branch code takes the focus before its message, when it can.
void TfrmManutencaoObra::FocaFilial() {
    if (medCdFilial->CanFocus())
        medCdFilial->SetFocus();
}

void TfrmManutencaoObra::Vd_Filial() {
    if (EmptyString(medCdFilial->Text())) {
        FocaFilial();
        MensErro(msgPadrao->Msg("FILI_N_INF"), true);
    }
    // The code is adjusted to 4 before it becomes the query parameter, so the lookup sees the
    // adjusted form and not the raw typing.
    medCdFilial->SetText(Ajusta(medCdFilial->Text(), 4));
    // Closed first, so that Open runs the query again with the new parameter.
    qryVdFilial.Close();
    qryVdFilial.ParamByName("P_CDFILIAL")->SetAsString(medCdFilial->Text());
    qryVdFilial.Open();
    if (qryVdFilial.IsEmpty()) {
        FocaFilial();
        MensErro(msgPadrao->Msg("FILI_N_CAD"), true);
    }
    medCdFilial->SetText(qryVdFilial.FieldByName("CDFILIAL")->AsString());
    edtNmFilial->SetText(qryVdFilial.FieldByName("NMFILIAL")->AsString());
}

// Only the presence of a branch code is tested here; no budget is looked up.
void TfrmManutencaoObra::Vd_Orcamento() {
    if (medCdFilial->Text().empty()) {
        FocaFilial();
        MensErro(msgPadrao->Msg("FILI_N_INF"), true);
    }
}

}  // namespace orcev::Cli_zqt10300
