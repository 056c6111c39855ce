#include "Cli_zqt10301/filtro.h"

namespace orcev::Cli_zqt10301 {

TFiltro Filtro;
TfrmFiltroManuOrca* frmFiltroManuOrca = nullptr;
bool boIdCriado = false;

std::string stVendedor;
std::string stCliente;
std::string stTipoEvento;
std::string stNrOrcamento;
std::string stTDtEvento;
std::string stTTipoEvento;
std::string stTCliente;
std::string stTVendedor;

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

void Initialization() { boIdCriado = false; }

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
