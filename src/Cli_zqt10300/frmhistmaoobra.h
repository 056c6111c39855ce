#pragma once

// The history of the current budget's labour rows (menu Manutenção →
// Histórico, Ctrl+H): who changed what and when, newest first, read from
// the application server once as the dialog opens. Read-only.

#include <string>

#include "contracts/framework.h"

namespace orcev::Cli_zqt10300 {

class TfrmHistMaoObra : public TForm {
public:
    // `history` is GetHistMaoObra's packet (it goes through CheckResultServ
    // before); `budget` the budget's number and sequence as the title shows
    // them ("0000001001/01").
    TfrmHistMaoObra(const Variant& history, const std::string& budget);
    ~TfrmHistMaoObra() override;

    TLabel* lblOrcamento;
    TDBGrid* dbgHistorico;
    TLabel* lblVazio;
    TButton* btnFechar;

    TClientDataSet cdsHistMaoObra;
    TDataSource dtsHistMaoObra;
};

// The display text of a history line's change and of its user, as the
// dialog's grid shows them ("Alteração (era turno 1, 01.01.0001)", "maria
// (não verificado)").
std::string HistChangeText(const std::string& op, const std::string& turnoAnt,
                           const std::string& labourAnt);
std::string HistUserText(const std::string& login, bool verified);

}  // namespace orcev::Cli_zqt10300
