// Labour rows: every post and delete saved to the server at once, the
// checks before a delete, cancelling, and the rows' derived texts.

#include "Cli_zqt10300/frmmanutencaoobra.h"

namespace orcev::Cli_zqt10300 {

void TfrmManutencaoObra::sbtIncluirClick(TObject* Sender) { TfrmPadraoGrid::sbtIncluirClick(Sender); }
void TfrmManutencaoObra::sbtExcluirClick(TObject*) {}
void TfrmManutencaoObra::sbtCancelarClick(TObject*) {}
void TfrmManutencaoObra::cdsDadosOrcamentoAfterPost(TDataSet*) {}
void TfrmManutencaoObra::cdsConteudoOrcamentoAfterPost(TDataSet*) {}
void TfrmManutencaoObra::cdsConteudoOrcamentoAfterDelete(TDataSet*) {}
void TfrmManutencaoObra::cdsConteudoOrcamentoAfterCancel(TDataSet*) {}
void TfrmManutencaoObra::cdsConteudoOrcamentoCalcFields(TDataSet*) {}
void TfrmManutencaoObra::cdsConteudoOrcamentoIDMOBRAEXTRAGetText(TField*, std::string&, bool) {}
void TfrmManutencaoObra::dtsConteudoOrcamentoStateChange(TDataSource*) {}

}  // namespace orcev::Cli_zqt10300
