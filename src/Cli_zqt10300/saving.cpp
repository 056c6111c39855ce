// Labour rows: every post and delete saved to the server at once, the
// checks before a delete, cancelling, and the rows' derived texts.

#include "Cli_zqt10300/frmmanutencaoobra.h"

#include "Cli_zqt10300/window_p.h"
#include "rtl/editmask.h"

namespace orcev::Cli_zqt10300 {

void TfrmManutencaoObra::GravaMaoObra(bool merge) {
    TAvi avi(1);
    try {
        CheckResultServ(netManuObra->AppServer().Call("SetMaoObra", {cdsConteudoOrcamento.Delta()}),
                        true, 0);
    } catch (...) {
        // The server stored nothing of the log (it applies all or nothing).
        // The refused change must not go again with the next save, and the
        // grid must not show it as stored: the log empties and the rows come
        // back as the server holds them. The failure itself is what the user
        // hears about; a reload that fails too leaves the rows as they were.
        cdsConteudoOrcamento.MergeChangeLog();
        avi.Hide();
        try {
            CarregaMaoObra();
        } catch (...) {
        }
        throw;
    }
    if (merge)
        cdsConteudoOrcamento.MergeChangeLog();
}

void TfrmManutencaoObra::CarregaMaoObra() {
    Variant data;
    CheckResultServ(netManuObra->AppServer().Call(
                        "GetConteudoOrcamento",
                        {medCdFilial->Text(), RowText(cdsDadosOrcamento, "NRORCAEVENTO"),
                         RowText(cdsDadosOrcamento, "NRSEQORCAEVE")}),
                    true, 0, data);
    cdsConteudoOrcamento.SetData(data);
}

void TfrmManutencaoObra::PostaPendente() {
    if (Editing(cdsConteudoOrcamento.State()))
        cdsConteudoOrcamento.CheckBrowseMode();
}

// A post or a delete holds exactly its own change: the one before was saved
// and merged (or refused and dropped).
void TfrmManutencaoObra::cdsConteudoOrcamentoAfterPost(TDataSet*) {
    if (cdsConteudoOrcamento.ChangeCount() > 0)
        GravaMaoObra(true);
}

void TfrmManutencaoObra::cdsConteudoOrcamentoAfterDelete(TDataSet*) {
    if (cdsConteudoOrcamento.ChangeCount() > 0)
        GravaMaoObra(true);
}

// The labour rows' log goes whatever it holds, and stays unmerged.
void TfrmManutencaoObra::cdsDadosOrcamentoAfterPost(TDataSet*) {
    GravaMaoObra(false);
}

void TfrmManutencaoObra::sbtExcluirClick(TObject* Sender) {
    try {
        const TDataSet& r = cdsConteudoOrcamento;
        const std::string answer =
            netManuObra->AppServer()
                .Call("VerifCntGerada",
                      {RowText(r, "CDFILIAL"), RowText(r, "NRORCAEVENTO"),
                       RowText(r, "NRSEQORCAEVE"), RowText(r, "CDPRODUTO"), RowText(r, "NRTURNO")})
                .AsString();
        stHabAlteracao = answer == "OK" ? std::string() : answer;
        if (answer != "OK")
            MensErro(msgPadrao->Msg("CNT_GERADA"), true);
        TfrmPadraoGrid::sbtExcluirClick(Sender);
        HabilitaBotao();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmManutencaoObra::sbtIncluirClick(TObject* Sender) {
    TfrmPadraoGrid::sbtIncluirClick(Sender);
    dbgMaoObra->SetFocus();
    // The new row starts in the shift, the first column the user fills.
    if (Editing(dtsConteudoOrcamento.State()))
        dbgMaoObra->SetSelectedIndex(IndiceCol(dbgMaoObra, "NRTURNO"));
    dbgMaoObraColEnter(dbgMaoObra);
}

void TfrmManutencaoObra::sbtCancelarClick(TObject*) {
    auto confirma = [&] {
        return msgPadrao->ShowMsg("CANC_OPER", TMsgDlgType::mtConfirmation, mbYesNo, 0) == mrYes;
    };
    if (Editing(dtsDadosOrcamento.State()) && confirma())
        cdsDadosOrcamento.Cancel();
    if (Editing(dtsConteudoOrcamento.State()) && confirma())
        cdsConteudoOrcamento.Cancel();
}

void TfrmManutencaoObra::cdsConteudoOrcamentoAfterCancel(TDataSet*) {
    HabilitaBotao();
    CarregaMaoObra();
}

void TfrmManutencaoObra::dtsConteudoOrcamentoStateChange(TDataSource*) {
    // A row that came with the budget is never edited: the edit ends at
    // once, and the cancel reloads the rows (its own state change runs in
    // between; what follows sees the state as it is now).
    if (dtsConteudoOrcamento.State() == TDataSetState::dsEdit &&
        RowText(cdsConteudoOrcamento, "IDMOBRAEXTRA") == "N")
        cdsConteudoOrcamento.Cancel();
    HabilitaBotao();
    const TDataSetState state = dtsConteudoOrcamento.State();
    if (state == TDataSetState::dsInsert)
        cdsConteudoOrcamento.FieldByName("IDMOBRAEXTRA")->SetAsString("S");
    if (Editing(state))
        SetChildEnabled(panFiltro, false);
    else if (!ModuFili())
        SetChildEnabled(panFiltro, true);
}

void TfrmManutencaoObra::cdsConteudoOrcamentoCalcFields(TDataSet*) {
    const TDataSet& r = cdsConteudoOrcamento;
    const std::string code = r.FieldByName("CDARVPROD")->AsString();
    const std::string name = r.FieldByName("NMPRODUTO")->AsString();
    // A row with neither (one just inserted) has no caption yet.
    if (code.empty() && name.empty())
        return;
    r.FieldByName("CDNMORCAMOBRA")
        ->SetAsString((code.empty() ? code : FormatMaskText(DBPict(0), code)) + " - " + name);
}

void TfrmManutencaoObra::cdsConteudoOrcamentoIDMOBRAEXTRAGetText(TField* Sender, std::string& Text,
                                                                 bool) {
    const std::string mark = Sender->AsString();
    if (mark == "N")
        Text = msgPadrao->Msg("Original");
    else if (mark == "S")
        Text = msgPadrao->Msg("Extra");
    else
        Text.clear();
}

}  // namespace orcev::Cli_zqt10300
