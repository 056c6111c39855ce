#include "framework/netconnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "framework/context.h"
#include "framework/services.h"
#include "rpc/registry.h"
#include "rpc/scripted_server.h"
#include "rpc/server.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// A connection set up as the maintenance window sets up netManuObra.
struct Connection {
    TNetConnection net{nullptr};
    int beforeConnect = 0;
    Connection() {
        net.SetServerName("ZQT10300.rdmManutencaoObra");
        net.SetThrowException(false);
        net.OnBeforeConnect = [this](TObject* sender) {
            ++beforeConnect;
            EXPECT_EQ(sender, &net);
            net.SetHost(WebURL());
            net.SetPort(WebPort());
        };
    }
};

void PointAt(const std::string& host, int port) {
    THostContext c;
    c.ServerHost = host;
    c.ServerPort = port;
    SetHostContext(c);
}

TEST(TNetConnection, CallsByNameWithPositionalArguments) {
    TScriptedDriver ui;
    test::ScriptedServer server;
    server.AnswerText("VerifCntGerada", "OK");
    server.AnswerText("GetDadosOrcamento", "packet");
    PointAt(server.Host(), server.Port());

    Connection c;
    c.net.Open();
    EXPECT_EQ(c.beforeConnect, 1);
    EXPECT_TRUE(c.net.Connected());
    EXPECT_EQ(c.net.LastError(), "");

    Variant r =
        c.net.AppServer().Call("VerifCntGerada", {"0001", "0000012345", "01", "7000001", "1"});
    EXPECT_EQ(r.AsString(), "OK");

    // By-reference arguments go as their values; nothing comes back.
    std::string de = "0000001001", todos = "";
    TDateTime dt = TDateTime::NoDate();
    c.net.AppServer().Call("GetDadosOrcamento", {"0001", ByRef(de), ByRef(todos), ByRef(dt)});
    EXPECT_EQ(de, "0000001001");
    EXPECT_EQ(server.CallLog(),
              "VerifCntGerada('0001','0000012345','01','7000001','1') | "
              "GetDadosOrcamento('0001','0000001001','',Null)");
    // Each call went through the driver's blocking runner.
    EXPECT_EQ(ui.LogText(), "blocking | blocking | blocking");

    c.net.Close();
    EXPECT_FALSE(c.net.Active());
    // A call on a closed connection opens it again, asking the host anew.
    c.net.AppServer().Call("VerifCntGerada", {"", "", "", "", ""});
    EXPECT_EQ(c.beforeConnect, 2);
}

// The Qt driver runs a blocking call on a worker and, while it waits, runs
// timers and posted events; one of them may call the server again, on a
// thread of its own. This driver does the same: the first call's wait runs
// a second call on the same connection while the first is under way.
class TNestedCallDriver : public TScriptedDriver {
public:
    std::function<void()> during;
    void RunBlocking(const std::function<void()>& work) override {
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (auto nested = std::exchange(during, nullptr)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            nested();
        }
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
    }
};

TEST(TNetConnection, ACallMadeWhileAnotherWaitsTakesItsTurnOnTheConnection) {
    TNestedCallDriver ui;
    test::ScriptedServer server;
    server.AnswerAfter("GetDadosOrcamento", std::chrono::milliseconds(150), Variant("budgets"));
    server.AnswerText("VerifCntGerada", "OK");
    PointAt(server.Host(), server.Port());
    Connection c;
    c.net.Open();
    Variant nested;
    ui.during = [&] { nested = c.net.AppServer().Call("VerifCntGerada", {}); };
    EXPECT_EQ(c.net.AppServer().Call("GetDadosOrcamento", {}), Variant("budgets"));
    EXPECT_EQ(nested, Variant("OK"));
    EXPECT_EQ(server.CallLog(), "GetDadosOrcamento() | VerifCntGerada()");
}

