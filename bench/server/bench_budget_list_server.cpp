// The budget list of 100 000 budgets from the server's query to the packet
// bytes on the wire, against the same rows read by the database's own
// client (the sqlite3 shell), timed in alternating rounds of the same run.
// The SQLite C API reading every column is shown as well, as the floor.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "data/packet.h"
#include "db/session.h"
#include "server/mao_obra.h"

using namespace orcev;

namespace {

// The server's query of the list, with the branch written in.
const char* kListSql =
    "SELECT o.NRORCAEVENTO, o.NRSEQORCAEVE, c.NMFANTCLIE, o.IDSITUORCEVE, o.DTEVENTO, "
    "o.DTINCLORCEVE,"
    " o.CDPREBAMOBRA FROM ORCAEVENTO o JOIN CLIENTE c ON c.CDCLIENTE = o.CDCLIENTE"
    " WHERE o.CDFILIAL = '0001' ORDER BY o.NRORCAEVENTO, o.NRSEQORCAEVE";

// `v` is a copy, so sorting leaves the caller's order alone; it must not be empty. An even count
// gives the upper of the two middle values: of 10, 11, 12 and 13, index 2 holds 12.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const int budgets = 100000;
    double t0 = bench::Now();
    auto db = bench::BenchDatabase::Sqlite({budgets, 11, 1});
    std::printf("demo of %d budgets written in %.2f s\n", budgets, bench::Now() - t0);
    const std::string path = db->url().path;

    // Declared after `db`, so it is closed before the destructor of `db` removes the file.
    db::Session session(db->url());
    server::MaoObra mo(session);
    server::BudgetFilter all;
    // kListSql has the same branch written into its text; the two must change together for the row
    // counts to agree.
    all.filial = "0001";
    all.todos_nr = all.todos_dt = all.todos_vendedor = all.todos_cliente = all.todos_tipo = "T";

    // The query holds single quotes around 0001, so the shell gets it in double quotes. The output
    // goes to /dev/null, so no terminal slows the timing, which does include starting the process.
    std::string shell =
        "sqlite3 -batch -readonly -noheader -list '" + path + "' \"" + kListSql + "\" >/dev/null";
    std::vector<double> server_ms, shell_ms, capi_ms;
    size_t rows = 0, bytes = 0;
    // All three readers run in each round, so a drift in the machine's speed reaches them alike;
    // six rounds less the first leave five timings.
    for (int round = 0; round < 6; ++round) {
        double a = bench::Now();
        TDataPacket p = mo.GetDadosOrcamento(all);
        std::string wire;
        EncodePacket(p, wire);
        double b = bench::Now();
        rows = p.RowCount();
        bytes = wire.size();

        if (std::system(shell.c_str()) != 0) {
            std::printf("budget-list-server: the sqlite3 shell failed\n");
            return 1;
        }
        double c = bench::Now();

        sqlite3* h = nullptr;
        sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, kListSql, -1, &st, nullptr);
        size_t seen = 0, chars = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Seven is the number of columns kListSql selects and must follow it.
            for (int i = 0; i < 7; ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                // sqlite3_column_text returns null for a NULL value. The byte count is asked for
                // after it, as the conversion to text can change the length.
                chars += t ? static_cast<size_t>(sqlite3_column_bytes(st, i)) : 0;
            }
            ++seen;
        }
        sqlite3_finalize(st);
        sqlite3_close(h);
        // Read after the close, so opening, preparing and closing count toward this figure, as
        // they do for the shell.
        double d = bench::Now();
        if (seen != rows)
            std::printf("budget-list-server: the C API read %zu rows, the server %zu\n", seen,
                        rows);
        if (round == 0)
            continue;  // warm-up
        server_ms.push_back((b - a) * 1000);
        shell_ms.push_back((c - b) * 1000);
        capi_ms.push_back((d - c) * 1000);
        (void)chars;
    }
    double srv = Median(server_ms), sh = Median(shell_ms), capi = Median(capi_ms);
    std::printf("budget list: %zu rows, %.1f MB of packet JSON\n", rows,
                static_cast<double>(bytes) / 1e6);
    std::printf("%-48s %8.1f ms\n", "server: query, packet and its bytes", srv);
    std::printf("%-48s %8.1f ms\n", "sqlite3 shell reading the same rows", sh);
    std::printf("%-48s %8.1f ms\n", "SQLite C API reading every column", capi);
    bench::PrintGoal("budget-list-server", srv, "ms", "sqlite3-shell", sh, "ms", "<=", 1.50);
    // The exit status rests on the row count; the ratio of the two medians does not enter it.
    bool ok = rows == static_cast<size_t>(budgets);

    // The same on PostgreSQL, against psql, when `./orcev bench` started a
    // cluster.
    const char* bin = std::getenv("ORCEV_TEST_PG_BIN");
    server::DemoOptions demo{budgets, 11, 1};
    // Postgresql also gives null when ORCEV_TEST_PG_URL is unset, so either variable missing skips
    // this half and the SQLite result alone sets the exit status.
    auto pg = bin && *bin ? bench::BenchDatabase::Postgresql("list", &demo) : nullptr;
    if (!pg) {
        std::printf("budget-list-server-pg: skipped, no PostgreSQL cluster\n");
        return ok ? 0 : 1;
    }
    db::Session pgs(pg->url());
    server::MaoObra pmo(pgs);
    const db::DbUrl& u = pg->url();
    std::string psql = std::string("'") + bin + "/psql' -X -q -A -t";
    // Empty parts of the URL are left out, so psql falls back to its own defaults for them.
    if (!u.host.empty())
        psql += " -h '" + u.host + "'";
    if (!u.port.empty())
        psql += " -p '" + u.port + "'";
    if (!u.user.empty())
        psql += " -U '" + u.user + "'";
    psql += " -d '" + u.dbname + "' -c \"" + std::string(kListSql) + "\" >/dev/null";
    std::vector<double> pserver_ms, psql_ms;
    size_t prows = 0;
    // Five rounds less the first leave four timings, so Median returns the third smallest.
    for (int round = 0; round < 5; ++round) {
        double a = bench::Now();
        TDataPacket p = pmo.GetDadosOrcamento(all);
        std::string wire;
        EncodePacket(p, wire);
        double b = bench::Now();
        prows = p.RowCount();
        if (std::system(psql.c_str()) != 0) {
            std::printf("budget-list-server-pg: psql failed\n");
            return 1;
        }
        double c = bench::Now();
        if (round == 0)
            continue;
        pserver_ms.push_back((b - a) * 1000);
        psql_ms.push_back((c - b) * 1000);
    }
    double psrv = Median(pserver_ms), pq = Median(psql_ms);
    std::printf("%-48s %8.1f ms\n", "PostgreSQL server: query, packet and its bytes", psrv);
    std::printf("%-48s %8.1f ms\n", "psql reading the same rows", pq);
    bench::PrintGoal("budget-list-server-pg", psrv, "ms", "psql", pq, "ms", "<=", 1.50);
    // Succeeds only if both databases returned as many rows as budgets were asked for.
    return ok && prows == static_cast<size_t>(budgets) ? 0 : 1;
}
