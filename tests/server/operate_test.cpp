// The orcev-server program as an operator runs it: started as a process,
// stopped with a signal, looked at through its health endpoints and its log.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../rpc/raw_socket.h"
#include "db/test_database.h"
#include "rpc/client.h"
#include "server/objects.h"

namespace orcev::server::test {
namespace {

using namespace std::chrono_literals;

// One orcev-server process: its port from the line it prints, its log.
class ServerProcess {
public:
    ServerProcess(std::vector<std::string> args, std::vector<std::string> env = {}) {
        char name[] = "/tmp/orcev-server-log.XXXXXX";
        int err = ::mkstemp(name);
        log_ = name;
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err, 2);
            ::close(out[0]);
            for (auto& e : env) ::putenv(e.data());
            std::vector<char*> argv{const_cast<char*>(ORCEV_SERVER_BIN),
                                    const_cast<char*>("serve")};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(ORCEV_SERVER_BIN, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err);
        std::string line;
        char ch;
        while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
        ::close(out[0]);
        unsigned port = 0;
        if (std::sscanf(line.c_str(), "listening on 127.0.0.1:%u", &port) == 1)
            port_ = static_cast<uint16_t>(port);
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::remove(log_.c_str());
    }

    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    void Signal(int sig) { ::kill(pid_, sig); }

