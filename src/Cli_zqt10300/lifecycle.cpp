// The window's life: the module's entry, creation and close, and the server
// connection that lives exactly as long as the window.

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10300/window_p.h"
#include "Cli_zqt10301/filtro.h"
#include "forms/application.h"

namespace orcev::Cli_zqt10300 {

TfrmManutencaoObra* frmManutencaoObra = nullptr;
bool boIdCriado = false;
// Built before and destroyed after the module library's start-up object,
// whose destructor runs the shut-down that empties them.
__attribute__((init_priority(1000))) std::string stHabAlteracao;
__attribute__((init_priority(1000))) std::string stAlocado;

void CriaManuObra() {
    Screen->SetCursor(TCursor::crHourGlass);
    if (!boIdCriado) {
        try {
            frmManutencaoObra = Application->CreateForm<TfrmManutencaoObra>(nullptr);
        } catch (...) {
            // The creation failed and destroyed the window; the flag stays
            // false so that the next call tries again, and the user does not
            // keep the hour-glass.
            frmManutencaoObra = nullptr;
            Screen->SetCursor(TCursor::crDefault);
            throw;
        }
        boIdCriado = true;
    }
    frmManutencaoObra->SetWindowState(TWindowState::wsNormal);
    Screen->SetCursor(TCursor::crDefault);
    frmManutencaoObra->Show();
    frmManutencaoObra->BringToFront();
}

void TfrmManutencaoObra::FormCreate(TObject* Sender) {
    TfrmPadraoGrid::FormCreate(Sender);
    if (ModuFili())
        SetChildEnabled(panFiltro, false);
    netManuObra->Open();
    medCdFilial->SetText(FiliProc());
    // After the code: every change of the code clears the name.
    edtNmFilial->SetText(NomeFiliProc());
    Cli_zqt10301::ResetFiltro();
    HabilitaBotao();
}

void TfrmManutencaoObra::FormClose(TObject* Sender, TCloseAction& Action) {
    boIdCriado = false;
    TfrmPadraoGrid::FormClose(Sender, Action);
    netManuObra->Close();
}

// A labour row typed and not yet saved is posted before the window goes; a
// refusal keeps the window open on the row (the throw ends the close).
void TfrmManutencaoObra::FormCloseQuery(TObject*, bool&) {
    PostaPendente();
}

void TfrmManutencaoObra::netManuObraBeforeConnect(TObject*) {
    netManuObra->SetHost(WebURL());
    netManuObra->SetPort(WebPort());
}

// The server answers again after an outage that the window met half way,
// its row moves ended without a word: the labour rows of the budget under
// the cursor come again when those shown are not that budget's (closed, or
// left from the budget before), else the current row's locks are asked
// again, so that the grid and the commands are the server's once more
// without a move of the user's. A row being typed is left as it is.
void TfrmManutencaoObra::netManuObraReconnect(TObject*) {
    const TDataSet& b = cdsDadosOrcamento;
    const TDataSet& r = cdsConteudoOrcamento;
    if (!b.Active() || b.IsEmpty() || Editing(b.State()) || Editing(r.State()))
        return;
    const bool theBudgets = !r.IsEmpty() &&
                            RowText(r, "NRORCAEVENTO") == RowText(b, "NRORCAEVENTO") &&
                            RowText(r, "NRSEQORCAEVE") == RowText(b, "NRSEQORCAEVE");
    if (theBudgets)
        cdsConteudoOrcamentoAfterScroll(&cdsConteudoOrcamento);
    else
        cdsDadosOrcamentoAfterScroll(&cdsDadosOrcamento);
}

void Initialization() {
    boIdCriado = false;
}

void Finalization() {
    stHabAlteracao.clear();
    stAlocado.clear();
}

}  // namespace orcev::Cli_zqt10300

void IniProc() {
    orcev::Cli_zqt10300::CriaManuObra();
}
