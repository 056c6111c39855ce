// The server under hostile load: for each case a well-behaved client (the
// probe) calls GetPesqTurno in a loop while the case runs, on a server with
// one worker, so that both share it; its p99 is printed against its p99
// with the server idle, measured in the same run. Cases: batches of the
// largest size, a flood of silent connections over the limit, connections
// held past the descriptor limit, a SQLite write lock held by another
// session while writers queue, and a PostgreSQL budget held FOR UPDATE
// (when ORCEV_TEST_PG_URL names a cluster). All traffic stays on loopback
// and every case ends within seconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "db/pool.h"
#include "db/statement.h"
#include "hosted_server.h"
#include "process/child_process.h"
#include "rpc/client.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "server/mao_obra.h"
#include "server/objects.h"

using namespace orcev;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double Us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

int Connect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request on a blocking socket and its whole answer; empty on failure.
std::string Exchange(int fd, const std::string& body, std::chrono::milliseconds wait = 30s) {
    std::string request = "POST /rpc/" + std::string(server::kManutencaoObraObject) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return {};
        sent += static_cast<size_t>(n);
    }
    std::string got;
    char buf[65536];
    auto until = Clock::now() + wait;
    for (;;) {
        size_t end = got.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t at = got.find("Content-Length: ");
            size_t length =
                at != std::string::npos && at < end ? std::stoul(got.substr(at + 16)) : 0;
            if (got.size() >= end + 4 + length)
                return got;
        }
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return got;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

// The well-behaved client: one call after another for `span`, on one
// keep-alive connection or on a fresh one per call (a newcomer).
struct ProbeResult {
    std::vector<double> us;
    int failed = 0;
};

ProbeResult Probe(uint16_t port, Clock::duration span, bool fresh) {
    ProbeResult r;
    std::unique_ptr<rpc::RpcConnection> c;
    auto end = Clock::now() + span;
    while (Clock::now() < end) {
        if (!c || fresh) {
            c = std::make_unique<rpc::RpcConnection>();
            c->SetPort(port);
            c->SetReadTimeout(20s);
        }
        auto t0 = Clock::now();
        try {
            Variant v = c->Call(server::kManutencaoObraObject, "GetPesqTurno", {});
            if (!v.IsPacket())
                ++r.failed;
        } catch (const std::exception&) {
            ++r.failed;
            c.reset();
        }
        r.us.push_back(Us(Clock::now() - t0));
        if (fresh)
            std::this_thread::sleep_for(2ms);
    }
    return r;
}

void Report(const char* name, const ProbeResult& idle, const ProbeResult& loaded,
            const std::string& extra) {
    double base = Percentile(idle.us, 0.99), p99 = Percentile(loaded.us, 0.99);
    std::printf(
        "hostile %-18s probe p50 %9.1f us p99 %9.1f us (%zu calls, %d failed) against idle p99 %8.1f us: ratio %.1f%s%s\n",
        name, Percentile(loaded.us, 0.5), p99, loaded.us.size(), loaded.failed, base,
        base > 0 ? p99 / base : 0.0, extra.empty() ? "" : "; ", extra.c_str());
    std::fflush(stdout);
}

// Runs `hostile` on its own thread (it loops until told to stop) while the
// probe measures.
ProbeResult Under(uint16_t port, bool fresh,
                  const std::function<void(std::atomic<bool>&)>& hostile) {
    std::atomic<bool> stop{false};
    std::thread t([&] { hostile(stop); });
    std::this_thread::sleep_for(300ms);
    ProbeResult r = Probe(port, 2s, fresh);
    stop = true;
    t.join();
    return r;
}

std::string Batch(int calls) {
    std::string b = "[";
    for (int i = 0; i < calls; ++i)
        b += (i ? "," : "") + std::string(R"({"jsonrpc":"2.0","id":)") + std::to_string(i) +
             R"(,"method":"GetPesqTurno","params":[]})";
    return b + "]";
}

