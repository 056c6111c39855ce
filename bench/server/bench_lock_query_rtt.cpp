// One lock query (VerifCntGerada) on SQLite through the real server, against
// a bare loopback TCP round trip of 64 bytes between two processes, measured
// in alternating blocks of the same run. The client polls briefly for its
// answer before it sleeps (RpcConnection::SetSpinWait), as it does for every
// caller; the echo's reads sleep at once.

#include <soci/soci.h>

#include <cstdio>

#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "db/pool.h"
#include "rpc/client.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "server/objects.h"

using namespace orcev;

int main() {
    // The echo process is forked before any thread starts.
    bench::LoopbackEcho echo(64);
    auto db = bench::BenchDatabase::Sqlite({500, 3, 4});

    // A labour row with payables, so that the query finds what it counts.
    std::string key[5];
    {
        db::Session s(db->url());
        s.sql() << "SELECT CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDPRODUTO, NRTURNO FROM "
                   "CONTAPAGARMOBRA"
                   " ORDER BY NRCONTAPAGAR",
            soci::into(key[0]), soci::into(key[1]), soci::into(key[2]), soci::into(key[3]),
            soci::into(key[4]);
    }

    db::Pool pool(db->url(), 1);
    rpc::ObjectRegistry registry;
    server::ManutencaoObraObject object(pool);
    object.Register(registry);
    rpc::ServerOptions options;
    options.workers = 1;
    rpc::HttpServer http(registry, options);
    http.Listen("127.0.0.1", 0);
    http.Start();

    rpc::RpcConnection client;
    client.SetHost("127.0.0.1");
    client.SetPort(http.Port());
    client.Open();
    bool ok = true;
    auto [bare, call] = bench::TimeInterleaved(
        20000, 20, [&] { echo.RoundTrip(); },
        [&] {
            Variant v = client.Call(server::kManutencaoObraObject, "VerifCntGerada",
                                    {Variant(key[0]), Variant(key[1]), Variant(key[2]),
                                     Variant(key[3]), Variant(key[4])});
            ok = ok && !v.IsError() && v.AsString() == "GERADA";
        });
    http.Stop();
    if (!ok)
        std::printf("lock-query-rtt: some calls failed\n");
    bench::PrintLatency("bare loopback TCP round trip, 64 B", bare);
    bench::PrintLatency("VerifCntGerada on SQLite through the server", call);
    bench::PrintGoal("lock-query-rtt", call.median_us, "us", "tcp-rtt-64B", bare.median_us, "us",
                     "<=", 2.0);
    std::printf("lock-query-rtt p99 %.2f us against tcp-rtt-64B p99 %.2f us (ratio %.2f)\n",
                call.p99_us, bare.p99_us, bare.p99_us > 0 ? call.p99_us / bare.p99_us : 0.0);
    return ok ? 0 : 1;
}
