// Benchmarks of the client data sets, each against a reference measured in
// the same run:
//   budget-list-load    100 000-row budget list: bytes -> filled data set,
//                       against Boost.JSON parsing the same bytes
//   budget-list-memory  peak memory while loading, and what the loaded data
//                       set keeps, against the packet's size in bytes
//   duplicate-check     the duplicate check of the labour rows (filter on,
//                       Locate, filter off) on 10 000 rows, against a plain
//                       loop over the same rows
//   delta-encode        a change log of 1 000 updates to JSON, against
//                       Boost.JSON serializing the same document (figure only)

#include <benchmark/benchmark.h>
#include <malloc.h>
#include "common/collector.h"
#include "common/counting_new.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include <boost/json.hpp>

#include "data/dataset.h"
#include "data/packet.h"
#include "data/packet_json.h"
#include "rtl/datetime.h"
#include "rtl/utf8.h"

namespace orcev {
namespace {

// ---------------------------------------------------------------------------
// Fixtures

// The budget list as the server sends it: the fields of cdsDadosOrcamento
// that come in the packet, with realistic values.
std::string BudgetListBytes(int rows) {
    // The field order here is the order in which AppendRow below gives its values; change both
    // together.
    TDataPacket p({{"NRORCAEVENTO", TFieldType::String, 10},
                   {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
                   {"CLIENTE", TFieldType::String, 50},
                   {"IDSITUORCEVE", TFieldType::String, 1},
                   {"DTEVENTO", TFieldType::DateTime, 0},
                   {"DTINCLORCEVE", TFieldType::DateTime, 0},
                   {"CDPREBAMOBRA", TFieldType::String, 2}});
    p.Reserve(static_cast<size_t>(rows));
    const char* first[] = {"Buffet", "Eventos", "Festas", "Recepções", "Cerimonial", "Espaço"};
    const char* last[] = {"São João Ltda", "Estrela Dourada",    "Jardim das Flores ME",
                          "Bela Vista",    "Conceição & Filhos", "Primavera"};
    TDateTime base = EncodeDate(2026, 1, 1);
    for (int i = 0; i < rows; ++i) {
        // Zero-padded to the field's ten characters: row 0 gives "0000001000", row 99 999 gives
        // "0000100999".
        char nr[16];
        std::snprintf(nr, sizeof nr, "%010d", 1000 + i);
        // The two name lists form 36 pairs and the number runs from 0 to 996, so client names
        // repeat only after 36 * 997 = 35 892 rows. Row 7 is "Eventos Estrela Dourada 7".
        std::string cliente =
            std::string(first[i % 6]) + " " + last[(i / 6) % 6] + " " + std::to_string(i % 997);
        // The first date spreads over 365 values from base, the second from base - 30 to base +
        // 269. The situation runs from "2" to "6".
        p.AppendRow({nr, (i % 3) ? "01" : "02", cliente, std::to_string(2 + i % 5),
                     TDateTime(base.Val + i % 365), TDateTime(base.Val - 30 + i % 300),
                     (i % 4) ? "01" : "02"});
    }
    return EncodePacket(p);
}

// Declares the seven fields of the packet by the same names, plus the calculated CDNMORCAMOBRA,
// which the packet does not carry. Callers run it once, before LoadPacket.
void DeclareBudgetList(TClientDataSet& cds) {
    cds.Name = "cdsDadosOrcamento";
    cds.AddField<TStringField>("NRORCAEVENTO", 10)->SetDisplayLabel("Nº  Orçamento");
    cds.AddField<TFixedCharField>("NRSEQORCAEVE", 2)->SetDisplayLabel("Seq");
    cds.AddField<TStringField>("CLIENTE", 50)->SetDisplayLabel("Cliente");
    cds.AddField<TStringField>("IDSITUORCEVE", 1)->SetDisplayLabel("Situação");
    cds.AddField<TDateTimeField>("DTEVENTO")->SetDisplayLabel("Data do Evento");
    cds.AddField<TDateTimeField>("DTINCLORCEVE")->SetDisplayLabel("Data de Inclusão");
    cds.AddCalcField<TFixedCharField>("CDNMORCAMOBRA", 60)->SetDisplayWidth(60);
    cds.AddField<TStringField>("CDPREBAMOBRA", 2);
}

// Built on the first call and kept. The parse, the load and the memory figure all read this one
// string, which makes their ratios comparable.
const std::string& Budgets() {
    static const std::string bytes = BudgetListBytes(100000);
    return bytes;
}

// Labour rows of one budget, in the shape of cdsVd_MaoObra.
struct LabourRow {
    // Turno and ArvProd are the pair that both sides of the duplicate check compare.
    std::string Filial, Orcamento, Seq, Turno, Produto, ArvProd, Nome;
};

// The code ends in the row's index as four digits, so among the 10 000 rows used here no two codes
// are equal and a search by code has a single match.
std::vector<LabourRow> LabourRows(int n) {
    std::vector<LabourRow> rows;
    for (int i = 0; i < n; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%02d%02d%04d", 1 + i % 7, 1 + (i / 7) % 20, i);
        rows.push_back({"0001", "0000012345", "01", std::to_string(1 + i % 3),
                        std::to_string(100000 + i), code, "Garçom de salão " + std::to_string(i)});
    }
    return rows;
}

// Holds the same rows twice, as plain structs for the reference loop and as a loaded data set. The
// default initializer fills rows before the constructor's body copies them into the packet.
struct DuplicateCheck {
    TClientDataSet cds;
    std::vector<LabourRow> rows = LabourRows(10000);
    DuplicateCheck() {
        cds.Name = "cdsVd_MaoObra";
        cds.AddField<TStringField>("CDFILIAL", 4);
        cds.AddField<TStringField>("NRORCAEVENTO", 10);
        cds.AddField<TFixedCharField>("NRSEQORCAEVE", 2);
        cds.AddField<TStringField>("NRTURNO", 2);
        cds.AddField<TStringField>("CDPRODUTO", 10);
        cds.AddField<TStringField>("CDARVPROD", 20);
        cds.AddField<TStringField>("NMPRODUTO", 50);
        auto p = std::make_shared<TDataPacket>(
            std::vector<TPacketField>{{"CDFILIAL", TFieldType::String, 4},
                                      {"NRORCAEVENTO", TFieldType::String, 10},
                                      {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
                                      {"NRTURNO", TFieldType::String, 2},
                                      {"CDPRODUTO", TFieldType::String, 10},
                                      {"CDARVPROD", TFieldType::String, 20},
                                      {"NMPRODUTO", TFieldType::String, 50}});
        for (const auto& r : rows)
            p->AppendRow({r.Filial, r.Orcamento, r.Seq, r.Turno, r.Produto, r.ArvProd, r.Nome});
        cds.LoadPacket(p);
    }
};

// One instance serves the duplicate check, the plain loop and the delta fixture. Whoever changes
// the filter or the rows has to put them back, or the next user measures something else.
DuplicateCheck& Labour() {
    static DuplicateCheck d;
    return d;
}

// The row looked for: near the end, so both sides scan nearly everything.
const LabourRow& Wanted() {
    // Row 9876 has shift "1" and code "07119876": 1 + 9876 % 7 = 7, 1 + 1410 % 20 = 11, then the
    // index.
    return Labour().rows[9876];
}

// ---------------------------------------------------------------------------
// Benchmarks

void BM_JsonParse(benchmark::State& state) {
    const std::string& bytes = Budgets();
    for (auto _ : state) {
        // The value is destroyed at the end of each pass, so releasing the tree is part of the
        // time.
        boost::json::value v = boost::json::parse(bytes);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The fields are declared outside the loop, so the time covers decoding and loading alone. The
// same data set is loaded again on each pass.
void BM_BudgetListLoad(benchmark::State& state) {
    const std::string& bytes = Budgets();
    TClientDataSet cds;
    DeclareBudgetList(cds);
    for (auto _ : state) {
        cds.LoadPacket(DecodePacket(bytes));
        benchmark::DoNotOptimize(cds.RecordCount());
    }
    // An error here also keeps the run out of Collector's figures, so no goal line is printed for
    // a load with a wrong row count.
    if (cds.RecordCount() != 100000)
        state.SkipWithError("wrong row count");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_PlainLoop(benchmark::State& state) {
    const auto& rows = Labour().rows;
    const LabourRow& w = Wanted();
    for (auto _ : state) {
        int found = -1;
        // The shift is compared first and differs in two rows of three, so the longer code is
        // compared for the remaining third. The loop stops at index 9876, after 9877 rows.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Turno == w.Turno && rows[i].ArvProd == w.ArvProd) {
                found = static_cast<int>(i);
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}

void BM_DuplicateCheck(benchmark::State& state) {
    TClientDataSet& cds = Labour().cds;
    const LabourRow& w = Wanted();
    for (auto _ : state) {
        // The text is replaced while the filter is off, then applied by switching it on. For the
        // wanted row it reads " NRTURNO   = '1' AND CDARVPROD = '07119876'".
        cds.SetFiltered(false);
        cds.SetFilter(" NRTURNO   = '" + w.Turno + "'" + " AND CDARVPROD = " + "'" + w.ArvProd +
                      "'");
        cds.SetFiltered(true);
        bool found = cds.Locate("NRTURNO;CDARVPROD", {w.Turno, w.ArvProd}, loCaseInsensitive);
        // Switched off before the result is looked at, so the shared data set is left unfiltered
        // even when nothing was found.
        cds.SetFiltered(false);
        if (!found)
            state.SkipWithError("not found");
    }
}

// Edits the first 1 000 labour rows to produce a change log, and keeps it in two forms: the delta
// for EncodeDelta and the equivalent JSON tree for Boost.JSON.
struct DeltaFixture {
    std::shared_ptr<const TDeltaPacket> delta;
    boost::json::value doc;
    DeltaFixture() {
        TClientDataSet& cds = Labour().cds;
        cds.First();
        for (int i = 0; i < 1000; ++i) {
            cds.Edit();
            // The quotes make the encoders escape characters, and the "ç" adds text outside ASCII.
            cds.FieldByName("NMPRODUTO")->SetAsString("Garçom \"extra\" " + std::to_string(i));
            cds.Post();
            cds.Next();
        }
        // The log has to be taken while the updates are still pending. Cancelling them afterwards
        // gives the shared data set its original names back.
        delta = cds.DeltaPacket();
        cds.CancelUpdates();
        doc = DeltaToJson(*delta);
    }
};

DeltaFixture& Deltas() {
    static DeltaFixture d;
    return d;
}

// Encodes straight from the delta to text. Every pass encodes the same delta, so the last size
// stands for all of them in the throughput.
void BM_DeltaEncode(benchmark::State& state) {
    const auto& d = *Deltas().delta;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string s = EncodeDelta(d);
        bytes = s.size();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Starts from the finished tree: the cost of DeltaToJson was paid in the fixture and is not in
// this figure.
void BM_JsonSerialize(benchmark::State& state) {
    const auto& doc = Deltas().doc;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string s = boost::json::serialize(doc);
        bytes = s.size();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

using bench::Collector;

// Lower is better, and both figures must be in the one unit given, with refFigure above zero. The
// unrounded ratio decides: 2.004 against a target of 2.00 prints as 2.00 and is NOT met.
void Goal(const char* name, double figure, const char* unit, const char* ref, double refFigure,
          double target) {
    double ratio = figure / refFigure;
    std::printf("goal %s %.2f %s ref %s %.2f %s ratio %.2f target <=%.2f %s\n", name, figure, unit,
                ref, refFigure, unit, ratio, target, ratio <= target ? "met" : "NOT met");
}

}  // namespace
}  // namespace orcev

int main(int argc, char** argv) {
    using namespace orcev;
    // The names registered here are the keys looked up in collector.Ns below. Collector stores the
    // function name, without the suffix that MinTime adds to the printed one.
    benchmark::RegisterBenchmark("json-parse", BM_JsonParse)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("budget-list-load", BM_BudgetListLoad)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("plain-loop", BM_PlainLoop)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("duplicate-check", BM_DuplicateCheck)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("delta-encode", BM_DeltaEncode)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.3);
    benchmark::RegisterBenchmark("json-serialize", BM_JsonSerialize)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.3);
    // Takes the library's own flags out of argv. A filter given there can leave benchmarks out,
    // which is why the goal lines below first ask whether a figure exists.
    benchmark::Initialize(&argc, argv);

    // Fixtures are built before any timing.
    Budgets();
    Labour();
    // Comes before the runs because it edits, then restores, the data set that the duplicate check
    // is timed on.
    Deltas();

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // Memory of the budget list: the peak while bytes become a data set,
    // and what the data set keeps once loaded, over the packet's bytes.
    const std::string& bytes = Budgets();
    double peakRatio = 0, keptRatio = 0;
    long long peak = 0, kept = 0;
    {
        // A fresh data set, declared before counting starts, so that its field objects stay out of
        // the figure.
        TClientDataSet cds;
        DeclareBudgetList(cds);
        gCounting = true;
        // Both figures are differences from this start, and the peak is reset to it so that no
        // earlier maximum counts.
        long long before = gLive.load();
        gPeak.store(before);
        cds.LoadPacket(DecodePacket(bytes));
        peak = gPeak.load() - before;
        // Read after the full statement, when its temporaries are gone: what decoding needed
        // briefly shows in the peak but not here.
        kept = gLive.load() - before;
        // Off before the block ends, so destroying the data set is not counted.
        gCounting = false;
        peakRatio = static_cast<double>(peak) / static_cast<double>(bytes.size());
        keptRatio = static_cast<double>(kept) / static_cast<double>(bytes.size());
    }
    std::printf(
        "budget-list-memory: packet %zu bytes, peak while loading %lld bytes (%.2fx), "
        "kept by the data set %lld bytes (%.2fx)\n",
        bytes.size(), peak, peakRatio, kept, keptRatio);

    auto& ns = collector.Ns;
    // Asking first matters because ns[...] would insert a zero for a missing name and print a
    // false figure.
    auto has = [&](const char* n) { return ns.count(n) != 0; };
    if (has("delta-encode") && has("json-serialize"))
        std::printf("delta-encode: %.1f us, Boost.JSON serialize of the same document %.1f us\n",
                    ns["delta-encode"] / 1e3, ns["json-serialize"] / 1e3);
    // Ns holds nanoseconds, so 1e6 gives milliseconds: 250 000 000 becomes 250.
    if (has("budget-list-load") && has("json-parse"))
        Goal("budget-list-load", ns["budget-list-load"] / 1e6, "ms", "json-parse",
             ns["json-parse"] / 1e6, 2.0);
    // Judged by the peak, not by what is kept, and printed even when a filter left benchmarks out,
    // since it is measured outside the library. A peak of 30 MB for a 12 MB packet would give
    // 2.50.
    Goal("budget-list-memory", static_cast<double>(peak) / 1e6, "MB", "packet-bytes",
         static_cast<double>(bytes.size()) / 1e6, 3.0);
    if (has("duplicate-check") && has("plain-loop"))
        Goal("duplicate-check", ns["duplicate-check"] / 1e3, "us", "plain-loop",
             ns["plain-loop"] / 1e3, 8.0);
    // A missed goal shows in the printed line alone; the exit status stays 0.
    return 0;
}
