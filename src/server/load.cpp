/*
 * Measures an RPC server under the calls of many simulated desktops. RunLoad first checks through
 * a probe connection that the branch has budgets, then makes one Desk per client and runs each on
 * its own thread until a shared end time. A Desk repeats its script and keeps call times and
 * errors in a result of its own. Once the threads are joined, RunLoad merges those results and
 * takes percentiles per method, and FormatReport turns the report into text.
 */
#include "server/load.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "data/packet.h"
#include "rpc/client.h"
#include "rtl/datetime.h"

namespace orcev::server {

namespace {

constexpr const char* kObject = "ZQT10300.rdmManutencaoObra";

using Clock = std::chrono::steady_clock;

// splitmix64: a counter stepped by a fixed odd constant, then scrambled. The same seed gives the
// same draws with whatever standard library, which the standard's distributions do not promise.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 7) {}
    uint64_t Next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Zero choices give 0 instead of a division by zero, so a caller must still rule out an empty
    // list before it indexes with the result.
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

private:
    uint64_t s_;
};

// Written by one desk's thread and read by RunLoad only after the join, so it needs no lock. Times
// are in microseconds.
struct ClientResult {
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, uint64_t> errors;
};

// One simulated desktop.
class Desk {
public:
    // Desks of one run draw different sequences: with seed 1, desk 0 starts from 1000 and desk 3
    // from 1003. The options are held by reference and must outlive the desk.
    Desk(const LoadOptions& o, int index, Clock::time_point end)
        : o_(o), index_(index), rng_(o.seed * 1000 + static_cast<uint64_t>(index)), end_(end) {
        c_.SetHost(o.host);
        c_.SetPort(o.port);
        c_.SetToken(o.token);
        c_.SetReadTimeout(std::chrono::seconds(30));
        // Many desktops share this machine with the server and the database:
        // a desktop's brief poll for its answer would take their processor.
        c_.SetSpinWait(std::chrono::microseconds(0));
    }