// A change log inserting one labour row into the budget: the lock on the
// budget is taken before any rule looks at the row.
Variant InsertInto(const std::string& filial, const std::string& nr, const std::string& seq) {
    auto fields = server::MaoObra::LabourFields();
    auto delta = std::make_shared<TDeltaPacket>(fields);
    std::vector<Variant> row(fields.size());
    auto set = [&](const char* name, Variant v) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].Name == name)
                row[i] = std::move(v);
    };
    set("CDFILIAL", filial);
    set("NRORCAEVENTO", nr);
    set("NRSEQORCAEVE", seq);
    set("NRTURNO", "1");
    set("CDPRODUTO", "7000001");
    set("QTPRODMOBRA", 1.0);
    set("IDMOBRAEXTRA", "S");
    delta->Add({TDeltaPacket::TOp::Insert, {}, row});
    return Variant(std::shared_ptr<const TDeltaPacket>(delta));
}

// Writers that post into a budget another session holds, each waiting for
// its answer; the longest wait and the answers that were "Banco ocupado".
struct WriterStats {
    std::atomic<int64_t> longest_us{0};
    std::atomic<int> busy{0}, other{0};
};

void Writers(uint16_t port, const Variant& insert, std::atomic<bool>& stop, WriterStats& stats) {
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&] {
            rpc::RpcConnection c;
            c.SetPort(port);
            c.SetReadTimeout(30s);
            while (!stop) {
                auto t0 = Clock::now();
                Variant v = c.Call(server::kManutencaoObraObject, "SetMaoObra", {insert});
                auto us = static_cast<int64_t>(Us(Clock::now() - t0));
                int64_t seen = stats.longest_us.load();
                while (us > seen && !stats.longest_us.compare_exchange_weak(seen, us)) {
                }
                if (v.IsError() && v.ErrorMessage().rfind("Banco ocupado", 0) == 0)
                    ++stats.busy;
                else
                    ++stats.other;
            }
        });
    for (auto& t : ts) t.join();
}

