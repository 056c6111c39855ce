// The filter box of the framework's list search, as the filter dialog's
// customer search uses it, over the customers of the demo company built for
// 100 000 budgets (12 500 customers), against a reference in the same run:
//   customer-search-filter  one character typed into the filter box: the
//                           list keeps the rows that contain the text in any
//                           listed column, letter case not counted
//   plain-contains-loop     a plain loop doing the same contains-match over
//                           the same rows' texts (read and case-folded once)
// Both walk the same keystrokes: "m", "ma", ... "maria" typed and deleted
// again, ten keystrokes a round.

#include <benchmark/benchmark.h>
#include "common/collector.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/datasource.h"
#include "data/field.h"
#include "db/session.h"
#include "framework/adoibquery.h"
#include "framework/context.h"
#include "framework/dbgeral.h"
#include "framework/search.h"
#include "framework/text.h"
#include "rtl/editmask.h"
#include "rtl/utf8.h"
#include "server/demo.h"
#include "server/schema.h"

namespace orcev {
namespace {

const std::vector<std::string> kKeystrokes = {"m",    "ma",  "mar", "mari", "maria",
                                              "mari", "mar", "ma",  "m",    ""};

// The demo company's customers, read as the filter dialog reads them: the
// same text, fields and document mask.
struct TCustomers {
    std::filesystem::path file;
    TADOIBQuery query;
    TDataSource source;
    int rows = 0;

    TCustomers() {
        file = std::filesystem::temp_directory_path() /
               ("orcev-bench-search-" + std::to_string(getpid()) + ".sqlite");
        std::filesystem::remove(file);
        const std::string url = "sqlite:" + file.string();
        {
            db::Session s(db::ParseDbUrl(url));
            server::CreateSchema(s);
            server::DemoOptions o;
            o.budgets = 100000;
            server::FillDemo(s, o);
        }
        THostContext c;
        c.DatabaseUrl = url;
        SetHostContext(c);

        query.SQL = {"SELECT", "   CDCLIENTE,    NRINSJURCLIE, NMFANTCLIE,",
                     "   NMRAZSOCCLIE, IDTPIJURCLIE", "FROM CLIENTE", "ORDER BY NMFANTCLIE"};
        query.ReadOnly = true;
        query.AddField<TStringField>("CDCLIENTE", 21)->SetVisible(false);
        TStringField* doc = query.AddField<TStringField>("NRINSJURCLIE", 20);
        doc->OnGetText = [](TField* f, std::string& text, bool) {
            text = FormatMaskText(PictPess(f->DataSet()->FieldByName("IDTPIJURCLIE")->AsString()),
                                  f->AsString());
        };
        query.AddField<TStringField>("NMFANTCLIE", 50);
        query.AddField<TStringField>("NMRAZSOCCLIE", 50);
        query.AddField<TStringField>("IDTPIJURCLIE", 1)->SetVisible(false);
        query.Open();
        source.SetDataSet(&query);
        rows = query.RecordCount();
    }
    ~TCustomers() {
        query.Close();
        dtmDBGeral->Disconnect();
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
    }
};

TCustomers& Customers() {
    static TCustomers c;
    return c;
}

void BM_CustomerSearchFilter(benchmark::State& state) {
    TfrmPesquisa::TSetup setup;
    setup.Source = &Customers().source;
    setup.Title = "Cliente";
    setup.Multiple = true;
    setup.KeyField = "CDCLIENTE";
    TfrmPesquisa form(setup);
    int listed = 0;
    for (auto _ : state) {
        for (const std::string& text : kKeystrokes) {
            form.edtFiltro->SetText(text);
            listed += form.Lista()->RecordCount();
        }
    }
    benchmark::DoNotOptimize(listed);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeystrokes.size()));
}

void BM_PlainContainsLoop(benchmark::State& state) {
    // The listed columns' texts of every row, read and folded once.
    TADOIBQuery& q = Customers().query;
    std::vector<TField*> listed;
    for (int i = 0; i < q.FieldCount(); ++i)
        if (q.Field(i)->Visible())
            listed.push_back(q.Field(i));
    std::vector<std::vector<std::string>> texts;
    for (int r = 0; r < q.DisplayRowCount(); ++r) {
        std::vector<std::string> row;
        for (TField* f : listed) row.push_back(UpperCase(q.DisplayRowText(r, f, true)));
        texts.push_back(std::move(row));
    }
    int matched = 0;
    for (auto _ : state) {
        for (const std::string& text : kKeystrokes) {
            const std::string want = UpperCase(text);
            for (const auto& row : texts) {
                for (const std::string& cell : row) {
                    if (cell.find(want) != std::string::npos) {
                        ++matched;
                        break;
                    }
                }
            }
        }
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeystrokes.size()));
}

using bench::Collector;

}  // namespace
}  // namespace orcev

int main(int argc, char** argv) {
    using namespace orcev;
    benchmark::RegisterBenchmark("plain-contains-loop", BM_PlainContainsLoop)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("customer-search-filter", BM_CustomerSearchFilter)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    std::printf("customers: %d\n", Customers().rows);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // Per keystroke, in milliseconds.
    const double n = static_cast<double>(kKeystrokes.size());
    const double figure = collector.Ns["customer-search-filter"] / n / 1e6;
    const double ref = collector.Ns["plain-contains-loop"] / n / 1e6;
    const double ratio = figure / ref;
    const double target = 3.0;
    std::printf(
        "goal customer-search-filter %.3f ms ref plain-contains-loop %.3f ms ratio %.2f target "
        "<=%.2f %s\n",
        figure, ref, ratio, target, ratio <= target ? "met" : "NOT met");
    return 0;
}