    // The exit status within `limit`, or -1 when the process is still there.
    int WaitExit(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= until)
                return -1;
            std::this_thread::sleep_for(10ms);
        }
    }

    std::string Log() const {
        std::string text;
        if (FILE* f = std::fopen(log_.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
            std::fclose(f);
        }
        return text;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    bool exited_ = false;
    std::string log_;
};

// A database with the schema and a small demo company, or a skip.
std::unique_ptr<testing::TestDatabase> DemoDatabase(db::Backend backend, std::string* reason) {
    auto db = testing::TestDatabase::Create(backend, reason);
    if (!db)
        return nullptr;
    std::string init = std::string(ORCEV_SERVER_BIN) + " init-db --db '" + db->UrlText() +
                       "' --demo --budgets 20 2>/dev/null";
    if (std::system(init.c_str()) != 0) {
        *reason = "init-db failed";
        return nullptr;
    }
    return db;
}

// The PostgreSQL backend process of the one session a server holds on `url`.
int BackendPid(const db::DbUrl& url) {
    db::Session s(url);
    int pid = 0;
    s.sql() << "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND "
               "pid <> pg_backend_pid() AND backend_type = 'client backend' LIMIT 1",
        soci::into(pid);
    return pid;
}

// A keep-alive call of the remote object, as a desktop sends it.
std::string Request(const std::string& body) {
    return "POST /rpc/" + std::string(kManutencaoObraObject) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A loopback port that was free a moment ago.
uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A PostgreSQL cluster of the test's own, in a temporary folder, that the
// test may stop and start without disturbing the shared one.
class OwnCluster {
public:
    // Empty Url() when the server's binaries are not known here.
    OwnCluster() {
        const char* bin = std::getenv("ORCEV_TEST_PG_BIN");
        if (!bin || !*bin)
            return;
        bin_ = bin;
        char folder[] = "/tmp/orcev-own-pg.XXXXXX";
        if (!::mkdtemp(folder))
            return;
        dir_ = folder;
        as_owner_ = ::getuid() == 0 ? "runuser -u postgres -- " : "";
        if (::getuid() == 0 && Shell("chown postgres:postgres " + dir_) != 0)
            return;
        if (Shell(as_owner_ + bin_ + "/initdb -D " + dir_ + "/data -U postgres -A trust -E UTF8 " +
                  "--no-sync >" + dir_ + "/initdb.log 2>&1") != 0)
            return;
        for (int attempt = 0; attempt < 5 && url_.empty(); ++attempt) {
            port_ = FreePort();
            if (Start() && Shell(bin_ + "/createdb -h 127.0.0.1 -p " + std::to_string(port_) +
                                 " -U postgres orcev") == 0)
                url_ = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/orcev";
        }
    }
    ~OwnCluster() {
        if (dir_.empty())
            return;
        Shell(as_owner_ + bin_ + "/pg_ctl -D " + dir_ +
              "/data -m immediate -w stop >/dev/null 2>&1");
        Shell("rm -rf " + dir_);
    }

    const std::string& Url() const { return url_; }
    bool Start() {
        return Shell(as_owner_ + bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ +
                     "/server.log -w -t 30 -o '-p " + std::to_string(port_) + " -k " + dir_ +
                     " -c listen_addresses=127.0.0.1 -c fsync=off' start >/dev/null 2>&1") == 0;
    }
    bool StopFast() {
        return Shell(as_owner_ + bin_ + "/pg_ctl -D " + dir_ +
                     "/data -m fast -w stop >/dev/null") == 0;
    }

private:
    static int Shell(const std::string& command) { return std::system(command.c_str()); }

    std::string bin_, dir_, as_owner_, url_;
    uint16_t port_ = 0;
};

// The status of GET target on a fresh connection; 0 when nothing answers.
int StatusOfGet(uint16_t port, const std::string& target) {
    rpc::testing::RawSocket s(port);
    if (!s.Connected() || !s.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
        return 0;
    return rpc::testing::StatusOf(s.ReadResponse());
}

// Polls until GET target answers `status`, for at most `limit`.
bool AnswersWithin(uint16_t port, const std::string& target, int status,
                   std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (StatusOfGet(port, target) != status) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A lock query and another call at once on the one worker, a few times:
// the other call takes the lock query's answer from the pipeline. The
// server must still stop on SIGTERM, with every wait of its loops ended.
TEST(ServerOperation, StopsAfterLockQueriesMetOtherCallsOnAWorker) {
    std::string reason;
    auto db = DemoDatabase(db::Backend::Postgresql, &reason);
    if (!db)
        GTEST_SKIP() << reason;
    ServerProcess server({"--db", db->UrlText(), "--workers", "1", "--drain-ms", "0"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    // The database is held while the lock query goes down the pipeline and
    // the other call arrives: that call takes the lock query's answer from
    // the pipeline, before the loop's wait on the socket sees it.
    int backend = BackendPid(db->url());
    ASSERT_GT(backend, 0);
    using rpc::testing::RawSocket;
    RawSocket a(server.Port()), b(server.Port());
    std::string lock = Request(
        R"({"jsonrpc":"2.0","id":1,"method":"VerifCntGerada","params":["0001","0000000001","01","7000003","1"]})");
    std::string other = Request(R"({"jsonrpc":"2.0","id":2,"method":"GetPesqTurno","params":[]})");
    for (int round = 0; round < 5; ++round) {
        ::kill(backend, SIGSTOP);
        ASSERT_TRUE(a.Send(lock));
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(b.Send(other));
        std::this_thread::sleep_for(30ms);
        ::kill(backend, SIGCONT);
        EXPECT_EQ(rpc::testing::StatusOf(a.ReadResponse()), 200);
        EXPECT_EQ(rpc::testing::StatusOf(b.ReadResponse()), 200);
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(10s), 0) << server.Log();
}

// The database stops and comes back: the checks that ask for it fail while
// it is away, the process stays live, and once it is back every worker's
// session is reopened by the checks alone, with no call sent.
TEST(ServerOperation, ReadyAgainSoonAfterTheDatabaseRestarts) {
    OwnCluster cluster;
    if (cluster.Url().empty())
        GTEST_SKIP() << "no PostgreSQL binaries (ORCEV_TEST_PG_BIN) to run a cluster of our own";
    std::string init = std::string(ORCEV_SERVER_BIN) + " init-db --db " + cluster.Url() +
                       " --demo --budgets 5 >/dev/null 2>&1";
    ASSERT_EQ(std::system(init.c_str()), 0);
    ServerProcess server({"--db", cluster.Url(), "--workers", "2", "--drain-ms", "0"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    for (const char* target : {"/health", "/health/live", "/health/ready"})
        EXPECT_EQ(StatusOfGet(server.Port(), target), 200) << target;

    ASSERT_TRUE(cluster.StopFast());
    EXPECT_TRUE(AnswersWithin(server.Port(), "/health/ready", 503, 3s));
    EXPECT_EQ(StatusOfGet(server.Port(), "/health"), 503);
    EXPECT_EQ(StatusOfGet(server.Port(), "/health/live"), 200);
    // Calls meanwhile are answered with the error, on either worker, and
    // leave the server standing.
    for (int i = 0; i < 4; ++i) {
        rpc::testing::RawSocket c(server.Port());
        ASSERT_TRUE(
            c.Send(Request(R"({"jsonrpc":"2.0","id":1,"method":"GetPesqTurno","params":[]})")));
        std::string answer = c.ReadResponse();
        EXPECT_NE(answer.find("-32000"), std::string::npos) << answer;
    }
    std::this_thread::sleep_for(2500ms);  // every worker's own check fails again meanwhile

    ASSERT_TRUE(cluster.Start());
    EXPECT_TRUE(AnswersWithin(server.Port(), "/health/ready", 200, 5s)) << server.Log();
    // Every worker, not only the one that answered the check.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(StatusOfGet(server.Port(), "/health"), 200);
    rpc::testing::RawSocket c(server.Port());
    ASSERT_TRUE(c.Send(Request(R"({"jsonrpc":"2.0","id":1,"method":"GetPesqTurno","params":[]})")));
    std::string answer = c.ReadResponse();
    EXPECT_NE(answer.find("Manhã"), std::string::npos) << answer;
    // The same failure over and over is one line per worker and interval.
    std::string log = server.Log();
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("cannot reconnect: ", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_GE(lines, 1u) << log;
    EXPECT_LE(lines, 2u) << log;
}

// SIGTERM drains: the readiness checks fail at once while calls are still
// served (each answer closing its connection) for the drain time; then the
// listener closes, the call under way finishes and the process exits 0.
TEST(ServerOperation, SigtermDrainsThenStops) {
    std::string reason;
    auto db = DemoDatabase(db::Backend::Sqlite, &reason);
    ASSERT_TRUE(db) << reason;
    ServerProcess server({"--db", db->UrlText(), "--workers", "2", "--drain-ms", "1500"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    std::string turnos = Request(R"({"jsonrpc":"2.0","id":1,"method":"GetPesqTurno","params":[]})");
    rpc::testing::RawSocket kept(server.Port());
    ASSERT_TRUE(kept.Send(turnos));
    ASSERT_EQ(rpc::testing::StatusOf(kept.ReadResponse()), 200);

    auto signalled = std::chrono::steady_clock::now();
    server.Signal(SIGTERM);
    EXPECT_TRUE(AnswersWithin(server.Port(), "/health/ready", 503, 300ms));
    EXPECT_EQ(StatusOfGet(server.Port(), "/health"), 503);
    EXPECT_EQ(StatusOfGet(server.Port(), "/health/live"), 200);
    for (rpc::testing::RawSocket* s : {&kept, new rpc::testing::RawSocket(server.Port())}) {
        ASSERT_TRUE(s->Send(turnos));
        std::string answer = s->ReadResponse();
        EXPECT_EQ(rpc::testing::StatusOf(answer), 200);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
        EXPECT_TRUE(s->PeerClosed(1s));
        if (s != &kept)
            delete s;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
    EXPECT_EQ(server.WaitExit(5s), 0) << server.Log();
    EXPECT_GE(std::chrono::steady_clock::now() - signalled, 1500ms);
    EXPECT_FALSE(rpc::testing::RawSocket(server.Port()).Connected());
}

// The operator can tell servers apart and follow a call: the start-up line
// names the server and its address; each call has a log line with its
// peer, request id (the client's, or a new one echoed in the answer),
// method, status and time; health checks have none.
TEST(ServerOperation, StartUpLineAndAccessLogFollowEachCall) {
    std::string reason;
    auto db = DemoDatabase(db::Backend::Sqlite, &reason);
    ASSERT_TRUE(db) << reason;
    ServerProcess server({"--db", db->UrlText(), "--name", "s1", "--drain-ms", "0"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    std::string port = std::to_string(server.Port());
    std::string path = "/rpc/" + std::string(kManutencaoObraObject);
    auto call = [&](const std::string& method, const std::string& header) {
        rpc::testing::RawSocket s(server.Port());
        std::string body = R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":[]})";
        s.Send("POST " + path +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + header +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string answer = s.ReadResponse();
        auto at = answer.find("X-Request-Id: ");
        return at == std::string::npos ? std::string()
                                       : answer.substr(at + 14, answer.find('\r', at) - at - 14);
    };
    EXPECT_EQ(call("GetPesqTurno", "X-Request-Id: desk-7.42\r\n"), "desk-7.42");
    std::string made = call("GetPesqTurno", "X-Request-Id: not a token\r\n");
    EXPECT_FALSE(made.empty());
    EXPECT_NE(made, "not a token");
    std::string unknown = call("NoSuchMethod", "");
    EXPECT_FALSE(unknown.empty());
    EXPECT_NE(unknown, made);
    EXPECT_EQ(StatusOfGet(server.Port(), "/health"), 200);

    server.Signal(SIGTERM);
    ASSERT_EQ(server.WaitExit(5s), 0);
    std::string log = server.Log();
    EXPECT_NE(log.find("server s1 serving " + std::string(kManutencaoObraObject) +
                       " on 127.0.0.1:" + port),
              std::string::npos)
        << log;
    for (const std::string& line :
         {" desk-7.42 \"POST " + path + " GetPesqTurno\" 200 ",
          " " + made + " \"POST " + path + " GetPesqTurno\" 200 ",
          " " + unknown + " \"POST " + path + " NoSuchMethod\" 200 error -32601 "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("access 127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("/health"), std::string::npos) << log;
}

// serve's settings come from a file, the environment and the command line,
// each overriding the one before; a file with an unknown setting is a
// usage error.
TEST(ServerOperation, SettingsFromFileEnvironmentAndCommandLine) {
    std::string reason;
    auto db = DemoDatabase(db::Backend::Sqlite, &reason);
    ASSERT_TRUE(db) << reason;
    char folder[] = "/tmp/orcev-settings.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string file = std::string(folder) + "/server.conf";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        std::fprintf(f,
                     "# the unit's settings\nname = file\nworkers = 3  # three\ndrain-ms = 0\n"
                     "db = %s\n",
                     db->UrlText().c_str());
        std::fclose(f);
    }
    struct Case {
        std::vector<std::string> args, env;
        const char* says;
    } cases[] = {
        {{"--config", file}, {}, "server file serving"},
        {{}, {"ORCEV_SERVER_CONFIG=" + file, "ORCEV_SERVER_NAME=env"}, "server env serving"},
        {{"--config", file, "--name", "cli"}, {"ORCEV_SERVER_NAME=env"}, "server cli serving"},
    };
    for (const Case& c : cases) {
        ServerProcess server(c.args, c.env);
        ASSERT_NE(server.Port(), 0) << server.Log();
        server.Signal(SIGTERM);
        ASSERT_EQ(server.WaitExit(5s), 0);
        std::string log = server.Log();
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_NE(log.find("with 3 workers"), std::string::npos) << log;
    }
    {
        FILE* f = std::fopen(file.c_str(), "w");
        std::fprintf(f, "bogus = 1\n");
        std::fclose(f);
    }
    std::string bad =
        std::string(ORCEV_SERVER_BIN) + " serve --config " + file + " >/dev/null 2>&1";
    int status = std::system(bad.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::remove(file.c_str());
    ::rmdir(folder);
}

// Three servers over one database behind HAProxy (from Debian, on
// loopback, with a configuration of the test's own), clients calling
// through the balancer all along: a rolling restart of every server
// through its drain fails no call; kill -9 of one fails only calls under
// way on it; after a database restart every server is back within seconds.
TEST(ServerOperation, ThreeServersBehindABalancer) {
    // Its balancer's checks and clients disturb the desk's run test when
    // both run at once: run it on its own, with ORCEV_TEST_SCALE_OUT=1.
    if (!std::getenv("ORCEV_TEST_SCALE_OUT"))
        GTEST_SKIP() << "the scale-out test runs with ORCEV_TEST_SCALE_OUT=1";
    if (std::system("command -v haproxy >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "haproxy is not installed (./orcev deps)";
    OwnCluster cluster;
    if (cluster.Url().empty())
        GTEST_SKIP() << "no PostgreSQL binaries (ORCEV_TEST_PG_BIN) to run a cluster of our own";
    std::string init = std::string(ORCEV_SERVER_BIN) + " init-db --db " + cluster.Url() +
                       " --demo --budgets 20 >/dev/null 2>&1";
    ASSERT_EQ(std::system(init.c_str()), 0);

    auto start = [&](uint16_t port) {
        return std::make_unique<ServerProcess>(std::vector<std::string>{
            "--db", cluster.Url(), "--workers", "2", "--drain-ms", "1000", "--no-access-log",
            "--listen", "127.0.0.1:" + std::to_string(port)});
    };
    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<uint16_t> ports;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(start(0));
        ASSERT_NE(servers.back()->Port(), 0) << servers.back()->Log();
        ports.push_back(servers.back()->Port());
    }

    // The balancer, checking each server's readiness every 100 ms.
    char folder[] = "/tmp/orcev-balancer.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    std::string config = std::string(folder) + "/haproxy.cfg";
    uint16_t front = 0;
    {
        front = FreePort();
        FILE* f = std::fopen(config.c_str(), "w");
        std::fprintf(f,
                     "global\n    maxconn 1000\ndefaults\n    mode http\n    timeout connect 1s\n"
                     "    timeout client 30s\n    timeout server 30s\n    retries 3\n"
                     "    option redispatch\nfrontend orcev\n    bind 127.0.0.1:%u\n"
                     "    default_backend servers\nbackend servers\n    balance roundrobin\n"
                     "    option httpchk GET /health/ready\n    http-check expect status 200\n"
                     "    default-server inter 100ms fall 2 rise 1\n",
                     front);
        for (int i = 0; i < 3; ++i)
            std::fprintf(f, "    server s%d 127.0.0.1:%u check\n", i, ports[i]);
        std::fclose(f);
    }
    // Clients through the balancer, counting calls and failures; paced, so
    // that tests running beside this one keep their share of the machine.
    std::atomic<bool> running{true};
    std::atomic<int> calls{0}, failed{0};
    std::vector<std::thread> clients;
    pid_t balancer = ::fork();
    if (balancer == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("haproxy", "haproxy", "-db", "-f", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // However the test ends: the clients stop, the balancer goes.
    struct AtEnd {
        std::function<void()> fn;
        ~AtEnd() { fn(); }
    } at_end{[&] {
        running = false;
        for (auto& t : clients) t.join();
        ::kill(balancer, SIGKILL);
        ::waitpid(balancer, nullptr, 0);
        std::remove(config.c_str());
        ::rmdir(folder);
    }};
    ASSERT_TRUE(AnswersWithin(front, "/health/ready", 200, 5s)) << "the balancer did not start";

    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            rpc::RpcConnection conn;
            conn.SetHost("127.0.0.1");
            conn.SetPort(front);
            conn.SetReadTimeout(5s);
            while (running) {
                try {
                    Variant v = conn.Call(kManutencaoObraObject, "GetPesqTurno", {});
                    if (!v.IsPacket())
                        ++failed;
                } catch (const std::exception&) {
                    ++failed;
                }
                ++calls;
                std::this_thread::sleep_for(
                    2ms);  // a steady load that leaves the machine to others
            }
        });
    auto counted = [&] {
        std::this_thread::sleep_for(300ms);
        return std::pair<int, int>{calls.load(), failed.load()};
    };
    auto [before, failed_before] = counted();
    EXPECT_EQ(failed_before, 0);

    // Rolling restart: SIGTERM, wait for the exit, start again on the same
    // port, wait until it is ready, then the next one.
    for (int i = 0; i < 3; ++i) {
        servers[i]->Signal(SIGTERM);
        EXPECT_EQ(servers[i]->WaitExit(10s), 0) << servers[i]->Log();
        servers[i] = start(ports[i]);
        ASSERT_EQ(servers[i]->Port(), ports[i]) << servers[i]->Log();
        EXPECT_TRUE(AnswersWithin(ports[i], "/health/ready", 200, 5s));
        std::this_thread::sleep_for(300ms);  // back in the balancer
    }
    auto [after_restart, failed_restart] = counted();
    EXPECT_EQ(failed_restart, 0) << "calls failed during the rolling restart";
    EXPECT_GT(after_restart, before);

    // kill -9 of one server under load: only calls under way on it fail.
    servers[1]->Signal(SIGKILL);
    servers[1]->WaitExit(5s);
    std::this_thread::sleep_for(500ms);
    auto [after_kill, failed_kill] = counted();
    EXPECT_LE(failed_kill - failed_restart, 4) << "more failures than clients after kill -9";
    servers[1] = start(ports[1]);
    ASSERT_EQ(servers[1]->Port(), ports[1]);

    // The database restarts: every server is ready again within seconds.
    ASSERT_TRUE(cluster.StopFast());
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(cluster.Start());
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_TRUE(AnswersWithin(ports[i], "/health/ready", 200, 5s)) << servers[i]->Log();
    std::this_thread::sleep_for(1500ms);  // every worker has checked its own session again
    int failed_outage = failed.load();
    std::this_thread::sleep_for(500ms);
    auto [end, failed_end] = counted();
    EXPECT_EQ(failed_end, failed_outage) << "calls still fail after the database is back";
    EXPECT_GT(end, after_kill);
}

}  // namespace
}  // namespace orcev::server::test
