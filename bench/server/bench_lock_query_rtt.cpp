// One lock query (VerifCntGerada) on SQLite through the real server, against
// a bare loopback TCP round trip of 64 bytes between two processes, measured
// in alternating blocks of the same run. The reference waits as the call
// does: the caller polls briefly for its answer before it sleeps
// (RpcConnection::SetSpinWait), the answering side (the echo process, the
// server's worker) sleeps; the bare round trip with both sides sleeping is
// printed beside it. The caller runs on one CPU and the answering sides on
// another, the same for the call and its references.

#include <cstdio>

#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "db/statement.h"
#include "hosted_server.h"
#include "rpc/client.h"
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

    bench::HostedServer http(db->url());
    cpus.PinCaller();

    rpc::RpcConnection client;
    client.SetHost("127.0.0.1");
    client.SetPort(http.Port());
    client.Open();
    bool ok = true;
    const auto spin = rpc::RpcConnection::kDefaultSpinWait;
    auto stats = bench::TimeInterleaved(
        20000, 20, [&] { echo.RoundTrip(spin); }, [&] { echo.RoundTrip(); },
        [&] {
            Variant v = client.Call(server::kManutencaoObraObject, "VerifCntGerada",
                                    {Variant(key[0]), Variant(key[1]), Variant(key[2]),
                                     Variant(key[3]), Variant(key[4])});
            ok = ok && !v.IsError() && v.AsString() == "GERADA";
        });
    http.Stop();
    const bench::LatencyStats &bare = stats[0], &sleeping = stats[1], &call = stats[2];
    if (!ok)
        std::printf("lock-query-rtt: some calls failed\n");
    std::printf("pinned: %s\n", cpus.Describe().c_str());
    bench::PrintLatency("bare loopback TCP round trip, 64 B", bare);
    bench::PrintLatency("the same, both sides sleeping", sleeping);
    bench::PrintLatency("VerifCntGerada on SQLite through the server", call);
    bench::PrintGoal("lock-query-rtt", call.median_us, "us", "tcp-rtt-64B", bare.median_us, "us",
                     "<=", 2.0);
    std::printf("lock-query-rtt p99 %.2f us against tcp-rtt-64B p99 %.2f us (ratio %.2f)\n",
                call.p99_us, bare.p99_us, bare.p99_us > 0 ? call.p99_us / bare.p99_us : 0.0);
    return ok ? 0 : 1;
}
