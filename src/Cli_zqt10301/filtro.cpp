#include "Cli_zqt10301/filtro.h"

namespace orcev::Cli_zqt10301 {

// The module's shut-down empties these texts from the destructor of a
// static object of the module library, which is built before this unit's
// objects and would otherwise be destroyed after them (at process exit or
// unload). The priority builds them before, and destroys them after, every
// object without one.
__attribute__((init_priority(1000))) TFiltro Filtro;
TfrmFiltroManuOrca* frmFiltroManuOrca = nullptr;
bool boIdCriado = false;

__attribute__((init_priority(1000))) std::string stVendedor;
__attribute__((init_priority(1000))) std::string stCliente;
__attribute__((init_priority(1000))) std::string stTipoEvento;
__attribute__((init_priority(1000))) std::string stNrOrcamento;
__attribute__((init_priority(1000))) std::string stTDtEvento;
__attribute__((init_priority(1000))) std::string stTTipoEvento;
__attribute__((init_priority(1000))) std::string stTCliente;
__attribute__((init_priority(1000))) std::string stTVendedor;

void ResetFiltro() {
    Filtro.NrOrcamento.boTodos = true;
    Filtro.NrOrcamento.stDe.clear();
    Filtro.NrOrcamento.stAte.clear();
    Filtro.DtEvento.boTodos = true;
    Filtro.DtEvento.dtDe = TDateTime(0);
    Filtro.DtEvento.dtAte = TDateTime(0);
    Filtro.Vendedor.boTodos = true;
    Filtro.Vendedor.stLista.clear();
    Filtro.Cliente.boTodos = true;
    Filtro.Cliente.stLista.clear();
    Filtro.TipoEvento.boTodos = true;
    Filtro.TipoEvento.stLista.clear();
}

void Initialization() {
    boIdCriado = false;
}

void Finalization() {
    // Every text of the record first, then the working texts from the last
    // declared back to the first.
    Filtro.NrOrcamento.stDe.clear();
    Filtro.NrOrcamento.stAte.clear();
    Filtro.Vendedor.stLista.clear();
    Filtro.Cliente.stLista.clear();
    Filtro.TipoEvento.stLista.clear();
    Filtro.Todos = TTodos{};
    stTVendedor.clear();
    stTCliente.clear();
    stTTipoEvento.clear();
    stTDtEvento.clear();
    stNrOrcamento.clear();
    stTipoEvento.clear();
    stCliente.clear();
    stVendedor.clear();
}

}  // namespace orcev::Cli_zqt10301
