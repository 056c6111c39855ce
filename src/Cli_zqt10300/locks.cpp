// Row locks of the current labour row, the grid's editing rule and the
// commands set from the window's state.

#include "Cli_zqt10300/frmmanutencaoobra.h"

namespace orcev::Cli_zqt10300 {

namespace {

// The text of a field of the current row; a list that is closed or has no
// current row gives the empty text.
std::string RowText(const TDataSet& ds, std::string_view field) {
    if (!ds.Active() || ds.IsEmpty())
        return {};
    return ds.FieldByName(field)->AsString();
}

bool HasRows(const TDataSet& ds) {
    return ds.Active() && !ds.IsEmpty();
}

bool Editing(const TDataSet& ds) {
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

}  // namespace

std::string MotivoBloqueio(const std::string& extra, const std::string& habAlteracao,
                           const std::string& alocado) {
    if (extra == "N")
        return "Linha original do orçamento: não pode ser alterada";
    if (extra.empty())
        return {};
    if (habAlteracao == "GERADA")
        return "Contas a pagar já geradas: não pode ser alterada nem excluída";
    if (!EmptyString(habAlteracao))
        return "Bloqueada pelo servidor (" + habAlteracao + "): não pode ser alterada";
    if (!EmptyString(alocado)) {
        // The server names the first professional: "Mão de obra alocada a
        // Paulo Mendes (turno 2) e mais 1 profissional".
        constexpr std::string_view kServers = "Mão de obra alocada a ";
        std::string who = alocado.starts_with(kServers)
                              ? "Alocada a " + alocado.substr(kServers.size())
                              : alocado;
        return who + ": não pode ser alterada";
    }
    return {};
}

void TfrmManutencaoObra::cdsConteudoOrcamentoAfterScroll(TDataSet*) {
    if (boRetomando)
        return;
    const TDataSet& r = cdsConteudoOrcamento;
    const std::string filial = RowText(r, "CDFILIAL");
    const std::string orcamento = RowText(r, "NRORCAEVENTO");
    const std::string sequencia = RowText(r, "NRSEQORCAEVE");
    const std::string produto = RowText(r, "CDPRODUTO");
    // The two locks are independent reads of the row: asked together, in
    // one wait. An answer that is an error throws on its conversion, the
    // first before the second is stored, and nothing after it runs.
    const std::vector<Variant> locks = netManuObra->AppServer().CallTogether({
        {"VerifCntGerada", {filial, orcamento, sequencia, produto, RowText(r, "NRTURNO")}},
        {"MObraAlocada", {filial, orcamento, sequencia, produto}},
    });
    stHabAlteracao = locks[0].AsString();
    stAlocado = locks[1].AsString();
    if (stHabAlteracao == "OK")
        stHabAlteracao.clear();
    dbgMaoObraColEnter(dbgMaoObra);
    HabilitaBotao();
}

void TfrmManutencaoObra::dbgMaoObraEnter(TObject*) {
    dtsPadrao->SetDataSet(&cdsConteudoOrcamento);
    cdsConteudoOrcamentoAfterScroll(&cdsConteudoOrcamento);
}

void TfrmManutencaoObra::dbgMaoObraColEnter(TObject*) {
    const bool extra = RowText(cdsConteudoOrcamento, "IDMOBRAEXTRA") == "S";
    const bool editable = extra && EmptyString(stHabAlteracao) && EmptyString(stAlocado);
    dbgMaoObra->SetOption(dgEditing, editable);
    const TColumnButtonStyle button =
        editable ? TColumnButtonStyle::cbsEllipsis : TColumnButtonStyle::cbsNone;
    for (const char* field : {"NRTURNO", "CDARVPROD"}) {
        int col = IndiceCol(dbgMaoObra, field);
        if (col >= 0)
            dbgMaoObra->Columns(col)->SetButtonStyle(button);
    }
}

void TfrmManutencaoObra::HabilitaBotao() {
    const bool editing = Editing(cdsConteudoOrcamento);
    TWinControl* focus = ActiveControl();
    const bool onLabour = focus == dbgMaoObra;
    const bool onGrid = onLabour || focus == dbgPadrao;
    const bool free = EmptyString(stHabAlteracao);
    const bool labourRows = HasRows(cdsConteudoOrcamento);
    const bool extra =
        labourRows && cdsConteudoOrcamento.FieldByName("IDMOBRAEXTRA")->AsString() == "S";

    sbtIncluir->SetEnabled(!editing && onLabour && free);
    sbtAlterar->SetEnabled(!editing && labourRows && extra && onLabour && free);
    sbtExcluir->SetEnabled(!editing && labourRows && extra && onLabour &&
                           stHabAlteracao != "GERADA");
    sbtLocalizar->SetEnabled(!editing && HasRows(cdsDadosOrcamento) && onGrid);
    sbtVerificar->SetEnabled(sbtLocalizar->Enabled());
    sbtFiltrar->SetEnabled(!editing && onGrid);

    mnuIncluir->SetEnabled(sbtIncluir->Enabled());
    mnuAlterar->SetEnabled(sbtAlterar->Enabled());
    mnuExcluir->SetEnabled(sbtExcluir->Enabled());
    mnuLocalizar->SetEnabled(sbtLocalizar->Enabled());
    mnuVerificar->SetEnabled(sbtVerificar->Enabled());
    mnuFiltrar->SetEnabled(sbtFiltrar->Enabled());
    mnuGravar->SetEnabled(sbtGravar->Enabled());
    mnuConsultar->SetEnabled(sbtConsultar->Enabled());
    // The history of the budget under the cursor, whichever list has the focus.
    mnuHistorico->SetEnabled(!editing && HasRows(cdsDadosOrcamento));
    lblMotivo->SetCaption(onLabour && labourRows && !editing
                              ? MotivoBloqueio(RowText(cdsConteudoOrcamento, "IDMOBRAEXTRA"),
                                               stHabAlteracao, stAlocado)
                              : std::string());
}

}  // namespace orcev::Cli_zqt10300
