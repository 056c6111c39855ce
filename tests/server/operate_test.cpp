// The orcev-server program as an operator runs it: started as a process,
// stopped with a signal, looked at through its health endpoints and its log.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../rpc/raw_socket.h"
#include "db/company.h"
#include "db/statement.h"
#include "db/test_database.h"
#include "process/child_process.h"
#include "rpc/client.h"
#include "server/mao_obra.h"
#include "server/objects.h"
#include "server/schema.h"
#include "server_test_util.h"

namespace orcev::server::test {
namespace {

using namespace std::chrono_literals;

// One orcev-server process of these tests: `orcev-server serve ARGS`. As
// root, `unprivileged` runs it as nobody, for whom file modes count
// (setpriv, which then runs the server in its own place).
class ServerProcess : public testing::ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args, std::vector<std::string> env = {},
                           bool unprivileged = false)
        : testing::ServerProcess(
              ORCEV_SERVER_BIN, std::move(args), std::move(env),
              unprivileged && ::geteuid() == 0 ? AsNobody() : std::vector<std::string>{}) {}

    static constexpr uid_t kNobody = 65534;

private:
    static std::vector<std::string> AsNobody() {
        const std::string id = std::to_string(kNobody);
        return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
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
    return static_cast<int>(
        db::QueryInteger(s,
                         "SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                         "AND pid <> pg_backend_pid() AND backend_type = 'client backend' "
                         "LIMIT 1"));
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

// Every thread of the server but the main one blocks SIGTERM and SIGINT,
// the log's and the libraries' as well as the workers': the main thread
// waits for them (sigwait), and one that reached another thread would end
// the process at once instead of the graceful stop.
TEST(ServerOperation, EveryThreadLeavesTheStopSignalsToTheMainThread) {
    std::string reason;
    auto db = DemoDatabase(db::Backend::Sqlite, &reason);
    ASSERT_TRUE(db) << reason;
    ServerProcess server({"--db", db->UrlText(), "--workers", "2", "--drain-ms", "0"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    const unsigned long long stop = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
    std::string tasks = "/proc/" + std::to_string(server.Pid()) + "/task";
    size_t threads = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        std::string line, name;
        unsigned long long blocked = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(6);
            if (line.rfind("SigBlk:", 0) == 0)
                blocked = std::stoull(line.substr(7), nullptr, 16);
        }
        if (task.path().filename() == std::to_string(server.Pid()))
            continue;  // the main thread, in its wait
        ++threads;
        EXPECT_EQ(blocked & stop, stop) << "thread " << task.path().filename() << " " << name;
    }
    EXPECT_GE(threads, 4u);  // listener, workers, log
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(5s), 0) << server.Log();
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
        // On SQLite one database session per worker unless told.
        EXPECT_NE(log.find("with 3 workers and 3 database sessions"), std::string::npos) << log;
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

// Clients that call in a loop until stopped (at the latest when they go),
// each on its own thread and connection, counting calls and failures.
class Clients {
public:
    // One call on the connection: true when it was answered as it should.
    using Step = std::function<bool(rpc::RpcConnection&)>;

    ~Clients() { Stop(); }
    void Add(std::unique_ptr<rpc::RpcConnection> connection, Step step) {
        threads_.emplace_back([this, c = std::move(connection), step = std::move(step)] {
            while (running_) {
                bool ok = false;
                try {
                    ok = step(*c);
                } catch (const std::exception&) {
                }
                ++calls_;
                failed_ += !ok;
                // A steady load that leaves the machine's processors to the
                // servers and the database.
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    void Stop() {
        running_ = false;
        for (auto& t : threads_) t.join();
        threads_.clear();
    }
    // Calls and failures so far, once the calls under way have settled.
    std::pair<int, int> Counted() const {
        std::this_thread::sleep_for(300ms);
        return {calls_.load(), failed_.load()};
    }

private:
    std::atomic<bool> running_{true};
    std::atomic<int> calls_{0}, failed_{0};
    std::vector<std::thread> threads_;
};

// A field of a labour row, by name.
std::string FieldOf(const std::vector<Variant>& row, std::string_view name) {
    auto fields = MaoObra::LabourFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name == name)
            return row[i].AsString();
    ADD_FAILURE() << "no field " << name;
    return {};
}

// "branch budget sequence shift labour ", as Stored() names a row.
std::string KeyOf(const std::vector<Variant>& row) {
    std::string key;
    for (const char* name : {"CDFILIAL", "NRORCAEVENTO", "NRSEQORCAEVE", "NRTURNO", "CDPRODUTO"})
        key += FieldOf(row, name) + " ";
    return key;
}

// Three orcev-server processes (two workers each) over a PostgreSQL cluster
// of the test's own, HAProxy from Debian in front on loopback with a
// configuration of the test's own, checking each server's readiness every
// 100 ms; clients call the servers and the balancer alike. These tests run
// alone (RUN_SERIAL): their processes and load would disturb the tests
// beside them, and be disturbed by them.
class ThreeServersBehindABalancer : public ::testing::Test {
protected:
    static constexpr size_t kServers = 3;
    static constexpr size_t kTargets = kServers + 1;  // the servers, then the balancer

    void SetUp() override {
        if (std::system("command -v haproxy >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "haproxy is not installed (./orcev deps)";
        cluster_ = std::make_unique<OwnCluster>();
        if (cluster_->Url().empty())
            GTEST_SKIP()
                << "no PostgreSQL binaries (ORCEV_TEST_PG_BIN) to run a cluster of our own";
        std::string init = std::string(ORCEV_SERVER_BIN) + " init-db --db " + cluster_->Url() +
                           " --demo --budgets 40 >/dev/null 2>&1";
        ASSERT_EQ(std::system(init.c_str()), 0);
        for (size_t i = 0; i < kServers; ++i) {
            servers_.push_back(StartServer(0));
            ASSERT_NE(servers_.back()->Port(), 0) << servers_.back()->Log();
            ports_.push_back(servers_.back()->Port());
        }
        StartBalancer();
        ASSERT_TRUE(AnswersWithin(front_, "/health/ready", 200, 10s))
            << "the balancer did not start";
    }

    void TearDown() override {
        balancer_ = testing::ChildProcess();
        if (!folder_.empty()) {
            std::remove((folder_ + "/haproxy.cfg").c_str());
            ::rmdir(folder_.c_str());
        }
    }

    std::unique_ptr<ServerProcess> StartServer(uint16_t port) {
        return std::make_unique<ServerProcess>(std::vector<std::string>{
            "--db", cluster_->Url(), "--workers", "2", "--drain-ms", "1000", "--no-access-log",
            "--listen", "127.0.0.1:" + std::to_string(port)});
    }

    // The port of server `target`, or the balancer's for kServers.
    uint16_t PortOf(size_t target) const { return target < kServers ? ports_[target] : front_; }

    std::unique_ptr<rpc::RpcConnection> Connect(size_t target) const {
        auto c = std::make_unique<rpc::RpcConnection>();
        c->SetHost("127.0.0.1");
        c->SetPort(PortOf(target));
        // Generous for the sanitizers; a call that takes longer has failed.
        c->SetReadTimeout(10s);
        c->SetSpinWait(0us);
        return c;
    }

    // Labour rows the demo's budgets may take as extra rows: a shift and a
    // labour that the budget's price base prices and the budget does not
    // hold yet, quantity 1, in key order.
    std::vector<std::vector<Variant>> FreeRows() const {
        db::Session s(db::ParseDbUrl(cluster_->Url()));
        db::Statement st(
            s,
            "SELECT o.CDFILIAL, o.NRORCAEVENTO, o.NRSEQORCAEVE, i.NRTURNO, i.CDPRODUTO"
            " FROM ORCAEVENTO o JOIN ITEMPRECOBASE i ON i.CDPRECOBASE = o.CDPREBAMOBRA"
            " WHERE NOT EXISTS (SELECT 1 FROM ITORCAMOBRA m WHERE m.CDFILIAL = o.CDFILIAL"
            " AND m.NRORCAEVENTO = o.NRORCAEVENTO AND m.NRSEQORCAEVE = o.NRSEQORCAEVE"
            " AND m.NRTURNO = i.NRTURNO AND m.CDPRODUTO = i.CDPRODUTO)"
            " ORDER BY 1, 2, 3, 4, 5");
        db::Rows r = st.Run();
        auto text = [&](int i) { return std::string(r.Text(i).value_or("")); };
        std::vector<std::vector<Variant>> rows;
        while (r.Next()) rows.push_back(NewRow(text(3), text(4), 1, text(1), text(2), text(0)));
        return rows;
    }

    // Every stored labour row: its key and quantity.
    std::map<std::string, double> Stored() const {
        db::Session s(db::ParseDbUrl(cluster_->Url()));
        db::Statement st(s,
                         "SELECT CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO,"
                         " QTPRODMOBRA FROM ITORCAMOBRA");
        db::Rows r = st.Run();
        std::map<std::string, double> stored;
        while (r.Next()) {
            std::string key;
            for (int i = 0; i < 5; ++i) key += std::string(r.Text(i).value_or("")) + " ";
            stored[key] = r.Number(5).value_or(0);
        }
        return stored;
    }

    std::unique_ptr<OwnCluster> cluster_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::vector<uint16_t> ports_;
    uint16_t front_ = 0;

private:
    void StartBalancer() {
        char folder[] = "/tmp/orcev-balancer.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        std::string config = folder_ + "/haproxy.cfg";
        front_ = FreePort();
        FILE* f = std::fopen(config.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f,
                     "global\n    maxconn 1000\ndefaults\n    mode http\n    timeout connect 1s\n"
                     "    timeout client 30s\n    timeout server 30s\n    retries 3\n"
                     "    option redispatch\nfrontend orcev\n    bind 127.0.0.1:%u\n"
                     "    default_backend servers\nbackend servers\n    balance roundrobin\n"
                     "    option httpchk GET /health/ready\n    http-check expect status 200\n"
                     "    default-server inter 100ms fall 2 rise 1\n",
                     front_);
        for (size_t i = 0; i < kServers; ++i)
            std::fprintf(f, "    server s%zu 127.0.0.1:%u check\n", i, ports_[i]);
        std::fclose(f);
        balancer_ = testing::ChildProcess({"haproxy", "-db", "-f", config},
                                          {{}, false, "/dev/null", "/dev/null"});
        ASSERT_TRUE(balancer_.Running()) << balancer_.Error();
    }

    std::string folder_;
    testing::ChildProcess balancer_;
};

using TOp = TDeltaPacket::TOp;

// The answer of a call, or a transport failure as an error of code 0.
Variant SaveOn(rpc::RpcConnection& c, const Variant& delta) {
    try {
        return c.Call(kManutencaoObraObject, "SetMaoObra", {delta});
    } catch (const std::exception& e) {
        return Variant::Error(0, e.what());
    }
}

// Eight clients, two on each server and two on the balancer, update one row
// from the same values at once, round after round: each round exactly one
// wins, the others are told that the row changed, and the winner's value is
// the one stored.
TEST_F(ThreeServersBehindABalancer, OfTheSameUpdateFromEveryServerOneWins) {
    auto free = FreeRows();
    ASSERT_FALSE(free.empty());
    std::vector<Variant> row = free.front();
    ASSERT_TRUE(SaveOn(*Connect(kServers), LabourDelta({{TOp::Insert, {}, row}})).IsPacket());
    constexpr int kClients = 8, kRounds = 20;
    std::vector<std::unique_ptr<rpc::RpcConnection>> clients;
    for (int c = 0; c < kClients; ++c) clients.push_back(Connect(c % kTargets));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto value = [&](int client) { return static_cast<double>(round * kClients + client + 2); };
        std::vector<Variant> answers(kClients);
        std::barrier<> start(kClients);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] {
                Variant delta =
                    LabourDelta({{TOp::Update, row, With(row, {{"QTPRODMOBRA", value(c)}})}});
                start.arrive_and_wait();
                answers[c] = SaveOn(*clients[c], delta);
            });
        for (auto& t : threads) t.join();
        int winner = -1, conflicts = 0;
        for (int c = 0; c < kClients; ++c) {
            if (answers[c].IsPacket()) {
                EXPECT_EQ(winner, -1) << "a second winner: client " << c;
                winner = c;
            } else if (answers[c].IsError() && answers[c].ErrorCode() == -32001) {
                ++conflicts;
            } else {
                ADD_FAILURE() << "client " << c << ": " << answers[c].DebugString();
            }
        }
        ASSERT_NE(winner, -1);
        EXPECT_EQ(conflicts, kClients - 1);
        EXPECT_EQ(Stored()[KeyOf(row)], value(winner));
        row = With(row, {{"QTPRODMOBRA", value(winner)}});
    }
}

// Sixteen clients, four on each server and four on the balancer, insert
// the same new row at once, for a new row each round: one is stored, the
// others are told that the budget holds it already.
TEST_F(ThreeServersBehindABalancer, OfTheSameInsertFromEveryServerOneIsStored) {
    auto free = FreeRows();
    constexpr int kClients = 16, kRounds = 8;
    ASSERT_GE(free.size(), static_cast<size_t>(kRounds) * 7);
    std::vector<std::unique_ptr<rpc::RpcConnection>> clients;
    for (int c = 0; c < kClients; ++c) clients.push_back(Connect(c % kTargets));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Rows far apart: of other budgets, mostly.
        const std::vector<Variant>& row = free[static_cast<size_t>(round) * 7];
        Variant delta = LabourDelta({{TOp::Insert, {}, row}});
        std::vector<Variant> answers(kClients);
        std::barrier<> start(kClients);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] {
                start.arrive_and_wait();
                answers[c] = SaveOn(*clients[c], delta);
            });
        for (auto& t : threads) t.join();
        int stored = 0, refused = 0;
        for (int c = 0; c < kClients; ++c) {
            if (answers[c].IsPacket())
                ++stored;
            else if (answers[c].IsError() && answers[c].ErrorCode() == -32003)
                ++refused;
            else
                ADD_FAILURE() << "client " << c << ": " << answers[c].DebugString();
        }
        EXPECT_EQ(stored, 1);
        EXPECT_EQ(refused, kClients - 1);
        EXPECT_EQ(Stored().count(KeyOf(row)), 1u);
    }
}

// kill -9 of one server while clients of every server and of the balancer
// insert rows of their own: every insert that was answered as done is
// stored, whichever server did it; an insert answered with an error is not;
// one that got no answer may be either; no other row appears. Through the
// balancer, only the calls under way on the killed server fail.
TEST_F(ThreeServersBehindABalancer, KillNineOfAServerUnderLoadLosesNoAcknowledgedWrite) {
    auto free = FreeRows();
    constexpr size_t kWriters = 8;  // two on each server, two on the balancer
    ASSERT_GE(free.size(), 1000u);
    enum class Outcome { NotSent, Done, Refused, Unanswered };
    std::vector<Outcome> outcome(free.size(), Outcome::NotSent);  // each row has one writer
    std::atomic<bool> running{true};
    std::atomic<int> done{0}, balancer_failures{0};
    std::vector<std::thread> writers;
    struct Join {
        std::atomic<bool>& running;
        std::vector<std::thread>& threads;
        ~Join() {
            running = false;
            for (auto& t : threads) t.join();
        }
    } join{running, writers};
    for (size_t w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w, c = Connect(w % kTargets)] {
            for (size_t i = w; i < free.size() && running; i += kWriters) {
                Variant v = SaveOn(*c, LabourDelta({{TOp::Insert, {}, free[i]}}));
                if (v.IsPacket()) {
                    outcome[i] = Outcome::Done;
                    ++done;
                } else if (v.IsError() && v.ErrorCode() != 0) {
                    outcome[i] = Outcome::Refused;
                    ADD_FAILURE() << "refused: " << v.DebugString();
                } else {
                    outcome[i] = Outcome::Unanswered;
                    if (w % kTargets == kServers)
                        ++balancer_failures;
                    std::this_thread::sleep_for(20ms);  // a server that is not there yet
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    auto wait_for = [&](int count) {
        auto until = std::chrono::steady_clock::now() + 20s;
        while (done < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        return done >= count;
    };
    ASSERT_TRUE(wait_for(40)) << "the writes do not get through";
    int before_kill = done;
    servers_[1]->Signal(SIGKILL);
    EXPECT_EQ(servers_[1]->WaitExit(5s), 128 + SIGKILL);
    EXPECT_TRUE(wait_for(before_kill + 40)) << "writes stopped after the kill";
    servers_[1] = StartServer(ports_[1]);
    ASSERT_EQ(servers_[1]->Port(), ports_[1]) << servers_[1]->Log();
    EXPECT_TRUE(AnswersWithin(ports_[1], "/health/ready", 200, 5s));
    int restarted = done;
    EXPECT_TRUE(wait_for(restarted + 40));
    running = false;
    for (auto& t : writers) t.join();
    writers.clear();

    auto stored = Stored();
    int lost = 0, unanswered = 0;
    for (size_t i = 0; i < free.size(); ++i) {
        bool there = stored.count(KeyOf(free[i])) > 0;
        switch (outcome[i]) {
            case Outcome::Done:
                lost += !there;
                break;
            case Outcome::Unanswered:
                ++unanswered;
                break;
            case Outcome::Refused:
            case Outcome::NotSent:
                EXPECT_FALSE(there) << KeyOf(free[i]) << "is stored, yet was never done";
                break;
        }
    }
    EXPECT_EQ(lost, 0) << "of " << done << " inserts answered as done";
    EXPECT_LE(balancer_failures.load(), 2) << "more failures through the balancer than its clients";
    std::printf("kill -9 under load: %d inserts done, %d unanswered (%d through the balancer)\n",
                done.load(), unanswered, balancer_failures.load());
}

// A client's turn about: it puts a row of its own in and takes it out again.
// After a failure it reads the budget first, as the desk reloads it.
Clients::Step InAndOut(std::vector<Variant> row) {
    return [row = std::move(row), in = false, known = true](rpc::RpcConnection& c) mutable {
        if (!known) {
            Variant labour = c.Call(kManutencaoObraObject, "GetConteudoOrcamento",
                                    {FieldOf(row, "CDFILIAL"), FieldOf(row, "NRORCAEVENTO"),
                                     FieldOf(row, "NRSEQORCAEVE")});
            if (!labour.IsPacket())
                return false;
            const TDataPacket& p = *labour.AsPacket();
            size_t turno = static_cast<size_t>(p.FieldIndex("NRTURNO")),
                   produto = static_cast<size_t>(p.FieldIndex("CDPRODUTO"));
            in = false;
            for (size_t r = 0; r < p.RowCount(); ++r)
                in = in || (p.Value(r, turno).AsString() == FieldOf(row, "NRTURNO") &&
                            p.Value(r, produto).AsString() == FieldOf(row, "CDPRODUTO"));
        }
        known = false;
        Variant v = c.Call(
            kManutencaoObraObject, "SetMaoObra",
            {in ? LabourDelta({{TOp::Delete, row, {}}}) : LabourDelta({{TOp::Insert, {}, row}})});
        known = v.IsPacket();
        in = known ? !in : in;
        return known;
    };
}

Clients::Step ReadsShifts() {
    return [](rpc::RpcConnection& c) {
        return c.Call(kManutencaoObraObject, "GetPesqTurno", {}).IsPacket();
    };
}

// Clients calling through the balancer all along, reading and writing: a
// rolling restart of every server through its drain fails no call; after a
// database restart every server is ready again within seconds, and then
// no call fails, reads nor writes on any server.
TEST_F(ThreeServersBehindABalancer, RollingRestartAndDatabaseRestartFailNoCall) {
    auto free = FreeRows();
    ASSERT_GE(free.size(), 8u);
    Clients readers, writers;
    for (int c = 0; c < 4; ++c) {
        readers.Add(Connect(kServers), ReadsShifts());
        writers.Add(Connect(kServers), InAndOut(free[static_cast<size_t>(c)]));
    }
    auto [read, read_failed] = readers.Counted();
    auto [written, write_failed] = writers.Counted();
    EXPECT_EQ(read_failed + write_failed, 0);

    // Rolling restart: SIGTERM, wait for the exit, start again on the same
    // port, wait until it is ready, then the next one.
    for (size_t i = 0; i < kServers; ++i) {
        servers_[i]->Signal(SIGTERM);
        EXPECT_EQ(servers_[i]->WaitExit(10s), 0) << servers_[i]->Log();
        servers_[i] = StartServer(ports_[i]);
        ASSERT_EQ(servers_[i]->Port(), ports_[i]) << servers_[i]->Log();
        EXPECT_TRUE(AnswersWithin(ports_[i], "/health/ready", 200, 5s));
        std::this_thread::sleep_for(300ms);  // back in the balancer
    }
    writers.Stop();
    auto [after_restart, failed_restart] = readers.Counted();
    auto [written_restart, write_failed_restart] = writers.Counted();
    EXPECT_EQ(failed_restart, 0) << "reads failed during the rolling restart";
    EXPECT_EQ(write_failed_restart, 0) << "writes failed during the rolling restart";
    EXPECT_GT(after_restart, read);
    EXPECT_GT(written_restart, written);

    // The database restarts: every server is ready again within seconds,
    // which means that every worker's session answers.
    ASSERT_TRUE(cluster_->StopFast());
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(cluster_->Start());
    for (size_t i = 0; i < kServers; ++i)
        EXPECT_TRUE(AnswersWithin(ports_[i], "/health/ready", 200, 5s)) << servers_[i]->Log();
    auto [after_outage, failed_outage] = readers.Counted();
    std::this_thread::sleep_for(1s);
    auto [end, failed_end] = readers.Counted();
    EXPECT_EQ(failed_end, failed_outage) << "reads still fail after the database is back";
    EXPECT_GT(end, after_outage);
    // A write on every server, each of its writers' sessions checked again.
    for (size_t i = 0; i < kServers; ++i) {
        auto c = Connect(i);
        auto step = InAndOut(free[4 + i]);
        EXPECT_TRUE(step(*c) && step(*c)) << "server " << i << ": " << servers_[i]->Log();
    }
}

// What anyone who reaches the port can make the server write stays small:
// thousands of calls with a wrong token fold into a line or two, and a
// token put in the URL is not written out.
TEST(ServerOperation, RefusedCallsFoldInTheLogAndAQueryIsNotLogged) {
    std::string reason;
    auto db = DemoDatabase(db::Backend::Sqlite, &reason);
    ASSERT_TRUE(db) << reason;
    char name[] = "/tmp/orcev-token.XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string token = "the-servers-own-token-0123";
    ASSERT_EQ(::write(fd, token.data(), token.size()), static_cast<ssize_t>(token.size()));
    ::close(fd);
    ServerProcess server({"--db", db->UrlText(), "--token-file", name, "--drain-ms", "0"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"GetPesqTurno","params":[]})";
    auto call = [&](const std::string& target, const std::string& authorization) {
        rpc::testing::RawSocket s(server.Port());
        s.Send("POST " + target +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
               authorization + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body);
        return rpc::testing::StatusOf(s.ReadResponse());
    };
    const std::string path = "/rpc/" + std::string(kManutencaoObraObject);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(call(path, "Authorization: Bearer wrong-token-" + std::to_string(i) + "\r\n"),
                  401);
    EXPECT_EQ(
        call(path + "?token=" + token + "&" + token, "Authorization: Bearer " + token + "\r\n"),
        200);
    server.Signal(SIGTERM);
    ASSERT_EQ(server.WaitExit(5s), 0);
    std::string log = server.Log();
    size_t warnings = 0;
    for (size_t at = 0;
         (at = log.find("refused a call with a wrong token", at)) != std::string::npos; ++at)
        ++warnings;
    EXPECT_GE(warnings, 1u) << log.substr(0, 2000);
    EXPECT_LE(warnings, 2u) << log.substr(0, 2000);
    EXPECT_EQ(log.find(token), std::string::npos) << log.substr(log.size() - 2000);
    EXPECT_NE(log.find("\"POST " + path + "?token=***&*** GetPesqTurno\" 200 "), std::string::npos)
        << log.substr(log.size() - 2000);
    std::remove(name);
}

// An SQLite file the server may read but not write: it starts and serves
// the reads, says at once that every change will fail, and is not ready.
TEST(ServerOperation, ADatabaseItCannotWriteIsSaidAtStartAndNotReady) {
    char folder[] = "/tmp/orcev-readonly.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/demo.sqlite";
    const std::string init = std::string(ORCEV_SERVER_BIN) + " init-db --db sqlite:" + file +
                             " --demo --budgets 5 >/dev/null 2>&1";
    ASSERT_EQ(std::system(init.c_str()), 0);
    // Its folder stays open to all: SQLite keeps its journal there.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder, 0777), 0);
    ServerProcess server({"--db", "sqlite:" + file, "--drain-ms", "0"}, {}, true);
    ASSERT_NE(server.Port(), 0) << server.Log();
    rpc::testing::RawSocket s(server.Port());
    ASSERT_TRUE(s.Send(Request(R"({"jsonrpc":"2.0","id":1,"method":"GetPesqTurno","params":[]})")));
    EXPECT_EQ(rpc::testing::StatusOf(s.ReadResponse()), 200);
    EXPECT_EQ(StatusOfGet(server.Port(), "/health/ready"), 503);
    EXPECT_EQ(StatusOfGet(server.Port(), "/health/live"), 200);
    server.Signal(SIGTERM);
    ASSERT_EQ(server.WaitExit(5s), 0);
    const std::string log = server.Log();
    EXPECT_NE(log.find(" error sqlite:" + file + " cannot be written ("), std::string::npos) << log;
    EXPECT_NE(log.find("readonly database"), std::string::npos) << log;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orcev::server::test

namespace orcev::server::test {
namespace {

// What a database holds, table by table, for comparing before and after.
std::string Contents(db::Session& session) {
    std::string out;
    for (const char* table :
         {"FILIAL", "TURNO", "VENDEDOR", "CLIENTE", "TIPOEVENTO", "PRODUTO", "PRECOBASE",
          "ITEMPRECOBASE", "ORCAEVENTO", "ITORCAMOBRA", "CONTAPAGARMOBRA", "ALOCAMOBRA"}) {
        db::Statement st(session, std::string("SELECT COUNT(*) FROM ") + table);
        db::Rows rows = st.Run();
        out +=
            std::string(table) + " " + (rows.Next() ? std::to_string(rows.Integer(0)) : "?") + "\n";
    }
    return out + LabourTable(session);
}

class HistoryOperationTest : public testing::BackendTest {
protected:
    // A database as the version before the history made it.
    std::unique_ptr<testing::TestDatabase> Previous() {
        std::string reason;
        auto db = testing::TestDatabase::Create(GetParam(), &reason);
        if (!db) {
            ADD_FAILURE() << reason;
            return nullptr;
        }
        std::string data = ORCEV_SERVER_TEST_DATA;
        std::string load =
            GetParam() == db::Backend::Sqlite
                ? "sqlite3 '" + db->url().path + "' < " + data + "/demo_before_history.sqlite.sql"
                : "psql -q -v ON_ERROR_STOP=1 -d '" + db->UrlText() + "' -f " + data +
                      "/demo_before_history.postgresql.sql > /dev/null";
        if (std::system(load.c_str()) != 0) {
            ADD_FAILURE() << "cannot load the fixture: " << load;
            return nullptr;
        }
        return db;
    }
    static std::string Run(const std::string& command, int* status) {
        const testing::CommandRun r = testing::RunCommand(command);
        *status = r.status;
        return r.output;
    }
};

// A database made by the version before the history gains its table on
// migrate, or at the start of serve, said in the log; every row stays,
// and the next change is recorded.
TEST_P(HistoryOperationTest, MigrateAddsTheHistoryToADatabaseOfThePreviousVersion) {
    auto db = Previous();
    ASSERT_TRUE(db);
    std::string before;
    {
        db::Session s(db->url());
        EXPECT_THROW(HistoryLines(s), db::EDbError) << "the fixture has a history already";
    }
    int status = -1;
    {
        db::Session s(db->url());
        before = Contents(s);
    }
    std::string said =
        Run(std::string(ORCEV_SERVER_BIN) + " migrate --db '" + db->UrlText() + "'", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("added HISTITORCAMOBRA"), std::string::npos) << said;
    {
        db::Session s(db->url());
        EXPECT_EQ(Contents(s), before);
        EXPECT_EQ(HistoryLines(s), 0);
    }
    said = Run(std::string(ORCEV_SERVER_BIN) + " migrate --db '" + db->UrlText() + "'", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("holds this version's schema"), std::string::npos) << said;

    // serve on another copy migrates it itself, and records the next change.
    auto other = Previous();
    ASSERT_TRUE(other);
    ServerProcess server({"--db", other->UrlText(), "--workers", "1", "--drain-ms", "0"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    // Info lines reach the log within a tenth of a second.
    for (int i = 0; i < 100 && server.Log().find("added HISTITORCAMOBRA") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(server.Log().find("added HISTITORCAMOBRA"), std::string::npos) << server.Log();
    db::Session s(other->url());
    // An extra row that nothing locks.
    std::string key[3];
    {
        db::Statement free_row(
            s,
            "SELECT m.CDFILIAL, m.NRORCAEVENTO, m.NRSEQORCAEVE FROM ITORCAMOBRA m"
            " WHERE m.IDMOBRAEXTRA = 'S' AND NOT EXISTS (SELECT 1 FROM "
            "CONTAPAGARMOBRA c WHERE c.CDFILIAL = m.CDFILIAL AND c.NRORCAEVENTO = "
            "m.NRORCAEVENTO AND c.NRSEQORCAEVE = m.NRSEQORCAEVE AND c.CDPRODUTO = "
            "m.CDPRODUTO) AND NOT EXISTS (SELECT 1 FROM ALOCAMOBRA a WHERE "
            "a.CDFILIAL = m.CDFILIAL AND a.NRORCAEVENTO = m.NRORCAEVENTO AND "
            "a.NRSEQORCAEVE = m.NRSEQORCAEVE AND a.CDPRODUTO = m.CDPRODUTO)"
            " ORDER BY 1, 2, 3");
        db::Rows found = free_row.Run();
        ASSERT_TRUE(found.Next()) << "the fixture has no free extra row";
        for (int i = 0; i < 3; ++i) key[i] = std::string(*found.Text(i));
    }
    rpc::RpcConnection c;
    c.SetHost("127.0.0.1");
    c.SetPort(server.Port());
    c.SetLogin("operadora");
    c.Open();
    Variant labour =
        c.Call(kManutencaoObraObject, "GetConteudoOrcamento", {key[0], key[1], key[2]});
    ASSERT_FALSE(labour.IsError()) << labour.ErrorMessage();
    const TDataPacket& rows = *labour.AsPacket();
    size_t r = 0;
    while (r < rows.RowCount() && rows.Value(r, rows.FieldIndex("IDMOBRAEXTRA")).AsString() != "S")
        ++r;
    ASSERT_LT(r, rows.RowCount());
    std::vector<Variant> row;
    for (size_t i = 0; i < rows.Fields().size(); ++i) row.push_back(rows.Value(r, i));
    Variant done = c.Call(kManutencaoObraObject, "SetMaoObra",
                          {LabourDelta({{TDeltaPacket::TOp::Delete, row, {}}})});
    ASSERT_FALSE(done.IsError()) << done.ErrorMessage();
    EXPECT_EQ(HistoryLines(s), 1);
    EXPECT_NE(HistoryTable(s).find(" operadora N"), std::string::npos) << HistoryTable(s);
}

// kill -9 of the server in the middle of a burst of changes: every change
// stored has its line and every line its change, replayed in order from
// the rows as they were.
TEST_P(HistoryOperationTest, KillNineDuringABurstLeavesRowsAndHistoryInAgreement) {
    std::string reason;
    auto db = testing::TestDatabase::Create(GetParam(), &reason);
    ASSERT_TRUE(db) << reason;
    {
        db::Session s(db->url());
        CreateSchema(s);
        testing::FillCompany(s);
    }
    ServerProcess server({"--db", db->UrlText(), "--workers", "2", "--drain-ms", "0"});
    ASSERT_NE(server.Port(), 0) << server.Log();
    // Each desk its own rows of two budgets that start without extra rows.
    struct Desk {
        const char* nr;
        const char* turno;
        const char* produto;
    };
    const Desk desks[] = {{"0000001003", "1", "7000001"},
                          {"0000001003", "2", "7000002"},
                          {"0000001004", "1", "7000003"},
                          {"0000001004", "3", "7000001"}};
    std::atomic<int> applied{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (const Desk& d : desks)
        threads.emplace_back([&, d] {
            try {
                rpc::RpcConnection c;
                c.SetHost("127.0.0.1");
                c.SetPort(server.Port());
                c.Open();
                auto send = [&](TDeltaPacket::TOp op, std::vector<Variant> old_row,
                                std::vector<Variant> new_row) {
                    Variant r = c.Call(kManutencaoObraObject, "SetMaoObra",
                                       {LabourDelta({{op, old_row, new_row}})});
                    if (r.IsError())
                        throw Exception(r.ErrorMessage());
                    ++applied;
                };
                for (double n = 1; !stop; ++n) {
                    auto row = NewRow(d.turno, d.produto, n, d.nr);
                    send(TDeltaPacket::TOp::Insert, {}, row);
                    auto more = With(row, {{"QTPRODMOBRA", n + 0.5}});
                    send(TDeltaPacket::TOp::Update, row, more);
                    send(TDeltaPacket::TOp::Delete, more, {});
                }
            } catch (const std::exception&) {
                // the server is gone
            }
        });
    while (applied < 40 && server.WaitExit(std::chrono::milliseconds(5)) < 0) {
    }
    server.Signal(SIGKILL);
    EXPECT_EQ(server.WaitExit(5s), 128 + SIGKILL);
    stop = true;
    for (auto& t : threads) t.join();

    db::Session s(db->url());
    std::map<std::string, double> rows;  // "nr turno produto" -> quantity, as replayed
    db::Statement lines(s,
                        "SELECT IDOPERACAO, NRORCAEVENTO, NRTURNO, CDPRODUTO, QTANTERIOR, QTNOVA"
                        " FROM HISTITORCAMOBRA ORDER BY NRHISTMOBRA");
    db::Rows h = lines.Run();
    int count = 0;
    while (h.Next()) {
        ++count;
        std::string key =
            std::string(*h.Text(1)) + " " + std::string(*h.Text(2)) + " " + std::string(*h.Text(3));
        std::string op(*h.Text(0));
        if (op == "I") {
            EXPECT_FALSE(rows.count(key)) << "line " << count << " inserts a stored row";
            rows[key] = *h.Number(5);
            continue;
        }
        ASSERT_TRUE(rows.count(key)) << "line " << count << " changes a row never stored";
        EXPECT_EQ(rows[key], *h.Number(4)) << "line " << count << ": the quantity before";
        if (op == "E")
            rows.erase(key);
        else
            rows[key] = *h.Number(5);
    }
    EXPECT_GE(count, 40);
    std::map<std::string, double> stored;
    db::Statement labour(s,
                         "SELECT NRORCAEVENTO, NRTURNO, CDPRODUTO, QTPRODMOBRA FROM ITORCAMOBRA"
                         " WHERE NRORCAEVENTO IN ('0000001003', '0000001004')");
    db::Rows l = labour.Run();
    while (l.Next())
        stored[std::string(*l.Text(0)) + " " + std::string(*l.Text(1)) + " " +
               std::string(*l.Text(2))] = *l.Number(3);
    EXPECT_EQ(stored, rows);
}

ORCEV_INSTANTIATE_BACKENDS(HistoryOperationTest);

}  // namespace
}  // namespace orcev::server::test
