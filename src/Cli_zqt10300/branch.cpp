// The branch panel, the budget list and its derived texts.

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10301/frmfiltromanuorca.h"

namespace orcev::Cli_zqt10300 {

void TfrmManutencaoObra::FormActivate(TObject*) {
    const std::string picture = DBPict(0);
    for (TClientDataSet* ds : {&cdsConteudoOrcamento, &cdsProduto, &cdsPesqMaoObra, &cdsVd_MaoObra})
        ds->FieldByName("CDARVPROD")->SetEditMask(picture);
    medCdFilial->SetText(FiliProc());
    edtNmFilial->SetText(NomeFiliProc());
    if (ModuFili()) sbtFiltrarClick(sbtFiltrar);
}
void TfrmManutencaoObra::panFiltroEnter(TObject*) {}
void TfrmManutencaoObra::panFiltroExit(TObject*) {}
void TfrmManutencaoObra::medCdFilialChange(TObject*) {}
void TfrmManutencaoObra::btnFilialBeforePesq(TObject*, bool&) {}
void TfrmManutencaoObra::btnFilialAfterPesq(TObject*) {}
void TfrmManutencaoObra::sbtFiltrarClick(TObject*) {
    Cli_zqt10301::CriaFiltroEnco();
    // A confirmation has reloaded the list already; a cancel with rows keeps
    // them. A cancel with no list to work on sends the user back to the
    // branch code and ends the action without a word.
    if (Cli_zqt10301::frmFiltroManuOrca->ModalResult() == mrCancel && cdsDadosOrcamento.IsEmpty()) {
        if (medCdFilial->Enabled() && medCdFilial->CanFocus()) medCdFilial->SetFocus();
        throw EAbort();
    }
}

void TfrmManutencaoObra::mnuFiltrarClick(TObject*) { sbtFiltrarClick(sbtFiltrar); }
void TfrmManutencaoObra::sbtVerificarClick(TObject*) {}
void TfrmManutencaoObra::dbgPadraoEnter(TObject*) {}
void TfrmManutencaoObra::dtsDadosOrcamentoStateChange(TDataSource*) {}
void TfrmManutencaoObra::cdsDadosOrcamentoAfterScroll(TDataSet*) {}
void TfrmManutencaoObra::cdsDadosOrcamentoCalcFields(TDataSet*) {}
void TfrmManutencaoObra::cdsDadosOrcamentoIDSITUORCEVEGetText(TField*, std::string&, bool) {}
void TfrmManutencaoObra::Vd_Filial() {}
void TfrmManutencaoObra::Vd_Orcamento() {}

}  // namespace orcev::Cli_zqt10300