    // The end is not tested during a call, so a desk can finish somewhat after it. A script that
    // returns early for want of data is started again, with a newly drawn month.
    void Run() {
        while (Clock::now() < end_) {
            try {
                if (o_.script == LoadScript::LockQueries)
                    LockQueries();
                else
                    Session();
            } catch (const std::exception& e) {
                ++result.errors[std::string("transport: ") + e.what()];
                // An exception ends the round, not the desk. Without the pause, a server that is
                // down would keep the thread spinning and swell the error count.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    ClientResult result;

private:
    // One timed call; an error answer is counted and given back as it came.
    Variant Call(const char* method, std::vector<Variant> params) {
        auto t0 = Clock::now();
        Variant v = c_.Call(kObject, method, std::move(params));
        // Reached only when an answer came: a call that throws leaves no sample and is counted in
        // Run, while an error answer leaves both a sample and an error.
        result.samples[method].push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (v.IsError())
            ++result.errors[std::to_string(v.ErrorCode()) + " " + v.ErrorMessage()];
        return v;
    }

    static std::string Text(const TDataPacket& p, size_t row, const char* field) {
        int i = p.FieldIndex(field);
        return i < 0 ? std::string() : p.Value(row, static_cast<size_t>(i)).AsString();
    }

    // The first round gathers arguments through ordinary timed calls, so the report shows those
    // methods too. Later rounds skip this, because rows_ keeps its content for the whole run.
    void LockQueries() {
        if (rows_.empty()) {
            // Rows to ask about: the labour rows of the budgets of a month.
            Variant list = Call("GetDadosOrcamento", ListParams());
            if (!list.IsPacket())
                return;
            const auto& b = *list.AsPacket();
            // The limit is tested between budgets, so the last one is taken whole: at 195 rows, a
            // budget with 10 more ends the filling at 205.
            for (size_t r = 0; r < b.RowCount() && rows_.size() < 200; ++r) {
                Variant labour =
                    Call("GetConteudoOrcamento",
                         {o_.branch, Text(b, r, "NRORCAEVENTO"), Text(b, r, "NRSEQORCAEVE")});
                if (!labour.IsPacket())
                    continue;
                const auto& l = *labour.AsPacket();
                for (size_t k = 0; k < l.RowCount(); ++k)
                    rows_.push_back(LockParams({Text(l, k, "CDFILIAL"), Text(l, k, "NRORCAEVENTO"),
                                                Text(l, k, "NRSEQORCAEVE"), Text(l, k, "CDPRODUTO"),
                                                Text(l, k, "NRTURNO")}));
            }
            // A month without labour rows still leaves one argument set. With none, Below would
            // give 0 and the loop below would index into an empty vector.
            if (rows_.empty())
                rows_.push_back(LockParams({o_.branch, "", "", "", ""}));
        }
        // The lock queries themselves: each a whole call whose answer is
        // checked, timed without a look-up per call.
        // Grown by push_back, so geometrically: reserving 100 more at every
        // round would copy all the samples taken every 100 calls.
        auto& samples = result.samples["VerifCntGerada"];
        auto t0 = Clock::now();
        // Each answer's time is also the next call's start, so one clock reading serves the sample
        // and the end test. The bookkeeping after an answer is counted in the following call.
        for (int i = 0; i < 100 && t0 < end_; ++i) {
            const rpc::EncodedParams& params = rows_[rng_.Below(rows_.size())];
            Variant v = c_.CallEncoded(kObject, "VerifCntGerada", params);
            auto t1 = Clock::now();
            samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            // Two texts are good answers; other text or another type counts as an error, so that a
            // server answering fast but wrongly shows in the report.
            if (v.IsError())
                ++result.errors[std::to_string(v.ErrorCode()) + " " + v.ErrorMessage()];
            else if (v.Type() != TVarType::String ||
                     (v.AsString() != "OK" && v.AsString() != "GERADA"))
                ++result.errors["VerifCntGerada: resposta inesperada"];
            t0 = t1;
        }
    }

    // A lock query's arguments, encoded once per row.
    static rpc::EncodedParams LockParams(const std::array<std::string, 5>& keys) {
        std::vector<Variant> args;
        for (const auto& k : keys) args.emplace_back(k);
        return rpc::EncodedParams(args);
    }

    std::vector<Variant> ListParams() {
        // 0 is January 2026, and 13 gives 2026 + 1 and 13 % 12 + 1, February 2027. Day 28 exists
        // in every month, so no month lengths are needed.
        int month = static_cast<int>(rng_.Below(24));
        TDateTime first = EncodeDate(2026 + month / 12, month % 12 + 1, 1);
        TDateTime last = EncodeDate(2026 + month / 12, month % 12 + 1, 28);
        return {o_.branch, "", "", "T", first, last, "", "", "T", "", "T", "", "T"};
    }

    // The budgets this desktop posts into, and no other does: so the rows
    // it posts never meet another desktop's, and every error it reports is
    // the server's.
    bool Mine(const std::string& nr, const std::string& seq) const {
        // Each desk works out the same owner from the key alone, without asking the others: a hash
        // of 21 with 8 clients belongs to desk 5. The slash keeps "1" and "23" apart from "12" and
        // "3".
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (char c : nr + "/" + seq) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h % static_cast<uint64_t>(std::max(1, o_.clients)) == static_cast<uint64_t>(index_);
    }

    void Session() {
        Variant list = Call("GetDadosOrcamento", ListParams());
        if (!list.IsPacket() || list.AsPacket()->RowCount() == 0)
            return;
        const auto& budgets = *list.AsPacket();
        std::vector<size_t> mine;
        for (size_t b = 0; b < budgets.RowCount(); ++b)
            if (Mine(Text(budgets, b, "NRORCAEVENTO"), Text(budgets, b, "NRSEQORCAEVE")))
                mine.push_back(b);
        // The time is tested before a visit and not inside it, so a desk that has posted a row
        // goes on to its delete even when the end passes in between.
        for (int visit = 0; visit < 3 && Clock::now() < end_; ++visit) {
            // The first visit is to one of its own budgets, where it posts.
            bool posts = visit == 0 && !mine.empty();
            // Visits that do not post may open another desk's budget, since they only read. A desk
            // that owns none of the listed budgets makes its first visit that way too.
            size_t b = posts ? mine[rng_.Below(mine.size())] : rng_.Below(budgets.RowCount());
            std::string nr = Text(budgets, b, "NRORCAEVENTO"),
                        seq = Text(budgets, b, "NRSEQORCAEVE"),
                        base = Text(budgets, b, "CDPREBAMOBRA");
            Variant labour = Call("GetConteudoOrcamento", {o_.branch, nr, seq});
            if (!labour.IsPacket())
                continue;
            auto rows = labour.AsPacket();
            std::set<std::pair<std::string, std::string>> taken;
            for (size_t r = 0; r < rows->RowCount(); ++r) {
                taken.insert({Text(*rows, r, "NRTURNO"), Text(*rows, r, "CDPRODUTO")});
                LockPair(*rows, r);
            }
            if (posts)
                PostAndDelete(nr, seq, base, *rows, taken);
        }
    }

    // The two lock queries of a row move.
    void LockPair(const TDataPacket& rows, size_t r) {
        Call("VerifCntGerada",
             {Text(rows, r, "CDFILIAL"), Text(rows, r, "NRORCAEVENTO"),
              Text(rows, r, "NRSEQORCAEVE"), Text(rows, r, "CDPRODUTO"), Text(rows, r, "NRTURNO")});
        Call("MObraAlocada", {Text(rows, r, "CDFILIAL"), Text(rows, r, "NRORCAEVENTO"),
                              Text(rows, r, "NRSEQORCAEVE"), Text(rows, r, "CDPRODUTO")});
    }

    // Adds a row as a user would: draw a shift, draw a product offered for it, look up product and
    // prices, insert, then delete so that the budget does not grow from visit to visit. A look-up
    // with nothing to offer ends the attempt; error answers are already counted by Call.
    void PostAndDelete(const std::string& nr, const std::string& seq, const std::string& base,
                       const TDataPacket& rows,
                       const std::set<std::pair<std::string, std::string>>& taken) {
        Variant shifts = Call("GetPesqTurno", {});
        if (!shifts.IsPacket() || shifts.AsPacket()->RowCount() == 0)
            return;
        std::string turno =
            Text(*shifts.AsPacket(), rng_.Below(shifts.AsPacket()->RowCount()), "NRTURNO");
        Variant offer = Call("GetPesqMaoObra", {turno, nr, seq, o_.branch});
        if (!offer.IsPacket())
            return;
        const auto& o = *offer.AsPacket();
        std::vector<size_t> free;
        // The pair decides, not the product alone: a product stored for shift 1 is still free when
        // shift 2 was drawn.
        for (size_t r = 0; r < o.RowCount(); ++r)
            if (!taken.count({turno, Text(o, r, "CDPRODUTO")}))
                free.push_back(r);
        if (free.empty())
            return;
        std::string arv = Text(o, free[rng_.Below(free.size())], "CDARVPROD");
        // The post's validation: product, stored rows with the code, prices.
        Variant prod = Call("GetProduto", {arv, turno});
        if (!prod.IsPacket() || prod.AsPacket()->RowCount() == 0)
            return;
        Call("GetVdMaoObra", {o_.branch, arv, nr, seq});
        Variant price = Call("GetPreMObra", {arv, base, turno, nr, seq, o_.branch});
        if (!price.IsPacket() || price.AsPacket()->RowCount() == 0)
            return;
        const auto& pp = *price.AsPacket();
        // One value per field, in the order of the labour packet, because both deltas are built
        // over its fields. Fields the packet lacks are passed over, and those not set below keep a
        // default Variant.
        std::vector<Variant> row(rows.Fields().size());
        auto set = [&](const char* f, Variant v) {
            int i = rows.FieldIndex(f);
            if (i >= 0)
                row[static_cast<size_t>(i)] = std::move(v);
        };
        std::string produto = Text(*prod.AsPacket(), 0, "CDPRODUTO");
        set("CDFILIAL", o_.branch);
        set("NRORCAEVENTO", nr);
        set("NRSEQORCAEVE", seq);
        set("NRTURNO", turno);
        set("CDPRODUTO", produto);
        set("QTPRODMOBRA", static_cast<double>(1 + rng_.Below(10)));
        set("CDARVPROD", arv);
        set("NMPRODUTO", Text(pp, 0, "NMPRODUTO"));
        set("IDMOBRAEXTRA", "S");
        set("VRCOBRMOBRA", pp.Value(0, static_cast<size_t>(pp.FieldIndex("VRITEPREBASE"))));
        set("VRPAGOMOBRA", pp.Value(0, static_cast<size_t>(pp.FieldIndex("VRPAGOMAOOBRA"))));
        auto insert = std::make_shared<TDeltaPacket>(rows.Fields());
        // An entry holds the values before and after the change: an insert has nothing before, and
        // the delete further down has nothing after.
        insert->Add({TDeltaPacket::TOp::Insert, {}, row});
        Variant saved = Call("SetMaoObra", {Variant(std::shared_ptr<const TDeltaPacket>(insert))});
        if (saved.IsError())
            return;
        // The new row becomes current: its locks; then the check before the
        // delete, and the delete.
        Call("VerifCntGerada", {o_.branch, nr, seq, produto, turno});
        Call("MObraAlocada", {o_.branch, nr, seq, produto});
        Call("VerifCntGerada", {o_.branch, nr, seq, produto, turno});
        auto del = std::make_shared<TDeltaPacket>(rows.Fields());
        del->Add({TDeltaPacket::TOp::Delete, row, {}});
        Call("SetMaoObra", {Variant(std::shared_ptr<const TDeltaPacket>(del))});
    }

    const LoadOptions& o_;
    int index_;
    Rng rng_;
    Clock::time_point end_;
    rpc::RpcConnection c_;
    std::vector<rpc::EncodedParams> rows_;
};

double Percentile(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    // With 10 samples, 0.50 gives index 5, the sixth smallest, and 0.99 gives 9, the largest. The
    // minimum keeps a p of 1 inside the vector. nth_element reorders the samples without a full
    // sort, which does no harm to a second call.
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

}  // namespace

LoadReport RunLoad(const LoadOptions& options) {
    {
        // The server answers, and the branch has budgets to work on: a run
        // of calls that all find nothing measures nothing.
        rpc::RpcConnection probe;
        probe.SetHost(options.host);
        probe.SetPort(options.port);
        probe.SetToken(options.token);
        probe.Open();
        // Default Variants stand where ListParams puts a month's first and last day. A failure
        // here throws before any desk exists, and this call enters no sample.
        Variant all = probe.Call(
            kObject, "GetDadosOrcamento",
            {options.branch, "", "", "T", Variant(), Variant(), "T", "", "T", "", "T", "", "T"});
        if (all.IsError())
            throw std::runtime_error("the budgets of branch " + options.branch +
                                     " cannot be listed: " + all.ErrorMessage());
        if (!all.IsPacket() || all.AsPacket()->RowCount() == 0)
            throw std::runtime_error("branch " + options.branch + " has no budgets on the server");
    }
    auto start = Clock::now();
    // One end for all desks, fixed before they are made, so starting the threads uses up part of
    // the run.
    auto end = start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(options.seconds));
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 0; i < options.clients; ++i)
        desks.push_back(std::make_unique<Desk>(options, i, end));
    std::vector<std::thread> threads;
    // The capture refers to the vector's element, so desks must not change until the threads are
    // joined.
    for (auto& d : desks) threads.emplace_back([&d] { d->Run(); });
    for (auto& t : threads) t.join();

    LoadReport report;
    // Taken after the join: if 5 seconds were asked for and the last answer came at 5.2, the rates
    // divide by 5.2.
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::map<std::string, std::vector<double>> all;
    for (auto& d : desks) {
        // Raw samples are pooled first, because percentiles of single desks cannot be combined
        // into one for all.
        for (auto& [m, s] : d->result.samples) all[m].insert(all[m].end(), s.begin(), s.end());
        for (auto& [e, n] : d->result.errors) {
            report.errors[e] += n;
            report.error_count += n;
        }
    }
    for (auto& [m, s] : all) {
        MethodStats st;
        st.calls = s.size();
        st.p50_us = Percentile(s, 0.50);
        st.p99_us = Percentile(s, 0.99);
        report.calls += st.calls;
        report.methods[m] = st;
    }
    return report;
}

std::string FormatReport(const LoadReport& r) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%llu calls in %.2f s: %.0f calls/s, %llu errors\n",
                  static_cast<unsigned long long>(r.calls), r.seconds, r.CallsPerSecond(),
                  static_cast<unsigned long long>(r.error_count));
    out += line;
    std::snprintf(line, sizeof line, "%-22s %10s %10s %10s %10s\n", "method", "calls", "calls/s",
                  "p50 us", "p99 us");
    out += line;
    for (const auto& [m, s] : r.methods) {
        std::snprintf(line, sizeof line, "%-22s %10llu %10.0f %10.1f %10.1f\n", m.c_str(),
                      static_cast<unsigned long long>(s.calls),
                      static_cast<double>(s.calls) / r.seconds, s.p50_us, s.p99_us);
        out += line;
    }
    // Errors come out in the order of their text, not of their counts.
    for (const auto& [e, n] : r.errors) {
        std::snprintf(line, sizeof line, "error %llu x %s\n", static_cast<unsigned long long>(n),
                      e.c_str());
        out += line;
    }
    return out;
}

}  // namespace orcev::server
