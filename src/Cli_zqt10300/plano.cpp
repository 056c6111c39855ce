/*
 * Turns the labour and budget lists into two kinds of output: a plan grouped by shift that becomes
 * a printable report, and the CSV text of a grid. MontaPlano does the reading and adding up, and
 * RelatorioPlano then works from the finished plan alone, without touching a data set. GridCsv
 * walks the visible columns row by row and calls each extra column's function with the same row
 * index. Amounts are rounded to whole centavos as soon as they are computed or read, are added as
 * integers, and become text only at the end.
 */
#include "Cli_zqt10300/plano.h"

#include <algorithm>
#include <map>

#include "data/dataset.h"
#include "data/field.h"
#include "data/packet.h"
#include "forms/dbgrids.h"
#include "rtl/csv.h"
#include "rtl/formats.h"
#include "rtl/money.h"

namespace orcev::Cli_zqt10300 {

namespace {

// The spreadsheet's own conventions, whatever the desk's formats are: a
// file opened in Brazil reads a decimal comma and dd/mm/aaaa.
const TFormatSettings& Planilha() {
    static const TFormatSettings fs{};
    return fs;
}

// "#,##0.00" without its grouping: the digits a spreadsheet reads as one
// number.
std::string SemMilhar(const std::string& format) {
    // The comma in a display format is the grouping mark whatever the locale, so dropping it turns
    // "#,##0.00" into "###0.00" and leaves the decimals alone.
    std::string f;
    for (char c : format)
        if (c != ',')
            f += c;
    return f;
}

// A null quantity or price counts as zero, so an incomplete row adds nothing to a total instead of
// stopping the calculation.
double Numero(const Variant& v) {
    return v.IsNull() ? 0.0 : v.AsFloat();
}

}  // namespace

TPlanoMaoObra MontaPlano(const std::string& cdFilial, const std::string& nmFilial,
                         TDataSet& budgets, TDataSet& labour) {
    TPlanoMaoObra p;
    p.CdFilial = cdFilial;
    p.NmFilial = nmFilial;
    // With no current budget the header texts stay empty and the date stays NoDate, but the labour
    // rows below are still collected.
    if (budgets.Active() && !budgets.IsEmpty()) {
        p.NrOrcamento = budgets.FieldByName("NRORCAEVENTO")->AsString();
        p.NrSequencia = budgets.FieldByName("NRSEQORCAEVE")->AsString();
        p.Cliente = budgets.FieldByName("CLIENTE")->AsString();
        p.Situacao = budgets.FieldByName("IDSITUORCEVE")->DisplayText();
        TField* dt = budgets.FieldByName("DTEVENTO");
        if (!dt->IsNull())
            p.DtEvento = dt->AsDateTime();
    }
    // A closed labour list gives a plan with its header and no shifts, which RelatorioPlano prints
    // without a grand total.
    if (!labour.Active())
        return p;
    TField* nrTurno = labour.FieldByName("NRTURNO");
    TField* dsTurno = labour.FieldByName("DSTURNO");
    TField* cdArvProd = labour.FieldByName("CDARVPROD");
    TField* nmProduto = labour.FieldByName("NMPRODUTO");
    TField* tipo = labour.FieldByName("IDMOBRAEXTRA");
    TField* qt = labour.FieldByName("QTPRODMOBRA");
    TField* cobr = labour.FieldByName("VRCOBRMOBRA");
    TField* pago = labour.FieldByName("VRPAGOMOBRA");
    for (int row = 0, n = labour.DisplayRowCount(); row < n; ++row) {
        const std::string turno = labour.DisplayRowText(row, nrTurno, false);
        // The shift is searched among all those met so far, because the rows of one shift need not
        // be adjacent in the list. A new shift takes its description from the first of its rows.
        auto t = std::find_if(p.Turnos.begin(), p.Turnos.end(),
                              [&](const TTurnoPlano& x) { return x.NrTurno == turno; });
        if (t == p.Turnos.end()) {
            p.Turnos.push_back({turno, labour.DisplayRowText(row, dsTurno), {}, {}});
            // The push_back may move the vector's storage, so the iterator is taken again from the
            // end before it is used.
            t = p.Turnos.end() - 1;
        }
        TLinhaPlano l;
        l.CdArvProd = labour.DisplayRowText(row, cdArvProd);
        l.NmProduto = labour.DisplayRowText(row, nmProduto);
        l.Tipo = labour.DisplayRowText(row, tipo);
        l.Quantidade = Numero(labour.DisplayRowValue(row, qt));
        // Each row is rounded before it is added, so the printed rows add up exactly to the
        // totals: 3 at 33.333 is 99.999, stored as 10000 centavos.
        l.Cobrado = RoundToCents(l.Quantidade * Numero(labour.DisplayRowValue(row, cobr)));
        l.Pago = RoundToCents(l.Quantidade * Numero(labour.DisplayRowValue(row, pago)));
        t->Total.Soma(l);
        p.Total.Soma(l);
        t->Linhas.push_back(std::move(l));
    }
    // Shift numbers are digits: the shorter text is the smaller number.
    std::stable_sort(p.Turnos.begin(), p.Turnos.end(),
                     [](const TTurnoPlano& a, const TTurnoPlano& b) {
                         // Comparing lengths first puts shift "9" before shift "10", which a plain
                         // text comparison would reverse.
                         if (a.NrTurno.size() != b.NrTurno.size())
                             return a.NrTurno.size() < b.NrTurno.size();
                         return a.NrTurno < b.NrTurno;
                     });
    return p;
}

namespace {

// Uses the user's own formats, unlike CsvMoeda, which passes the spreadsheet's settings and no
// grouping.
std::string Moeda(int64_t centavos) {
    return FormatFloat("#,##0.00", static_cast<double>(centavos) / 100.0);
}

// The cells are matched to the report's columns by position: the title stands under the labour
// code, and the two empty texts fill the description and type columns.
TReportLine LinhaTotal(const std::string& titulo, const TTotalPlano& t) {
    return {titulo,
            "",
            "",
            FormatFloat("#,##0.00", t.Quantidade),
            Moeda(t.Cobrado),
            Moeda(t.Pago),
            Moeda(t.Margem())};
}

}  // namespace

TReport RelatorioPlano(const TPlanoMaoObra& p, TDateTime emitido) {
    TReport r;
    r.DocumentName = "Plano de mão de obra " + p.NrOrcamento + "-" + p.NrSequencia;
    r.Title = "Plano de Mão de Obra";
    r.Header = {
        {"Filial", p.CdFilial + " - " + p.NmFilial},
        {"Orçamento", p.NrOrcamento + " / " + p.NrSequencia},
        {"Cliente", p.Cliente},
        {"Data do Evento", DateToStr(p.DtEvento)},
        {"Situação", p.Situacao},
    };
    r.Note = "Emitido em " + FormatDateTime("dd/mm/yyyy hh:nn", emitido);
    using A = TAlignment;
    // The order here is shared with the rows built below and with LinhaTotal; a column added,
    // removed or moved must change in all three places.
    r.Columns = {
        {"Mão de Obra", A::taLeftJustify, false},
        {"Descrição da Mão de Obra", A::taLeftJustify, true},
        {"Tipo", A::taLeftJustify, false},
        {"Quantidade", A::taRightJustify, false},
        {"Valor cobrado", A::taRightJustify, false},
        {"Valor pago", A::taRightJustify, false},
        {"Margem", A::taRightJustify, false},
    };
    for (const TTurnoPlano& t : p.Turnos) {
        TReportGroup g;
        g.Title = "Turno " + t.NrTurno + " - " + t.DsTurno;
        for (const TLinhaPlano& l : t.Linhas)
            g.Rows.push_back({l.CdArvProd, l.NmProduto, l.Tipo,
                              FormatFloat("#,##0.00", l.Quantidade), Moeda(l.Cobrado),
                              Moeda(l.Pago), Moeda(l.Cobrado - l.Pago)});
        g.Totals.push_back(LinhaTotal("Total do turno " + t.NrTurno, t.Total));
        r.Groups.push_back(std::move(g));
    }
    if (!p.Turnos.empty())
        r.Totals.push_back(LinhaTotal("Total geral", p.Total));
    r.EmptyText = "Sem mão de obra";
    return r;
}

std::string CsvMoeda(int64_t centavos) {
    return FormatFloat("0.00", static_cast<double>(centavos) / 100.0, Planilha());
}

std::string GridCsv(TDBGrid& grid, const std::vector<TColunaExtra>& extras) {
    TDataSet* ds = grid.DataSet();
    struct TColuna {
        TField* field;
        std::string format;  // floats: the display format without grouping
    };
    // Filled in the same loop that writes the titles, so hidden columns are left out of both and
    // each value falls under its own title.
    std::vector<TColuna> cols;
    TCsvWriter csv;
    csv.ByteOrderMark();
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TColumn* c = grid.Columns(i);
        if (!c->Visible())
            continue;
        csv.Field(c->Title());
        // A column may have no field; it keeps its title and gets an empty cell in each row, so
        // that the cells after it do not shift.
        TField* f = c->Field();
        cols.push_back({f, f ? SemMilhar(f->DisplayFormat()) : std::string()});
    }
    for (const TColunaExtra& e : extras) csv.Field(e.Titulo);
    csv.EndRow();
    // A grid without an open data set still gives the line of titles, with no rows after it.
    const int rows = ds && ds->Active() ? ds->DisplayRowCount() : 0;
    csv.Reserve(static_cast<size_t>(rows) * 128);
    for (int row = 0; row < rows; ++row) {
        for (const TColuna& c : cols) {
            if (!c.field) {
                csv.Field("");
                continue;
            }
            switch (c.field->DataType()) {
                // A null number gives an empty cell, not a zero. A field without a display format
                // is written by FloatToStr, the others with their own format less its grouping.
                case TFieldType::Float: {
                    Variant v = ds->DisplayRowValue(row, c.field);
                    csv.Field(v.IsNull()         ? std::string()
                              : c.format.empty() ? FloatToStr(v.AsFloat(), Planilha())
                                                 : FormatFloat(c.format, v.AsFloat(), Planilha()));
                    break;
                }
                case TFieldType::DateTime: {
                    Variant v = ds->DisplayRowValue(row, c.field);
                    csv.Field(v.IsNull() ? std::string()
                                         : DateTimeToStr(v.AsDateTime(), Planilha()));
                    break;
                }
                default:
                    csv.Field(ds->DisplayRowText(row, c.field, true));
            }
        }
        // The functions receive the grid's display row index, so the extras must have been built
        // over this same data set.
        for (const TColunaExtra& e : extras) csv.Field(e.Texto(row));
        csv.EndRow();
    }
    return csv.Take();
}

