#pragma once

// The budget filter record and the working values of the filter dialog:
// process-wide, owned by this unit, alive as long as the module is loaded.
// Only the user-interface thread touches them.

#include <string>

#include "rtl/datetime.h"

namespace orcev::Cli_zqt10301 {

class TfrmFiltroManuOrca;

// Every criterion reaches the server as its values plus an all-mark in
// TTodos: "T" when it does not restrict the list, empty when it does. The
// flags overlap the marks; only the marks are ever sent.
struct TNrOrcamento {
    bool boTodos = false;
    std::string stDe;   // first budget number, at most 10 characters
    std::string stAte;  // last budget number
};

struct TDtEvento {
    bool boTodos = false;
    TDateTime dtDe;
    TDateTime dtAte;
};

struct TVendedor {
    bool boTodos = false;
    std::string stLista;  // seller codes as the list search writes them
};

struct TCliente {
    bool boTodos = false;
    std::string stLista;  // customer codes
};

struct TTipoEvento {
    bool boTodos = false;
    std::string stLista;  // event-type codes
};

struct TTodos {
    std::string NrOrcamento;
    std::string DtEvento;
    std::string Vendedor;
    std::string Cliente;
    std::string TipoEvento;
};

struct TFiltro {
    TNrOrcamento NrOrcamento;
    TDtEvento DtEvento;
    TVendedor Vendedor;
    TCliente Cliente;
    TTipoEvento TipoEvento;
    TTodos Todos;
};

// The filter in force.
extern TFiltro Filtro;

// The dialog while one exists, and its create-once flag.
extern TfrmFiltroManuOrca* frmFiltroManuOrca;
extern bool boIdCriado;

// Working values of the dialog: the lists chosen in its searches and the
// all-marks that a confirmation copies into Filtro.Todos.
extern std::string stVendedor;
extern std::string stCliente;
extern std::string stTipoEvento;
extern std::string stNrOrcamento;
extern std::string stTDtEvento;
extern std::string stTTipoEvento;
extern std::string stTCliente;
extern std::string stTVendedor;

// The maintenance window's reset while it is created: every value of the
// record back to "no restriction", in field order; the five all-marks of
// Todos are left as they are.
void ResetFiltro();

// The unit's start-up and shut-down, once per load and unload of the module.
void Initialization();
void Finalization();

}  // namespace orcev::Cli_zqt10301