// Independent calls asked together: one wait through the driver, the
// answers in the order of the calls, an error as its own call's value; a
// server that cannot be reached fails them all as a single call does.
TEST(TNetConnection, CallsAskedTogetherAreOneWait) {
    TScriptedDriver ui;
    test::ScriptedServer server;
    server.AnswerText("VerifCntGerada", "GERADA");
    server.AnswerError("MObraAlocada", -32000, "Falha no servidor.");
    PointAt(server.Host(), server.Port());
    Connection c;
    c.net.Open();
    ui.ClearLog();
    std::vector<Variant> r = c.net.AppServer().CallTogether({
        {"VerifCntGerada", {"0001", "0000012345", "01", "7000001", "1"}},
        {"MObraAlocada", {"0001", "0000012345", "01", "7000001"}},
    });
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].AsString(), "GERADA");
    ASSERT_TRUE(r[1].IsError());
    EXPECT_THROW(r[1].AsString(), Exception);
    EXPECT_EQ(server.CallLog(),
              "VerifCntGerada('0001','0000012345','01','7000001','1') | "
              "MObraAlocada('0001','0000012345','01','7000001')");
    EXPECT_EQ(ui.LogText(), "blocking");

    server.Server().Stop();
    EXPECT_THROW(c.net.AppServer().CallTogether({{"VerifCntGerada", {}}, {"MObraAlocada", {}}}),
                 EServerUnreachable);
    EXPECT_NE(c.net.LastError().find(server.Host()), std::string::npos) << c.net.LastError();
    SetHostContext({});
}

TEST(TNetConnection, ApplicationErrorsComeBackAsErrorVariants) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    test::ScriptedServer server;
    server.AnswerError("SetMaoObra", -32001, "O registro foi alterado por outro usuário.");
    PointAt(server.Host(), server.Port());
    Connection c;
    c.net.Open();
    Variant r = c.net.AppServer().Call("SetMaoObra", {Variant()});
    ASSERT_TRUE(r.IsError());
    EXPECT_EQ(r.ErrorCode(), -32001);
    EXPECT_FALSE(ui.Do([&] { CheckResultServ(r, true, 0); }));
    EXPECT_EQ(ui.MessagesText(), "error: O registro foi alterado por outro usuário.");
}

TEST(TNetConnection, UnreachableServerLetsCreationGoOnAndEveryCallFails) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    int port = 0;
    {
        test::ScriptedServer gone;  // a port that nothing listens on any more
        port = gone.Port();
    }
    PointAt("127.0.0.1", port);
    Connection c;
    EXPECT_NO_THROW(c.net.Open());  // ThrowException off
    EXPECT_TRUE(c.net.Active());
    EXPECT_FALSE(c.net.Connected());
    const std::string where = "127.0.0.1:" + std::to_string(port);
    EXPECT_NE(c.net.LastError().find(where), std::string::npos) << c.net.LastError();

    // The quiet opening told nobody: the first call's failure is the one to
    // show, the later ones of the same outage come as told already.
    for (int i = 0; i < 2; ++i) {
        try {
            c.net.AppServer().Call("GetPesqTurno", {});
            FAIL() << "the call should fail";
        } catch (const EServerUnreachable& e) {
            EXPECT_NE(std::string(e.what()).find("servidor de aplicação " + where),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("ZQT10300.rdmManutencaoObra"), std::string::npos);
            EXPECT_EQ(e.AlreadyTold(), i > 0);
        }
    }
    // In a handler, such a failure ends the action without a second box.
    EXPECT_FALSE(ui.Do([&] { c.net.AppServer().Call("GetPesqTurno", {}); }));
    EXPECT_EQ(ui.Messages().size(), 0u);

    // With ThrowException on, the opening itself fails.
    Connection strict;
    strict.net.SetThrowException(true);
    EXPECT_THROW(strict.net.Open(), EServerUnreachable);
    EXPECT_FALSE(strict.net.Active());
    SetHostContext({});
}

// A loopback port of the test's own: bound but not listening, so that a
// connection to it is refused, until Listen; then connections wait in its
// backlog until taken.
struct Port {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    uint16_t port = 0;
    Port() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Port() { ::close(fd); }
    void Listen(int backlog) { EXPECT_EQ(::listen(fd, backlog), 0); }
    // Takes every connection waiting and closes it; answers how many.
    int TakeWaiting() {
        int n = 0;
        for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++n) ::close(c);
        return n;
    }
};

std::string CallFails(Connection& c) {
    try {
        c.net.AppServer().Call("VerifCntGerada", {"0001", "0000012345", "01", "7000001", "1"});
    } catch (const EServerUnreachable& e) {
        return e.what();
    }
    ADD_FAILURE() << "the call should fail";
    return "";
}