void HeldLock(const char* name, const db::DbUrl& base, const char* lock_sql) {
    db::DbUrl url = base;
    url.lock_timeout = 1000ms;
    bench::HostedServer s(url);
    ProbeResult idle = Probe(s.Port(), 1s, false);
    std::string b[3];
    {
        db::Session q(url);
        db::Statement first(
            q, "SELECT CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE FROM ORCAEVENTO ORDER BY NRORCAEVENTO");
        db::Rows row = first.Run();
        if (row.Next())
            for (int i = 0; i < 3; ++i) b[i] = std::string(row.Text(i).value_or(""));
    }
    db::Session holder(url);
    WriterStats stats;
    ProbeResult loaded;
    {
        db::Transaction held(holder);
        if (lock_sql)
            holder.Exec(std::string(lock_sql) + " WHERE CDFILIAL = '" + b[0] +
                        "' AND NRORCAEVENTO = '" + b[1] + "' AND NRSEQORCAEVE = '" + b[2] +
                        "' FOR UPDATE");
        Variant insert = InsertInto(b[0], b[1], b[2]);
        loaded = Under(s.Port(), false,
                       [&](std::atomic<bool>& stop) { Writers(s.Port(), insert, stop, stats); });
    }
    char extra[160];
    std::snprintf(
        extra, sizeof extra,
        "8 writers: %d answered \"Banco ocupado\", %d otherwise, longest wait %.0f ms (bound 1000 ms)",
        stats.busy.load(), stats.other.load(), static_cast<double>(stats.longest_us.load()) / 1000);
    Report(name, idle, loaded, extra);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // Room for the flood's connections, both of their ends in this process.
    rlimit rl{};
    ::getrlimit(RLIMIT_NOFILE, &rl);
    const rlimit original = rl;
    rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &rl);
    (void)argc;
    (void)argv;

    auto lite = bench::BenchDatabase::Sqlite({400, 1, 4});

    {  // 3: batches of the largest size, and one far over it
        bench::HostedServer s(lite->url());
        ProbeResult idle = Probe(s.Port(), 1s, false);
        const std::string full = Batch(1000), huge = Batch(120'000);
        int fd = Connect(s.Port());
        auto t0 = Clock::now();
        std::string refused = Exchange(fd, huge);
        double refused_ms = Us(Clock::now() - t0) / 1000;
        ::close(fd);
        size_t answer = 0;
        ProbeResult loaded = Under(s.Port(), false, [&](std::atomic<bool>& stop) {
            int c = Connect(s.Port());
            while (!stop) answer = std::max(answer, Exchange(c, full).size());
            ::close(c);
        });
        char extra[200];
        std::snprintf(
            extra, sizeof extra,
            "batches of 1000 answered in %zu bytes; 120000 calls (%zu bytes) refused in %.1f ms (%s)",
            answer, huge.size(), refused_ms,
            refused.find("-32600") != std::string::npos ? "-32600" : "NOT refused");
        Report("batch-1000", idle, loaded, extra);
    }

    {  // 4: 1100 silent connections against the limit of 1024, reconnecting
        bench::HostedServer s(lite->url());
        ProbeResult idle = Probe(s.Port(), 1s, true);
        ProbeResult loaded = Under(s.Port(), true, [&](std::atomic<bool>& stop) {
            std::vector<int> held;
            while (!stop) {
                held.erase(std::remove_if(held.begin(), held.end(),
                                          [](int fd) {
                                              char c;
                                              if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
                                                  ::close(fd);
                                                  return true;
                                              }
                                              return false;
                                          }),
                           held.end());
                while (held.size() < 1100) {
                    int fd = Connect(s.Port());
                    if (fd < 0)
                        break;
                    held.push_back(fd);
                }
                std::this_thread::sleep_for(20ms);
            }
            for (int fd : held) ::close(fd);
        });
        Report(
            "connections-1100", idle, loaded,
            "the attacker keeps 1100 silent connections open, reconnecting; each probe call is a new client");
    }

    {  // 5: descriptors run out: a process limit of 256 while 300 are held
        rlimit low = rl;
        low.rlim_cur = 256;
        ::setrlimit(RLIMIT_NOFILE, &low);
        {
            bench::HostedServer s(lite->url());
            size_t limit = s.Options().limits.max_connections;
            ProbeResult idle = Probe(s.Port(), 1s, true);
            // The holder is a process of its own, with descriptors of its own.
            testing::ChildProcess holder = testing::ChildProcess::Fork([&] {
                ::setrlimit(RLIMIT_NOFILE, &rl);
                std::vector<int> held;
                for (int i = 0; i < 300; ++i) {
                    int fd = Connect(s.Port());
                    if (fd >= 0)
                        held.push_back(fd);
                }
                ::sleep(4);
                return 0;
            });
            ProbeResult loaded = Under(s.Port(), true, [](std::atomic<bool>&) {});
            holder.Stop();
            char extra[160];
            std::snprintf(
                extra, sizeof extra,
                "ulimit -n 256: the connection limit was lowered to %zu; 300 held by another process",
                limit);
            Report("descriptors-256", idle, loaded, extra);
        }
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }

    // 6: SQLite's write lock held by another session while 8 writers post.
    HeldLock("sqlite-write-lock", lite->url(), nullptr);

    // 7: a PostgreSQL budget held FOR UPDATE by another session.
    server::DemoOptions demo{400, 1, 4};
    if (auto pg = bench::BenchDatabase::Postgresql("hostile", &demo))
        HeldLock("pg-row-lock", pg->url(), "SELECT CDFILIAL FROM ORCAEVENTO");
    else
        std::printf("hostile pg-row-lock      skipped: ORCEV_TEST_PG_URL is not set\n");

    ::setrlimit(RLIMIT_NOFILE, &original);
    return 0;
}
