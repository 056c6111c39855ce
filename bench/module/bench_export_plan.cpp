// Exportar… on a budget of 1 000 labour rows: the CSV text the window
// writes for the lower grid (its columns as the grid shows them, then the
// charged and paid prices and values), from the loaded data set to the
// bytes, against a plain loop writing the same bytes from plain rows (the
// texts as the grid shows them, the numbers as doubles) in the same run.
// Goal export-plan: at most twice the loop.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10300/plano.h"
#include "common/collector.h"
#include "data/packet.h"
#include "server/mao_obra.h"

using namespace orcev;

namespace {

constexpr int kRows = 1000;

struct TRow {
    std::string turno, dsturno, arv, nome, tipo;
    double qt, cobr, pago;
};

const char* const kTurnos[] = {"Manhã", "Tarde", "Noite"};

const std::vector<TRow>& Rows() {
    static const std::vector<TRow> rows = [] {
        std::vector<TRow> r;
        for (int i = 0; i < kRows; ++i) {
            char arv[16], nome[40];
            std::snprintf(arv, sizeof arv, "0201%04d", i / 3 + 1);
            std::snprintf(nome, sizeof nome, "Profissional de eventos %03d", i / 3 + 1);
            const int t = i % 3;
            r.push_back({std::to_string(t + 1), kTurnos[t], arv, nome, i % 5 ? "Extra" : "Original",
                         static_cast<double>(i % 12 + 1) + (i % 4 == 0 ? 0.5 : 0.0),
                         150.0 + (i % 9) * 12.5, 100.0 + (i % 7) * 8.25});
        }
        return r;
    }();
    return rows;
}

// The window with the budget's rows loaded, as the server's packet fills it.
Cli_zqt10300::TfrmManutencaoObra& Window() {
    static Cli_zqt10300::TfrmManutencaoObra* w = [] {
        auto* f = new Cli_zqt10300::TfrmManutencaoObra(nullptr);
        f->cdsConteudoOrcamento.FieldByName("CDARVPROD")->SetEditMask("99.99.9999;0;_");
        // No server here: the row's lock queries stay out of the load.
        f->cdsConteudoOrcamento.AfterScroll = nullptr;
        auto packet = std::make_shared<TDataPacket>(server::MaoObra::LabourFields());
        for (const TRow& r : Rows())
            packet->AppendRow(
                {Variant("0001"), Variant("0000001001"), Variant("01"), Variant(r.turno),
                 Variant("7" + r.arv.substr(2)), Variant(r.qt), Variant(r.nome), Variant(r.dsturno),
                 Variant(r.arv), Variant(r.cobr), Variant(r.pago), Variant("MOB"), Variant(),
                 Variant(r.tipo == "Extra" ? "S" : "N"), Variant(r.cobr), Variant(r.pago)});
        f->cdsConteudoOrcamento.SetData(Variant(packet));
        return f;
    }();
    return *w;
}

std::string Exporta() {
    auto& w = Window();
    return Cli_zqt10300::GridCsv(*w.dbgMaoObra,
                                 Cli_zqt10300::ColunasValoresMaoObra(w.cdsConteudoOrcamento));
}

// Whole centavos (half away from zero), a comma, two digits. The rows'
// values are exact in binary, so this is the display format's rounding.
void Num(std::string& out, double v) {
    const long long c = std::llround(v * 100);
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf, c / 100).ptr;
    *end++ = ',';
    *end++ = static_cast<char>('0' + c % 100 / 10);
    *end++ = static_cast<char>('0' + c % 10);
    out.append(buf, end);
}

// The same bytes by hand: no data set, no fields, no formats.
std::string Loop() {
    std::string out = "\xEF\xBB\xBF";
    out +=
        "Turno;Descrição do Turno;Mão de Obra;Descrição da Mão de Obra;Quantidade;"
        "Tipo de Mão de Obra;Valor unitário cobrado;Valor cobrado;Valor unitário pago;"
        "Valor pago\r\n";
    out.reserve(static_cast<size_t>(kRows) * 128);
    for (const TRow& r : Rows()) {
        out += r.turno;
        out += ';';
        out += r.dsturno;
        out += ';';
        out.append(r.arv, 0, 2);
        out += '.';
        out.append(r.arv, 2, 2);
        out += '.';
        out.append(r.arv, 4, 4);
        out += ';';
        out += r.nome;
        out += ';';
        Num(out, r.qt);
        out += ';';
        out += r.tipo;
        out += ';';
        Num(out, r.cobr);
        out += ';';
        Num(out, r.qt * r.cobr);
        out += ';';
        Num(out, r.pago);
        out += ';';
        Num(out, r.qt * r.pago);
        out += "\r\n";
    }
    return out;
}

void BM_Export(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Exporta());
}

void BM_Loop(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Loop());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string a = Exporta(), b = Loop();
    if (a != b) {
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        std::fprintf(
            stderr,
            "export-plan: the export and the loop write different bytes at %zu:\n%s\n--\n%s\n", at,
            a.substr(at > 80 ? at - 80 : 0, 160).c_str(),
            b.substr(at > 80 ? at - 80 : 0, 160).c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("export-plan-csv", BM_Export)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("plain-loop-csv", BM_Loop)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& ns = collector.Ns;
    if (!ns.count("export-plan-csv") || !ns.count("plain-loop-csv"))
        return 1;
    const double figure = ns["export-plan-csv"] / 1e3, ref = ns["plain-loop-csv"] / 1e3;
    const double ratio = figure / ref;
    std::printf("export-plan: %d rows, %zu bytes\n", kRows, a.size());
    std::printf("goal export-plan %.2f us ref plain-loop-csv %.2f us ratio %.2f target <=2.00 %s\n",
                figure, ref, ratio, ratio <= 2.0 ? "met" : "NOT met");
    return 0;
}
