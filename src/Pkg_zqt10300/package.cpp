// The module's start-up and shut-down: each unit's, once per load and unload
// of the library, in the order the units depend on each other (the filter
// unit first up, last down).

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10301/filtro.h"

namespace {

struct TPackage {
    TPackage() {
        orcev::Cli_zqt10301::Initialization();
        orcev::Cli_zqt10300::Initialization();
    }
    ~TPackage() {
        orcev::Cli_zqt10300::Finalization();
        orcev::Cli_zqt10301::Finalization();
    }
};

const TPackage package;

}  // namespace
