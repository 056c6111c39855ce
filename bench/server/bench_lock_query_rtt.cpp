// One lock query (VerifCntGerada) on SQLite through the real server, against
// a bare loopback TCP round trip of 64 bytes between two processes, measured
// in alternating blocks of the same run. The reference waits as the call
// does: the caller polls briefly for its answer before it sleeps
// (RpcConnection::SetSpinWait), the answering side (the echo process, the
// server's worker) sleeps; the bare round trip with both sides sleeping is
// printed beside it. The caller runs on one CPU and the answering sides on
// another, the same for the call and its references.
//
// The access log's cost: the same call to a second server that writes an
// access line for each call (orcev-server's default) through the server's
// own log into a file, in the same alternating blocks.

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "db/statement.h"
#include "hosted_server.h"
#include "rpc/client.h"
#include "server/log.h"
#include "server/objects.h"

using namespace orcev;

int main() {
    // The echo process is forked before any thread starts, on the answering
    // CPU; so do the server's worker.
    bench::CpuPair cpus;
    cpus.PinAnswerer();
    bench::LoopbackEcho echo(64);
    auto db = bench::BenchDatabase::Sqlite({500, 3, 4});

    // A labour row with payables, so that the query finds what it counts.
    std::string key[5];
    {
        db::Session s(db->url());
        db::Statement first(s,
                            "SELECT CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDPRODUTO, NRTURNO"
                            " FROM CONTAPAGARMOBRA ORDER BY NRCONTAPAGAR");
        db::Rows rows = first.Run();
        if (rows.Next())
            for (int i = 0; i < 5; ++i) key[i] = std::string(rows.Text(i).value_or(""));
    }

    char log_name[] = "/tmp/orcev-bench-access.XXXXXX";
    int log_fd = ::mkstemp(log_name);
    FILE* log = log_fd >= 0 ? ::fdopen(log_fd, "w") : nullptr;
    if (!log) {
        std::perror("access log file");
        return 1;
    }
    std::optional<server::ServerLog> server_log(std::in_place, log);
    bench::HostedServer http(db->url());
    bench::HostedServer logged(db->url(), true);
    cpus.PinCaller();

    auto connect = [](uint16_t port) {
        auto c = std::make_unique<rpc::RpcConnection>();
        c->SetHost("127.0.0.1");
        c->SetPort(port);
        c->Open();
        return c;
    };
    auto client = connect(http.Port()), logged_client = connect(logged.Port());
    bool ok = true;
    auto lock_query = [&](rpc::RpcConnection& c) {
        Variant v = c.Call(
            server::kManutencaoObraObject, "VerifCntGerada",
            {Variant(key[0]), Variant(key[1]), Variant(key[2]), Variant(key[3]), Variant(key[4])});
        ok = ok && !v.IsError() && v.AsString() == "GERADA";
    };
    const auto spin = rpc::RpcConnection::kDefaultSpinWait;
    auto stats = bench::TimeInterleaved(
        20000, 20, [&] { echo.RoundTrip(spin); }, [&] { echo.RoundTrip(); },
        [&] { lock_query(*client); }, [&] { lock_query(*logged_client); });
    http.Stop();
    logged.Stop();
    server_log.reset();
    std::fclose(log);
    long lines = 0;
    if (FILE* f = std::fopen(log_name, "r")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) lines += ch == '\n';
        std::fclose(f);
    }
    std::remove(log_name);
    const bench::LatencyStats &bare = stats[0], &sleeping = stats[1], &call = stats[2],
                              &logged_call = stats[3];
    if (!ok)
        std::printf("lock-query-rtt: some calls failed\n");
    std::printf("pinned: %s\n", cpus.Describe().c_str());
    bench::PrintLatency("bare loopback TCP round trip, 64 B", bare);
    bench::PrintLatency("the same, both sides sleeping", sleeping);
    bench::PrintLatency("VerifCntGerada on SQLite through the server", call);
    bench::PrintLatency("the same with the access log", logged_call);
    std::printf("access log: %ld lines written to a file\n", lines);
    bench::PrintGoal("lock-query-rtt", call.median_us, "us", "tcp-rtt-64B", bare.median_us, "us",
                     "<=", 2.0);
    std::printf("lock-query-rtt p99 %.2f us against tcp-rtt-64B p99 %.2f us (ratio %.2f)\n",
                call.p99_us, bare.p99_us, bare.p99_us > 0 ? call.p99_us / bare.p99_us : 0.0);
    // The access log costs at most a tenth of the call it logs.
    bench::PrintGoal("access-log-rtt", logged_call.median_us, "us", "lock-query-rtt",
                     call.median_us, "us", "<=", 1.10);
    std::printf("access-log-rtt p99 %.2f us against lock-query-rtt p99 %.2f us (ratio %.2f)\n",
                logged_call.p99_us, call.p99_us,
                call.p99_us > 0 ? logged_call.p99_us / call.p99_us : 0.0);
    return ok ? 0 : 1;
}
