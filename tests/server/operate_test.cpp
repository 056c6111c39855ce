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

// A lock query and another call at once on the one worker, a few times:
// the other call takes the lock query's answer from the pipeline. The
// server must still stop on SIGTERM, with every wait of its loops ended.
TEST(ServerOperation, StopsAfterLockQueriesMetOtherCallsOnAWorker) {
    std::string reason;
    auto db = DemoDatabase(db::Backend::Postgresql, &reason);
    if (!db)
        GTEST_SKIP() << reason;
    ServerProcess server({"--db", db->UrlText(), "--workers", "1"});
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

}  // namespace
}  // namespace orcev::server::test