TEST(TNetConnection, AFailedAttemptIsTheOnlyOneOfItsUserAction) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    Port server;
    PointAt("127.0.0.1", server.port);
    const std::string where = "servidor de aplicação 127.0.0.1:" + std::to_string(server.port);
    Connection c;
    ui.Do([&] {
        c.net.Open();  // refused, at once; quiet with ThrowException off
        EXPECT_NE(c.net.LastError().find(where), std::string::npos) << c.net.LastError();
        EXPECT_NE(c.net.LastError().find("conexão recusada"), std::string::npos);
        // The host takes connections from now on, but this action has tried
        // once already: its calls fail at once, with the same text.
        server.Listen(8);
        EXPECT_EQ(CallFails(c), c.net.LastError());
        EXPECT_EQ(CallFails(c), c.net.LastError());
        EXPECT_EQ(server.TakeWaiting(), 0) << "no new attempt within the action";
    });
    // The next action tries again: the host takes the connection (and drops
    // it, so the call fails).
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread host([&] {
        while (!done) {
            pollfd p{server.fd, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1)
                taken += server.TakeWaiting();
        }
    });
    ui.Do([&] { CallFails(c); });
    done = true;
    host.join();
    EXPECT_GT(taken, 0);
    SetHostContext({});
}

TEST(TNetConnection, AHostThatDoesNotAnswerIsWaitedForOncePerActionWithinTheBound) {
    EXPECT_LE(TNetConnection::kDefaultConnectTimeout, std::chrono::seconds(2));
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    // A host whose backlog is full drops new connections unanswered.
    Port server;
    server.Listen(0);
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server.port);
    ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    PointAt("127.0.0.1", server.port);
    Connection c;
    c.net.SetConnectTimeout(std::chrono::milliseconds(300));
    ui.Do([&] {
        c.net.Open();
        EXPECT_NE(c.net.LastError().find("tempo esgotado após 300 ms"), std::string::npos)
            << c.net.LastError();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CallFails(c), c.net.LastError());
        EXPECT_EQ(CallFails(c), c.net.LastError());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300))
            << "the later calls of the action waited again";
    });
    ::close(filler);
    SetHostContext({});
}

// A server that takes the call and then never answers: the call is given up
// on after the host context's call timeout, with the server, the call and
// the wait named, and the user's next action tries again.
TEST(TNetConnection, AStalledAnswerIsGivenUpOnAfterTheHostsCallTimeout) {
    TScriptedDriver ui;
    test::ScriptedServer server;
    server.AnswerAfter("GetDadosOrcamento", std::chrono::milliseconds(1500), Variant("late"));
    server.AnswerText("VerifCntGerada", "OK");
    THostContext context;
    context.ServerHost = server.Host();
    context.ServerPort = server.Port();
    context.CallTimeout = std::chrono::milliseconds(300);
    SetHostContext(context);
    Connection c;
    c.net.Open();
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = [&]() -> std::string {
        try {
            c.net.AppServer().Call("GetDadosOrcamento", {});
        } catch (const EServerUnreachable& e) {
            return e.what();
        }
        return "answered";
    }();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(failure.find("não respondeu à chamada ZQT10300.rdmManutencaoObra.GetDadosOrcamento "
                           "em 300 ms"),
              std::string::npos)
        << failure;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(1200));
    // The late answer is not taken for the next call's.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(c.net.AppServer().Call("VerifCntGerada", {}), Variant("OK"));
    SetHostContext({});
}

std::string StateName(const TServerStatus& s) {
    switch (s.State) {
        case TServerStatus::TState::Reachable:
            return "reachable";
        case TServerStatus::TState::Unreachable:
            return "unreachable";
        default:
            return "unknown";
    }
}

