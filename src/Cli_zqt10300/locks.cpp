// Row locks of the current labour row, the grid's editing rule and the
// commands set from the window's state.

#include "Cli_zqt10300/frmmanutencaoobra.h"

namespace orcev::Cli_zqt10300 {

void TfrmManutencaoObra::cdsConteudoOrcamentoAfterScroll(TDataSet*) {}
void TfrmManutencaoObra::dbgMaoObraEnter(TObject*) {}
void TfrmManutencaoObra::dbgMaoObraColEnter(TObject*) {}
void TfrmManutencaoObra::HabilitaBotao() {}

}  // namespace orcev::Cli_zqt10300
