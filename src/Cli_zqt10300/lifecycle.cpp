// The window's life: the module's entry, creation and close, and the server
// connection that lives exactly as long as the window.

#include "Cli_zqt10300/frmmanutencaoobra.h"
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
