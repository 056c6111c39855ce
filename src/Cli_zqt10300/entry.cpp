// Labour rows: the pickers, the key filter and the validation of a row.

#include "Cli_zqt10300/frmmanutencaoobra.h"

namespace orcev::Cli_zqt10300 {

void TfrmManutencaoObra::dbgMaoObraColExit(TObject*) {}
void TfrmManutencaoObra::dbgMaoObraEditButtonClick(TObject*) {}
void TfrmManutencaoObra::dbgMaoObraKeyPress(TObject*, char32_t&) {}
void TfrmManutencaoObra::cdsConteudoOrcamentoBeforePost(TDataSet*) {}
void TfrmManutencaoObra::Vd_Turno(bool) {}
void TfrmManutencaoObra::Vd_MaoObra(bool) {}
void TfrmManutencaoObra::Vd_Quantidade(bool) {}
void TfrmManutencaoObra::Vd_Virgula(TDBGrid*, const std::string&, char32_t&) {}

}  // namespace orcev::Cli_zqt10300