// The functions returned keep a reference to the data set and pointers to its fields, so they may
// be called only while both exist.
std::vector<TColunaExtra> ColunasValoresMaoObra(TDataSet& labour) {
    TField* qt = labour.FieldByName("QTPRODMOBRA");
    TField* cobr = labour.FieldByName("VRCOBRMOBRA");
    TField* pago = labour.FieldByName("VRPAGOMOBRA");
    // A missing unit price stays an empty cell, while the value column beside it, which goes
    // through Numero, shows "0,00" for the same row.
    auto preco = [&labour](TField* f) {
        return [&labour, f](int row) {
            Variant v = labour.DisplayRowValue(row, f);
            return v.IsNull() ? std::string() : CsvMoeda(RoundToCents(v.AsFloat()));
        };
    };
    auto valor = [&labour, qt](TField* f) {
        return [&labour, qt, f](int row) {
            return CsvMoeda(RoundToCents(Numero(labour.DisplayRowValue(row, qt)) *
                                         Numero(labour.DisplayRowValue(row, f))));
        };
    };
    return {
        {"Valor unitário cobrado", preco(cobr)},
        {"Valor cobrado", valor(cobr)},
        {"Valor unitário pago", preco(pago)},
        {"Valor pago", valor(pago)},
    };
}

std::vector<TColunaExtra> ColunasValoresOrcamento(TDataSet& budgets, const TDataPacket& valores) {
    // The map is shared because both columns' functions look into it after this call has returned.
    // It holds copies of the amounts, so the packet need not outlive the call, but the budget data
    // set must.
    auto valor = std::make_shared<std::map<std::string, std::pair<int64_t, int64_t>>>();
    const int nr = valores.FieldIndex("NRORCAEVENTO"), seq = valores.FieldIndex("NRSEQORCAEVE");
    const int cobr = valores.FieldIndex("VRCOBRMOBRA"), pago = valores.FieldIndex("VRPAGOMOBRA");
    // The key joins number and sequence as text, so budget 15 with sequence 2 is "15/2". Should a
    // key come twice, the later row replaces the earlier one.
    for (size_t r = 0; r < valores.RowCount(); ++r)
        (*valor)[valores.Value(r, static_cast<size_t>(nr)).AsString() + "/" +
                 valores.Value(r, static_cast<size_t>(seq)).AsString()] = {
            RoundToCents(Numero(valores.Value(r, static_cast<size_t>(cobr)))),
            RoundToCents(Numero(valores.Value(r, static_cast<size_t>(pago))))};
    TField* fnr = budgets.FieldByName("NRORCAEVENTO");
    TField* fseq = budgets.FieldByName("NRSEQORCAEVE");
    auto coluna = [&budgets, valor, fnr, fseq](bool cobrado) {
        return [&budgets, valor, fnr, fseq, cobrado](int row) {
            // The key has to be built exactly as in the map, with the same separator and order, or
            // the budget is not found.
            auto it = valor->find(budgets.DisplayRowText(row, fnr, false) + "/" +
                                  budgets.DisplayRowText(row, fseq, false));
            // An empty cell marks a budget that the packet lacks, as distinct from one whose value
            // is "0,00".
            if (it == valor->end())
                return std::string();
            return CsvMoeda(cobrado ? it->second.first : it->second.second);
        };
    };
    return {{"Valor cobrado", coluna(true)}, {"Valor pago", coluna(false)}};
}

}  // namespace orcev::Cli_zqt10300
