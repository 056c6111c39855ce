#pragma once

// What the user does in the maintenance window, as the tests play it.

#include <string>

#include "support/module/module_test.h"

namespace orcev::testing {

// The dialog answered as a confirmation answers it: the record takes the
// values given (marks "T" where nothing restricts), the result is confirmed
// and the window's list reloads while the dialog is still up.
inline TScriptedDriver::TModalScript ConfirmFilter(Cli_zqt10301::TFiltro filtro = {}) {
    if (filtro.Todos.NrOrcamento.empty() && filtro.NrOrcamento.stDe.empty())
        filtro.Todos.NrOrcamento = "T";
    if (filtro.Todos.DtEvento.empty() && filtro.DtEvento.dtDe.Val == 0)
        filtro.Todos.DtEvento = "T";
    if (filtro.Todos.Vendedor.empty() && filtro.Vendedor.stLista.empty())
        filtro.Todos.Vendedor = "T";
    if (filtro.Todos.Cliente.empty() && filtro.Cliente.stLista.empty())
        filtro.Todos.Cliente = "T";
    if (filtro.Todos.TipoEvento.empty() && filtro.TipoEvento.stLista.empty())
        filtro.Todos.TipoEvento = "T";
    return [filtro](TForm* dialog) {
        Cli_zqt10301::Filtro = filtro;
        dialog->SetModalResult(mrOk);
        Cli_zqt10300::frmManutencaoObra->sbtVerificarClick(
            Cli_zqt10300::frmManutencaoObra->sbtVerificar);
    };
}

inline TScriptedDriver::TModalScript CancelFilter() {
    return [](TForm* dialog) { dialog->SetModalResult(mrCancel); };
}

// Types the branch code and leaves the panel for the upper grid; the
// dialog that opens then is answered by `dialog`. Answers whether the focus
// left the panel.
inline bool ChooseBranch(TScriptedDriver& ui, const std::string& code,
                         TScriptedDriver::TModalScript dialog) {
    Cli_zqt10300::TfrmManutencaoObra* w = Cli_zqt10300::frmManutencaoObra;
    if (dialog)
        ui.OnModal("frmFiltroManuOrca", std::move(dialog));
    ui.Fill(w->medCdFilial, code);
    ui.Focus(w->dbgPadrao);
    return w->dbgPadrao->Focused();
}

}  // namespace orcev::testing
