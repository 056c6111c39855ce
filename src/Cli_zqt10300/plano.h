#pragma once

// What the labour lists say outside the window: the budget's labour plan
// (its header, its rows grouped by shift, the charged and paid totals and
// the margin) for printing, and the CSV text of a grid for a spreadsheet.
// Plain code over the data sets, without a display: the window's handlers
// (export.cpp) hand the results to the UI driver.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/report.h"
#include "rtl/datetime.h"

namespace orcev {
class TDataPacket;
class TDataSet;
class TDBGrid;
class TField;
}  // namespace orcev

namespace orcev::Cli_zqt10300 {

struct TLinhaPlano {
    std::string CdArvProd;  // the labour code as the grid shows it
    std::string NmProduto;
    std::string Tipo;  // "Original" or "Extra"
    double Quantidade = 0;
    int64_t Cobrado = 0;  // quantity times the charged price, in centavos
    int64_t Pago = 0;     // quantity times the paid price
};

struct TTotalPlano {
    double Quantidade = 0;
    int64_t Cobrado = 0;
    int64_t Pago = 0;
    int64_t Margem() const { return Cobrado - Pago; }
    void Soma(const TLinhaPlano& l) {
        Quantidade += l.Quantidade;
        Cobrado += l.Cobrado;
        Pago += l.Pago;
    }
};

struct TTurnoPlano {
    std::string NrTurno;
    std::string DsTurno;
    std::vector<TLinhaPlano> Linhas;
    TTotalPlano Total;
};

struct TPlanoMaoObra {
    std::string CdFilial, NmFilial;
    std::string NrOrcamento, NrSequencia;
    std::string Cliente;
    std::string Situacao;  // the situation's text, as the budget list shows it
    TDateTime DtEvento = TDateTime::NoDate();
    std::vector<TTurnoPlano> Turnos;  // by shift number
    TTotalPlano Total;
};

// The plan of the current row of `budgets` (cdsDadosOrcamento's fields)
// over every row of `labour` (cdsConteudoOrcamento's). Reads the rows as
// the grids show them, without moving either cursor. Shifts come in the
// order of their numbers, a shift's rows in the list's order.
TPlanoMaoObra MontaPlano(const std::string& cdFilial, const std::string& nmFilial,
                         TDataSet& budgets, TDataSet& labour);

// The report of a plan in the user's formats; `emitido` is when it was
// issued.
TReport RelatorioPlano(const TPlanoMaoObra& plano, TDateTime emitido);

// A column of a CSV export beyond the grid's own: its title and the text of
// each row of the grid's data set (as DisplayRowCount counts them).
struct TColunaExtra {
    std::string Titulo;
    std::function<std::string(int row)> Texto;
};

// The CSV of a grid as a spreadsheet in Brazil reads it: UTF-8 with a
// byte-order mark, ";" between fields, the grid's column titles, then one
// line per row of the grid with the texts it shows, except that numbers
// have no thousands separator (so that they stay numbers: "1234,50") and
// dates are dd/mm/aaaa (with the time when it is not midnight); then the
// extra columns. Reads the rows without moving the cursor.
std::string GridCsv(TDBGrid& grid, const std::vector<TColunaExtra>& extras = {});

// The extra columns of the labour rows: the charged and paid prices and the
// row's values (quantity times price, rounded to the cent), of the data
// set's rows.
std::vector<TColunaExtra> ColunasValoresMaoObra(TDataSet& labour);

// The extra columns of the budget list: each budget's charged and paid
// values, from GetValoresOrcamento's packet (a budget it lacks has none).
std::vector<TColunaExtra> ColunasValoresOrcamento(TDataSet& budgets, const TDataPacket& valores);

// A money value in centavos as the spreadsheet reads it ("1234,50").
std::string CsvMoeda(int64_t centavos);

}  // namespace orcev::Cli_zqt10300