// A server that stops while the window works: its first failure is said,
// in full, and every later action of the outage ends without a box; the
// status listener hears of the outage once. Back on its port, the server is
// found by the connection's own check with no call of the user's, and the
// next outage is said again.
TEST(TNetConnection, AStoppedServerIsSaidOncePerOutageAndTakenUpAgainWhenItAnswers) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    std::vector<std::string> statuses;
    SetServerStatusListener([&](const TServerStatus& s) {
        statuses.push_back(StateName(s) + " " + s.Address);
        EXPECT_EQ(s.Reason.empty(), s.State != TServerStatus::TState::Unreachable);
    });
    rpc::ObjectRegistry registry;
    registry.Add("ZQT10300.rdmManutencaoObra", "GetPesqTurno", {},
                 [](const rpc::CallContext&, std::vector<Variant>&) { return Variant("turnos"); });
    auto server = std::make_unique<rpc::HttpServer>(registry);
    server->Listen("127.0.0.1", 0);
    server->Start();
    const uint16_t port = server->Port();
    const std::string where = "127.0.0.1:" + std::to_string(port);
    PointAt("127.0.0.1", port);
    Connection c;
    c.net.SetProbeInterval(std::chrono::milliseconds(50));
    int reconnects = 0;
    c.net.OnReconnect = [&](TObject* sender) {
        EXPECT_EQ(sender, &c.net);
        ++reconnects;
    };
    c.net.Open();
    auto call = [&] { return ui.Do([&] { c.net.AppServer().Call("GetPesqTurno", {}); }); };
    EXPECT_TRUE(call());

    server.reset();  // stopped
    for (int move = 0; move < 4; ++move) EXPECT_FALSE(call()) << move;
    ASSERT_EQ(ui.Messages().size(), 1u);
    const std::string text = ui.Messages()[0].Text;
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Não foi possível comunicar com o servidor de aplicação " + where +
                  " (ZQT10300.rdmManutencaoObra).");
    EXPECT_NE(text.find("conexão recusada"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEnquanto o servidor não responder, esta mensagem não se repete e a "
                        "barra de status o mostra como inacessível; quando ele voltar a "
                        "responder, a janela continua sozinha."),
              std::string::npos)
        << text;
    EXPECT_TRUE(c.net.InOutage());
    EXPECT_EQ(reconnects, 0);

    // Back on the same port: nobody calls, the check finds it.
    server = std::make_unique<rpc::HttpServer>(registry);
    server->Listen("127.0.0.1", port);
    server->Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reconnects == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ui.Idle();  // the event loop's turn, where the check's news arrives
    }
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(c.net.InOutage());
    EXPECT_EQ(c.net.LastError(), "");
    EXPECT_TRUE(call());

    // A new outage is a new message, once.
    server.reset();
    EXPECT_FALSE(call());
    EXPECT_FALSE(call());
    EXPECT_EQ(ui.Messages().size(), 2u);
    c.net.Close();
    EXPECT_EQ(statuses, (std::vector<std::string>{"reachable " + where, "unreachable " + where,
                                                  "reachable " + where, "unreachable " + where,
                                                  "unknown " + where}));
    SetServerStatusListener(nullptr);
    SetHostContext({});
}

// The token goes from the host's token file to every call; a file that
// others may read is refused before anything is sent.
TEST(TNetConnection, SendsTheTokenOfTheHostsTokenFile) {
    TScriptedDriver ui;
    rpc::ObjectRegistry registry;
    registry.Add("ZQT10300.rdmManutencaoObra", "GetPesqTurno", {},
                 [](const rpc::CallContext&, std::vector<Variant>&) { return Variant("turnos"); });
    rpc::ServerOptions options;
    options.token = "token-of-the-desk-0001";
    rpc::HttpServer server(registry, options);
    server.Listen("127.0.0.1", 0);
    server.Start();
    char pattern[] = "/tmp/orcev-desk-token-XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    std::string file = dir + "/token";
    std::ofstream(file) << "token-of-the-desk-0001\n";
    ::chmod(file.c_str(), 0600);
    THostContext context;
    context.ServerPort = server.Port();
    context.TokenFile = file;
    SetHostContext(context);

    Connection c;
    c.net.Open();
    EXPECT_EQ(c.net.AppServer().Call("GetPesqTurno", {}), Variant("turnos"));

    ::chmod(file.c_str(), 0644);
    Connection strict;
    strict.net.SetThrowException(true);
    try {
        strict.net.Open();
        ADD_FAILURE() << "opened with a token file that others may read";
    } catch (const EServerUnreachable& e) {
        EXPECT_NE(std::string(e.what()).find("chmod 600"), std::string::npos) << e.what();
    }
    SetHostContext({});
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orcev
