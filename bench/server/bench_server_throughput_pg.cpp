// Server throughput on PostgreSQL: 8 workers, so 8 database sessions,
// answering lock queries to 24 load clients (three desktops per worker),
// against PostgreSQL's own select-only rate with 8 clients and prepared
// statements (pgbench -S -M prepared -c 8 -j 8) on the same cluster. Each is
// measured twice, taking turns, and the better run of each counts, so that
// a passing disturbance of the machine does not decide the ratio.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "db/pool.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "server/load.h"
#include "server/objects.h"

using namespace orcev;

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// pgbench's transactions per second, or a negative number when it failed.
double PgbenchTps(const std::string& bin, const db::DbUrl& url) {
    std::string conn;
    if (!url.host.empty())
        conn += " -h " + Quote(url.host);
    if (!url.port.empty())
        conn += " -p " + Quote(url.port);
    if (!url.user.empty())
        conn += " -U " + Quote(url.user);
    std::string init = Quote(bin + "/pgbench") + " -i -q -s 1" + conn + " " + Quote(url.dbname) +
                       " >/dev/null 2>&1";
    if (std::system(init.c_str()) != 0)
        return -1;
    std::string run = Quote(bin + "/pgbench") + " -S -M prepared -c 8 -j 8 -T 5 -n" + conn + " " +
                      Quote(url.dbname) + " 2>/dev/null";
    FILE* p = ::popen(run.c_str(), "r");
    if (!p)
        return -1;
    double tps = -1;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        double v = 0;
        if (std::sscanf(line, "tps = %lf", &v) == 1)
            tps = v;
    }
    ::pclose(p);
    return tps;
}

}  // namespace

int main() {
    const char* bin = std::getenv("ORCEV_TEST_PG_BIN");
    if (!bin || !*bin || !std::getenv("ORCEV_TEST_PG_URL")) {
        std::printf(
            "server-throughput-pg: skipped, no PostgreSQL cluster (ORCEV_TEST_PG_URL and "
            "ORCEV_TEST_PG_BIN "
            "are set by ./orcev bench)\n");
        return 0;
    }
    server::DemoOptions demo{400, 5, 1};
    auto data = bench::BenchDatabase::Postgresql("srv", &demo);
    auto pgb = bench::BenchDatabase::Postgresql("pgb", nullptr);

    const int workers = 8;
    db::Pool pool(data->url(), workers);
    rpc::ObjectRegistry registry;
    server::ManutencaoObraObject object(pool);
    object.Register(registry);
    rpc::ServerOptions options;
    options.workers = workers;
    rpc::HttpServer http(registry, options);
    http.Listen("127.0.0.1", 0);
    http.Start();

    server::LoadOptions load;
    load.port = http.Port();
    load.clients =
        std::getenv("ORCEV_BENCH_CLIENTS") ? std::atoi(std::getenv("ORCEV_BENCH_CLIENTS")) : 24;
    load.seconds = 5;
    load.branch = "0001";
    load.script = server::LoadScript::LockQueries;

    double tps = 0;
    server::LoadReport best;
    for (int round = 1; round <= 2; ++round) {
        double t = PgbenchTps(bin, pgb->url());
        if (t <= 0) {
            std::printf("server-throughput-pg: pgbench failed\n");
            return 1;
        }
        std::printf("round %d: pgbench -S -M prepared -c 8 -j 8 -T 5: %.0f tps\n", round, t);
        server::LoadReport report = server::RunLoad(load);
        std::printf("round %d: %d load clients on %d workers: %.0f calls/s\n", round, load.clients,
                    workers, report.CallsPerSecond());
        tps = std::max(tps, t);
        if (round == 1 || report.CallsPerSecond() > best.CallsPerSecond())
            best = std::move(report);
    }
    http.Stop();
    std::printf("%s", server::FormatReport(best).c_str());
    bench::PrintGoal("server-throughput-pg", best.CallsPerSecond(), "calls/s",
                     "pgbench-select-only", tps, "tps", ">=", 0.70);
    // Errors under load are shown in the report above; they do not stop the
    // other benchmarks.
    return 0;
}
