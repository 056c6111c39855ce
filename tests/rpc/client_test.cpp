/*
 * Runs RpcConnection and ServerReady over loopback TCP against two kinds of peer. ScriptedServer
 * gives real answers by method name and logs the calls it ran; FakeServer hands each accepted
 * socket to a script, for answers cut short, malformed, delayed or never sent. A test starts its
 * peer first, points a connection at the port and calls. What comes back is a Variant, with
 * application errors as values, or an ETransportError, after which the connection must be closed.
 * Logs, connection counts and Accepted() then show whether a call was repeated or the connection
 * kept.
 */
#include "rpc/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "data/packet.h"
#include "rpc/errors.h"
#include "rpc/scripted_server.h"
#include "rpc/wire.h"
#include "rtl/datetime.h"

namespace orcev::rpc {
namespace {

using test::RecordedCall;
using test::ScriptedServer;

constexpr const char* kObject = "ZQT10300.rdmManutencaoObra";

// Only stores the address; the socket is opened later, by Open or by the first call. Tests with a
// FakeServer set just the port and rely on the connection's own default host, which the failure
// texts show as 127.0.0.1.
void Point(RpcConnection& c, const ScriptedServer& s) {
    c.SetHost(s.Host());
    c.SetPort(s.Port());
}

TEST(ClientTest, CallsAreAnsweredAndRecordedInOrder) {
    ScriptedServer server;
    server.AnswerText("VerifCntGerada", "OK");
    server.AnswerText("MObraAlocada", "");
    RpcConnection c;
    Point(c, server);
    c.Open();
    EXPECT_EQ(c.Call(kObject, "VerifCntGerada",
                     {Variant("0001"), Variant("0000012345"), Variant("01"), Variant("0000001234"),
                      Variant("1")}),
              Variant("OK"));
    EXPECT_EQ(c.Call(kObject, "MObraAlocada",
                     {Variant("0001"), Variant(EncodeDate(2026, 12, 18)), Variant(), Variant(2.5)}),
              Variant(""));
    // The log writes text in quotes, dates between # signs, a null as Null and numbers bare, so a
    // value that changed its type on the wire shows here as well as one that changed its content.
    EXPECT_EQ(server.CallLog(),
              "VerifCntGerada('0001','0000012345','01','0000001234','1') | "
              "MObraAlocada('0001',#2026-12-18T00:00:00#,Null,2.5)");
    // The log leaves out the object name, so it is checked on the recorded call itself.
    EXPECT_EQ(server.Calls()[0].object, kObject);
}

// What a client that lost its server asks until the server is back: ready
// only for a 200 of the readiness check; a server that answers but is not
// ready (503), a draining one, a port nobody listens on and a host that
// takes the connection but never answers are all "not yet", within the wait.
TEST(ClientTest, ServerReadyOnlyWhenTheReadinessCheckAnswers200) {
    // Held by pointer so that the server can be destroyed halfway through the test while its port
    // number, read beforehand, is still asked.
    auto server = std::make_unique<ScriptedServer>();
    const uint16_t port = server->Port();
    EXPECT_TRUE(ServerReady(server->Host(), port, std::chrono::milliseconds(500)));
    server->SetHealthy(false);
    EXPECT_FALSE(ServerReady(server->Host(), port, std::chrono::milliseconds(500)));
    // Healthy again before draining, so that the next "not ready" can come from the drain alone.
    server->SetHealthy(true);
    server->Server().Drain();
    EXPECT_FALSE(ServerReady(server->Host(), port, std::chrono::milliseconds(500)));
    server.reset();
    EXPECT_FALSE(ServerReady("127.0.0.1", port, std::chrono::milliseconds(500)));

    // Listening, never answering: given up on after the wait.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one; getsockname below reads back which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), len), 0);
    // The system completes connections into the listen queue without any accept, so the client's
    // connect succeeds and only the answer is missing. That makes this a test of the wait and not
    // of a refused connection.
    ASSERT_EQ(::listen(silent, 4), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ServerReady("127.0.0.1", ntohs(a.sin_port), std::chrono::milliseconds(200)));
    // Five times the wait that was asked for: loose enough for a busy machine, yet it fails if the
    // wait is not kept.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    ::close(silent);
}

}  // namespace
}  // namespace orcev::rpc

namespace orcev::rpc {
namespace {

using namespace std::chrono_literals;

// A listener that does with each connection what the test says, for the
// answers no real server gives (closing mid-call, answering garbage).
class FakeServer {
public:
    using Script = std::function<void(int fd)>;
    // Binds and listens before the thread starts, so Port() is valid and a client may connect as
    // soon as the constructor returns. Scripts run on the accepting thread, one connection at a
    // time: a second client waits in the queue until the first script returns. The socket is
    // closed right after the script, so a script that simply returns is a server that hangs up.
    explicit FakeServer(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0)
                    return;
                // Counted before the script runs, so a client that already has its answer finds
                // its connection in Accepted().
                ++accepted_;
                script_(c);
                ::close(c);
            }
        });
    }
    // Shutting the listener down wakes the thread out of accept, which then fails and ends the
    // loop; join waits for that. It also waits for a running script, and one made by Serving ends
    // only when the client closes. Tests therefore declare the RpcConnection after the FakeServer,
    // so that it is destroyed first.
    ~FakeServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_; }

    // Reads one request's head and body; returns it whole.
    static std::string ReadRequest(int fd) {
        std::string got;
        char buf[4096];
        // Tests what has arrived before reading more, since head and body may come in any number
        // of pieces. With the blank line at offset 100 and Content-Length: 40, the request is
        // whole at 100 + 4 + 40 = 144 bytes. Without a length field the body counts as empty.
        for (;;) {
            size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t at = got.find("Content-Length: ");
                // 16 is the length of "Content-Length: " with its blank; stoul stops at the line
                // end after the digits. The name is matched exactly as spelled here.
                size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
                if (got.size() >= end + 4 + length)
                    return got;
            }
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Zero means the client closed, less than zero an error. Either way the caller gets
            // what had come so far, perhaps nothing, and can tell by the missing blank line that
            // there was no whole head.
            if (n <= 0)
                return got;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    // MSG_NOSIGNAL turns a write to a client that has already gone into an error return; without
    // it SIGPIPE would end the whole test process.
    static void Write(int fd, const std::string& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

private:
    // Runs on the server's thread, so whatever a script captures by reference has to outlive the
    // FakeServer.
    Script script_;
    int fd_ = -1;
    uint16_t port_ = 0;
    // Atomic because the accepting thread raises it while the test thread reads it.
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// The length counts bytes, not characters, so accented UTF-8 text is framed correctly: "<html/>"
// gives 7, and "ç" alone would give 2. There is no Connection field, which in HTTP/1.1 leaves the
// connection open.
std::string HttpOk(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The id of a request as its body writes it.
std::string IdOf(const std::string& request) {
    // Takes the text between "id": and the next comma, so it needs another member after the id:
    // {"jsonrpc":"2.0","id":12,"method":... gives 12. In a batch it finds the first call's id.
    // Without an id the result is empty.
    size_t at = request.find("\"id\":");
    if (at == std::string::npos)
        return "";
    at += 5;
    return request.substr(at, request.find(',', at) - at);
}

// Serves requests on one connection until the client goes, each answered by
// answer(id, n) for the n-th request.
FakeServer::Script Serving(std::function<void(int fd, const std::string& id, int n)> answer) {
    // The returned script holds its own copy of answer, so it works after Serving has returned.
    // The count n starts at 0 again on each connection; it does not run on across the whole
    // server.
    return [answer](int fd) {
        // Without TCP_NODELAY the system could hold back the second part of a split answer until
        // the first is acknowledged, and the parts would not go out when the test writes them.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (int n = 0;; ++n) {
            std::string request = FakeServer::ReadRequest(fd);
            // No blank line means the client closed instead of sending another request. Returning
            // lets FakeServer close its end and accept the next connection.
            if (request.find("\r\n\r\n") == std::string::npos)
                return;
            answer(fd, IdOf(request), n);
        }
    };
}

// Makes a call that has to fail in transport and returns the text of the error, for the caller to
// search. It also checks that the failure closed the connection. If the call returns normally, the
// test is marked as failed and the empty text makes the caller's search fail too; any other
// exception passes through.
std::string TransportFailure(RpcConnection& c, std::string_view method = "Ping") {
    try {
        c.Call(kObject, method, {});
    } catch (const ETransportError& e) {
        EXPECT_FALSE(c.Connected());
        return e.Message();
    }
    ADD_FAILURE() << "no transport error";
    return "";
}

// An error sent by the server is an answer like any other: Call returns it without throwing and
// the connection stays open.
TEST(ClientTest, ApplicationErrorsComeBackAsErrorValues) {
    ScriptedServer server;
    server.AnswerError("SetMaoObra", code::kConflict, "O registro foi alterado por outro usuário.");
    RpcConnection c;
    Point(c, server);
    Variant v = c.Call(kObject, "SetMaoObra", {});
    ASSERT_TRUE(v.IsError());
    EXPECT_EQ(v.ErrorCode(), code::kConflict);
    EXPECT_EQ(v.ErrorMessage(), "O registro foi alterado por outro usuário.");
    // Reading an error value as text throws, so a caller that does not check IsError cannot take
    // the error for a result.
    EXPECT_THROW(v.AsString(), EServerError);
    // An unscripted method is the server's "not found", also a value.
    EXPECT_EQ(c.Call(kObject, "Nope", {}).ErrorCode(), code::kMethodNotFound);
    EXPECT_TRUE(c.Connected());
}

// Calls in one batch: one request, the answers in the order of the calls,
// an application error as the value of its own call.
TEST(ClientTest, ABatchIsOneRequestAnsweredCallByCall) {
    ScriptedServer server;
    server.AnswerText("VerifCntGerada", "GERADA");
    server.AnswerError("MObraAlocada", code::kServerError, "Falha no servidor.");
    server.AnswerText("Ping", "pong");
    RpcConnection c;
    Point(c, server);
    std::vector<Variant> answers =
        c.CallBatch(kObject, {{"VerifCntGerada", {Variant("0001"), Variant("1")}},
                              {"MObraAlocada", {Variant("0001")}},
                              {"Ping", {}}});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], Variant("GERADA"));
    ASSERT_TRUE(answers[1].IsError());
    EXPECT_EQ(answers[1].ErrorMessage(), "Falha no servidor.");
    EXPECT_EQ(answers[2], Variant("pong"));
    EXPECT_EQ(server.CallLog(), "VerifCntGerada('0001','1') | MObraAlocada('0001') | Ping()");
    // The connection serves on, for batches and single calls alike.
    EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
    EXPECT_EQ(c.CallBatch(kObject, {{"Ping", {}}}), std::vector<Variant>{Variant("pong")});
    EXPECT_TRUE(c.CallBatch(kObject, {}).empty());
    // Batches and single calls, the failed one included, have all gone over the same connection.
    EXPECT_EQ(server.Server().OpenConnections(), 1u);

    // On the wire: one body holding both calls, one answer holding both.
    std::string request;
    // Answers in reverse order, id 2 before id 1, so the results come out as A, B only if the
    // client matches them by id and not by position. The script stores the request before it
    // writes the answer, so the test may read it once CallBatch has returned.
    FakeServer fake([&](int fd) {
        request = FakeServer::ReadRequest(fd);
        FakeServer::Write(fd, HttpOk(R"([{"jsonrpc":"2.0","id":2,"result":"B"},)"
                                     R"({"jsonrpc":"2.0","id":1,"result":"A"}])"));
    });
    // A new connection, because the fixed ids in the answer fit only one that numbers its calls
    // from 1.
    RpcConnection raw;
    raw.SetPort(fake.Port());
    answers = raw.CallBatch(kObject, {{"A", {}}, {"B", {}}});
    EXPECT_EQ(answers, (std::vector<Variant>{Variant("A"), Variant("B")}));
    EXPECT_NE(request.find(R"([{"jsonrpc":"2.0","id":1,"method":"A","params":[]},)"
                           R"({"jsonrpc":"2.0","id":2,"method":"B","params":[]}])"),
              std::string::npos)
        << request;
}

// A batch answered wrongly, or not at all, is a transport failure of all its
// calls: no call gets an answer that may belong to another.
TEST(ClientTest, ABatchAnsweredWronglyFailsWhole) {
    // In turn: an array that lacks the second call's answer, a single object where an array is
    // due, and no answer at all. In the first, call A did get a valid answer, yet it is given up
    // with the rest.
    const std::string answers[] = {
        R"([{"jsonrpc":"2.0","id":1,"result":"A"}])", R"({"jsonrpc":"2.0","id":1,"result":"A"})",
        "",  // closed without an answer
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        FakeServer fake([&](int fd) {
            FakeServer::ReadRequest(fd);
            if (!answer.empty())
                FakeServer::Write(fd, HttpOk(answer));
        });
        RpcConnection c;
        c.SetPort(fake.Port());
        try {
            c.CallBatch(kObject, {{"A", {}}, {"B", {}}});
            ADD_FAILURE() << "no transport error";
        } catch (const ETransportError& e) {
            // The error names each call of the batch in order, since none of them is known to have
            // succeeded.
            EXPECT_NE(e.Message().find("A, B"), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(c.Connected());
    }
}

TEST(ClientTest, PacketsAndChangeLogsCrossTheWire) {
    ScriptedServer server;
    auto packet = std::make_shared<TDataPacket>(
        std::vector<TPacketField>{{"NRORCAEVENTO", TFieldType::String, 10},
                                  {"DTEVENTO", TFieldType::DateTime, 0},
                                  {"VRUNIT", TFieldType::Float, 0}});
    // Fills the three columns with differing values and some nulls: row 4 is "4", 1 May 2026 and
    // 1.0, while rows 0, 3, 6 and so on have no price. Five thousand rows make the answer far
    // longer than a short text result.
    for (int i = 0; i < 5000; ++i)
        packet->AppendRow({Variant(std::to_string(i)), Variant(EncodeDate(2026, 1 + i % 12, 1)),
                           i % 3 ? Variant(i * 0.25) : Variant()});
    server.AnswerPacket("GetDadosOrcamento", packet);
    // Answers with the number of changes it decoded, so the 2 expected below shows that both the
    // insert and the delete arrived.
    server.AnswerWith("SetMaoObra", [](const std::vector<Variant>& args) {
        return Variant(static_cast<int64_t>(args.at(0).AsDelta()->ChangeCount()));
    });
    RpcConnection c;
    Point(c, server);
    Variant v = c.Call(kObject, "GetDadosOrcamento", {Variant("0001"), Variant("T")});
    ASSERT_TRUE(v.IsPacket());
    // Comparing the encoded forms covers fields, rows and nulls in one step.
    EXPECT_EQ(EncodePacket(*v.AsPacket()), EncodePacket(*packet));

    // An insert fills only the second list of values and a delete only the first, so the delta has
    // an empty side in each position.
    auto delta = std::make_shared<TDeltaPacket>(packet->Fields());
    delta->Add({TDeltaPacket::TOp::Insert,
                {},
                {Variant("9"), Variant(EncodeDate(2026, 12, 18)), Variant(1.5)}});
    delta->Add({TDeltaPacket::TOp::Delete, {Variant("1"), Variant(), Variant()}, {}});
    EXPECT_EQ(c.Call(kObject, "SetMaoObra", {Variant(std::shared_ptr<const TDeltaPacket>(delta))}),
              Variant(2));
    // The log shows a delta merely as <delta>; its content is compared on the recorded argument,
    // again by its encoded form.
    const RecordedCall last = server.Calls().back();
    EXPECT_EQ(last.ToString(), "SetMaoObra(<delta>)");
    EXPECT_EQ(EncodeDelta(*last.args[0].AsDelta()), EncodeDelta(*delta));
}

TEST(ClientTest, KeepsOneConnectionAcrossCalls) {
    ScriptedServer server;
    server.AnswerText("Ping", "pong");
    RpcConnection c;
    Point(c, server);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
    EXPECT_EQ(server.Server().OpenConnections(), 1u);
}

// The server closes a kept connection that waits too long: after a call
// (idle), and one opened but not yet used (nothing sent yet), as a window
// opens its connection and a person takes a while before the first call.
TEST(ClientTest, ReconnectsOnceWhenTheServerClosedTheIdleConnection) {
    for (bool first_call : {false, true}) {
        SCOPED_TRACE(first_call ? "opened, never used" : "after a call");
        ServerOptions options;
        // Two limits, because a connection that has carried a call and one that has not yet sent
        // anything run under different ones. Both are short so that either case ends quickly.
        options.limits.idle_timeout = 50ms;
        options.limits.first_request_timeout = 50ms;
        ScriptedServer server(options);
        server.AnswerText("Ping", "pong");
        RpcConnection c;
        Point(c, server);
        if (first_call)
            c.Open();
        else
            EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
        // Waits at most 200 times 5 ms, one second, for the server to close its side, and goes on
        // as soon as it has.
        for (int i = 0; i < 200 && server.Server().OpenConnections() > 0; ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(server.Server().OpenConnections(), 0u);
        std::this_thread::sleep_for(100ms);  // the server's close has reached the client
        EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
        // The log shows that the call made after the close ran once: reconnecting did not repeat
        // it, and Open by itself makes no call.
        EXPECT_EQ(server.CallLog(), first_call ? "Ping()" : "Ping() | Ping()");
    }
}

// Once the request has gone out, a lost connection does not tell whether the server carried it
// out. Sending it again could apply a change twice, so the call fails instead. A connection found
// closed before sending is the other case, where reconnecting is allowed.
TEST(ClientTest, NeverResendsACallTheServerMayHaveReceived) {
    // Reads the request, then closes without an answer.
    FakeServer fake([](int fd) { FakeServer::ReadRequest(fd); });
    RpcConnection c;
    c.SetPort(fake.Port());
    std::string message = TransportFailure(c, "SetMaoObra");
    EXPECT_NE(message.find("127.0.0.1:" + std::to_string(fake.Port())), std::string::npos)
        << message;
    EXPECT_NE(message.find("interrompida"), std::string::npos) << message;
    EXPECT_NE(message.find("SetMaoObra"), std::string::npos) << message;
    // A resend would have needed a second connection.
    EXPECT_EQ(fake.Accepted(), 1);
}

TEST(ClientTest, TransportFailuresThrowWithAClearText) {
    // The server lives only inside the block below. After it the port has no listener, which gives
    // the refused case an address.
    uint16_t closed_port;
    {
        ScriptedServer gone;
        closed_port = gone.Port();
    }
    struct Case {
        const char* name;
        FakeServer::Script script;  // nullptr: nobody listens
        const char* text;
    };
    const Case cases[] = {
        {"refused", nullptr, "recusada"},
        {"no answer in time",
         [](int fd) {
             FakeServer::ReadRequest(fd);
             // Longer than the 150 ms read timeout set below, so the client gives up first. The
             // FakeServer's destructor still waits for the sleep to end.
             std::this_thread::sleep_for(400ms);
         },
         "não respondeu"},
        {"not HTTP",
         [](int fd) {
             FakeServer::ReadRequest(fd);
             // The blank line makes the head complete, so the client refuses it for what it says
             // instead of waiting for more until the timeout.
             FakeServer::Write(fd, "SSH-2.0\r\n\r\n");
         },
         "Resposta inválida"},
        {"not JSON-RPC",
         [](int fd) {
             FakeServer::ReadRequest(fd);
             FakeServer::Write(fd, HttpOk("<html/>"));
         },
         "Resposta inválida"},
        {"answer for another call",
         [](int fd) {
             FakeServer::ReadRequest(fd);
             // A new connection's first call has id 1, so 999 can never be the one awaited.
             FakeServer::Write(fd, HttpOk(R"({"jsonrpc":"2.0","id":999,"result":"OK"})"));
         },
         "Resposta inválida"},
        {"HTTP error",
         [](int fd) {
             FakeServer::ReadRequest(fd);
             FakeServer::Write(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
         },
         "HTTP 502"},
        {"cut in the middle of the answer",
         [](int fd) {
             FakeServer::ReadRequest(fd);
             // Announces 100 bytes, sends 10 and closes when the script returns. The client must
             // report the cut and not hand on the part it has.
             FakeServer::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\"");
         },
         "interrompida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeServer> fake;
        // An empty std::function tests false: no server is started and the closed port is used.
        if (c.script)
            fake = std::make_unique<FakeServer>(c.script);
        uint16_t port = fake ? fake->Port() : closed_port;
        RpcConnection conn;
        conn.SetPort(port);
        conn.SetReadTimeout(150ms);
        std::string message = TransportFailure(conn);
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        EXPECT_NE(message.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << message;
    }
}

TEST(ClientTest, AnswersReadAlikeWhetherTheCallPollsOrSleeps) {
    // The fixed id 1 fits because each case below makes one call on a new connection.
    const std::string ok = HttpOk(R"({"jsonrpc":"2.0","id":1,"result":"OK"})");
    struct Case {
        const char* name;
        FakeServer::Script script;
        const char* error;  // nullptr: answered "OK"
    };
    // The system's own text, in the process's language.
    const std::string reset = std::strerror(ECONNRESET);
    const Case cases[] = {
        {"at once",
         [&](int fd) {
             FakeServer::ReadRequest(fd);
             FakeServer::Write(fd, ok);
         },
         nullptr},
        {"late",
         [&](int fd) {
             FakeServer::ReadRequest(fd);
             // 30 ms is longer than no polling and shorter than the longest polling tried, 100 ms.
             // The same late answer thus arrives once while the call sleeps and once while it
             // still polls.
             std::this_thread::sleep_for(30ms);
             FakeServer::Write(fd, ok);
         },
         nullptr},
        {"in two parts",
         [&](int fd) {
             FakeServer::ReadRequest(fd);
             // Twenty bytes end inside the first field name, after "HTTP/1.1 200 OK", the line end
             // and "Con". The head itself is therefore incomplete when the first read returns.
             FakeServer::Write(fd, ok.substr(0, 20));
             std::this_thread::sleep_for(30ms);
             FakeServer::Write(fd, ok.substr(20));
         },
         nullptr},
        {"reset",
         [](int fd) {
             FakeServer::ReadRequest(fd);
             // Lingering switched on with a time of 0 makes close send a reset instead of an
             // orderly end, so the client sees ECONNRESET and not an end of data.
             linger off{1, 0};
             ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
         },
         reset.c_str()},
    };
    // No polling, the default, and polling long enough to cover every delay above; each case must
    // end the same way under all three.
    for (auto spin : {std::chrono::microseconds(0), RpcConnection::kDefaultSpinWait,
                      std::chrono::microseconds(100'000)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", polling " + std::to_string(spin.count()) + " us");
            FakeServer fake(c.script);
            RpcConnection conn;
            conn.SetPort(fake.Port());
            conn.SetSpinWait(spin);
            if (c.error)
                EXPECT_NE(TransportFailure(conn).find(c.error), std::string::npos);
            else
                EXPECT_EQ(conn.Call(kObject, "Ping", {}), Variant("OK"));
        }
    }
}

TEST(ClientTest, AConnectionThatTimedOutServesTheNextCall) {
    // The late answer belongs to a connection the client has already closed, so it cannot be taken
    // for the answer to Ping. The next call opens a new one by itself.
    ScriptedServer server;
    server.AnswerAfter("Slow", 300ms, Variant("late"));
    server.AnswerText("Ping", "pong");
    RpcConnection c;
    Point(c, server);
    c.SetReadTimeout(50ms);
    EXPECT_NE(TransportFailure(c, "Slow").find("não respondeu"), std::string::npos);
    // Raised again so that the short timeout, which was needed only to make Slow fail, does not
    // decide the second call.
    c.SetReadTimeout(2s);
    EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
}

TEST(ClientTest, ARefusedRequestBodyComesBackAsAnError) {
    ServerOptions options;
    // The argument alone is 4096 bytes, so the body is over this limit whatever surrounds it. The
    // refusal must arrive as an error value, not as a transport failure, and the next call must
    // work.
    options.limits.max_body_bytes = 512;
    ScriptedServer server(options);
    server.AnswerText("Ping", "pong");
    RpcConnection c;
    Point(c, server);
    Variant v = c.Call(kObject, "Ping", {Variant(std::string(4096, 'x'))});
    ASSERT_TRUE(v.IsError());
    EXPECT_EQ(v.ErrorCode(), code::kInvalidRequest);
    EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
    // One entry only: the refused call never reached the method.
    EXPECT_EQ(server.CallLog(), "Ping()");
}

TEST(ClientTest, AnswersInEveryFormOfHttpReadAlike) {
    // The server's own form is read by the short reader; the others go to
    // the full HTTP parser and must read the same.
    const std::string body = R"({"jsonrpc":"2.0","id":ID,"result":"OK"})";
    struct Case {
        const char* name;
        // A plain function pointer, so the answers below must be lambdas that capture nothing.
        std::string (*answer)(const std::string& body);
        // Whether the connection may serve another call after an answer in this form.
        bool keeps_connection;
    };
    const Case cases[] = {
        {"the server's own", [](const std::string& b) { return HttpOk(b); }, true},
        {"fields in other case and spacing",
         [](const std::string& b) {
             return "HTTP/1.1 200 OK\r\ncontent-LENGTH:   " + std::to_string(b.size()) +
                    "  \r\nX-Extra: a, b\r\nCONNECTION: Keep-Alive\r\n\r\n" + b;
         },
         true},
        {"chunked",
         [](const std::string& b) {
             char size[16];
             // Chunk sizes are hexadecimal. The body is sent as 5 bytes and the rest: with id 1 it
             // has 38 bytes, so the second chunk has 33 and its size is written 21. The chunk of
             // size 0 ends the body.
             std::snprintf(size, sizeof size, "%zx", b.size() - 5);
             return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" + b.substr(0, 5) +
                    "\r\n" + size + "\r\n" + b.substr(5) + "\r\n0\r\n\r\n";
         },
         true},
        {"closing",
         [](const std::string& b) {
             return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(b.size()) + "\r\n\r\n" + b;
         },
         false},
        {"HTTP/1.0",
         [](const std::string& b) {
             return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(b.size()) + "\r\n\r\n" +
                    b;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer fake(Serving([&](int fd, const std::string& id, int) {
            std::string b = body;
            // Replaces the first capital ID; the member name "id" is in small letters and stays.
            b.replace(b.find("ID"), 2, id);
            FakeServer::Write(fd, c.answer(b));
        }));
        RpcConnection conn;
        conn.SetPort(fake.Port());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(conn.Call(kObject, "Ping", {}), Variant("OK"));
            EXPECT_EQ(conn.Connected(), c.keeps_connection);
        }
        // Three calls share one connection when the form keeps it, and need a new one each when it
        // does not.
        EXPECT_EQ(fake.Accepted(), c.keeps_connection ? 1 : 3);
    }
}

TEST(ClientTest, AnswersSplitAnywhereReadAlike) {
    // Each answer comes in two parts, cut one byte further each time: in
    // the status line, in the blank line that ends the head, in the body.
    auto answer = [](const std::string& id, const std::string& text) {
        return HttpOk(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":")" + text + "\"}");
    };
    // Measured on an answer with one-digit id and number, 109 bytes, which gives 108 calls with
    // cuts after byte 1 to byte 108. Later answers are a little longer, as their id and number
    // gain digits.
    const size_t length = answer("1", "x1").size();
    FakeServer fake(Serving([&](int fd, const std::string& id, int n) {
        std::string bytes = answer(id, "x" + std::to_string(n));
        // The first call is cut after the "H" of the status line. The upper bound leaves at least
        // one byte for the second part, so it is never empty.
        size_t cut = std::min(static_cast<size_t>(n) + 1, bytes.size() - 1);
        FakeServer::Write(fd, bytes.substr(0, cut));
        // Gives the first part time to arrive alone; sent together, both could be read at once and
        // the cut would test nothing.
        std::this_thread::sleep_for(1ms);
        FakeServer::Write(fd, bytes.substr(cut));
    }));
    RpcConnection conn;
    conn.SetPort(fake.Port());
    conn.SetSpinWait(0us);
    for (size_t n = 0; n + 1 < length; ++n)
        ASSERT_EQ(conn.Call(kObject, "Ping", {}), Variant("x" + std::to_string(n)))
            << "cut at " << n + 1;
    // Also what keeps the expected texts right: n starts again at 0 on a new connection, so a
    // reconnect would bring "x0" once more.
    EXPECT_EQ(fake.Accepted(), 1);
}

TEST(ClientTest, TextResultsAreCheckedInFull) {
    // The short answer is read by comparing bytes; whatever it cannot take
    // as it stands must read as the JSON-RPC decoder reads it.
    struct Case {
        const char* body;   // ID: the call's id
        const char* error;  // nullptr: answered `text`
        std::string text;
    };
    // Besides plain text: escapes and accents that must be decoded, a further member and a
    // trailing blank that are allowed, and forms that must be refused. Among these are a byte that
    // is not UTF-8, a bare tab, an id that only begins like the call's (ID0 becomes 10 for call
    // 1), the id as a string, a wrong version and a surplus brace.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":ID,"result":"GERADA"})", nullptr, "GERADA"},
        {R"({"jsonrpc":"2.0","id":ID,"result":""})", nullptr, ""},
        {R"({"jsonrpc":"2.0","id":ID,"result":"a\"b\\c\u00e7"})", nullptr, "a\"b\\cç"},
        {R"({"jsonrpc":"2.0","id":ID,"result":"São João"})", nullptr, "São João"},
        {R"({"jsonrpc":"2.0","id":ID,"result":"OK","x":1})", nullptr, "OK"},
        {"{\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":\"bad \xff byte\"}", "Resposta inválida", ""},
        {"{\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":\"tab\tinside\"}", "Resposta inválida", ""},
        {R"({"jsonrpc":"2.0","id":ID0,"result":"OK"})", "Resposta inválida", ""},
        {R"({"jsonrpc":"2.0","id":"ID","result":"OK"})", "Resposta inválida", ""},
        {R"({"jsonrpc":"1.0","id":ID,"result":"OK"})", "Resposta inválida", ""},
        {R"({"jsonrpc":"2.0","id":ID,"result":"OK"} )", nullptr, "OK"},
        {R"({"jsonrpc":"2.0","id":ID,"result":"OK"}})", "Resposta inválida", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        FakeServer fake(Serving([&](int fd, const std::string& id, int) {
            std::string b = c.body;
            b.replace(b.find("ID"), 2, id);
            FakeServer::Write(fd, HttpOk(b));
        }));
        RpcConnection conn;
        conn.SetPort(fake.Port());
        if (c.error)
            EXPECT_NE(TransportFailure(conn).find(c.error), std::string::npos);
        else
            EXPECT_EQ(conn.Call(kObject, "Ping", {}), Variant(c.text));
    }
}

TEST(ClientTest, BytesAfterTheAnswerPutTheConnectionOutOfUse) {
    // An answer followed by bytes nobody asked for: the next call goes over
    // a new connection instead of taking them for its answer.
    FakeServer fake(Serving([](int fd, const std::string& id, int) {
        // Both answers leave in one write, so the surplus can reach the client together with the
        // answer it wants. That first answer must still be accepted.
        FakeServer::Write(fd,
                          HttpOk(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":"OK"})") +
                              HttpOk(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":"stale"})"));
    }));
    RpcConnection conn;
    conn.SetPort(fake.Port());
    EXPECT_EQ(conn.Call(kObject, "Ping", {}), Variant("OK"));
    EXPECT_EQ(conn.Call(kObject, "Ping", {}), Variant("OK"));
    EXPECT_EQ(fake.Accepted(), 2);
}

TEST(ClientTest, EncodedParamsMakeTheSameCall) {
    ScriptedServer server;
    // Answers with the number of arguments, so "5" shows that the null in the middle was sent as
    // an argument of its own, and "0" that default EncodedParams stand for an empty list.
    server.AnswerWith("VerifCntGerada", [](const std::vector<Variant>& args) {
        return Variant(std::to_string(args.size()));
    });
    server.AnswerPacket("GetDadosOrcamento",
                        std::make_shared<TDataPacket>(
                            std::vector<TPacketField>{{"NRORCAEVENTO", TFieldType::String, 10}}));
    const std::vector<Variant> args = {Variant("0001"), Variant("São \"J\""), Variant(),
                                       Variant(EncodeDate(2026, 12, 18)), Variant(2.5)};
    RpcConnection c;
    Point(c, server);
    EXPECT_EQ(c.Call(kObject, "VerifCntGerada", args), Variant("5"));
    EXPECT_EQ(c.CallEncoded(kObject, "VerifCntGerada", EncodedParams(args)), Variant("5"));
    EXPECT_EQ(c.CallEncoded(kObject, "VerifCntGerada", EncodedParams()), Variant("0"));
    // Another object on the same connection, and a result that is no text.
    EXPECT_TRUE(c.CallEncoded("Outro", "GetDadosOrcamento", EncodedParams()).IsPacket());
    auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 4u);
    // The first two records are the same arguments sent through Call and through CallEncoded;
    // equal texts show that encoding beforehand changes nothing the server sees.
    EXPECT_EQ(calls[0].ToString(), calls[1].ToString());
    EXPECT_EQ(calls[2].ToString(), "VerifCntGerada()");
    EXPECT_EQ(calls[3].object, "Outro");
    EXPECT_EQ(server.Server().OpenConnections(), 1u);
    // An error value cannot be sent as an argument. It is refused while encoding, before a
    // connection is involved.
    EXPECT_THROW(EncodedParams({Variant::Error(1, "x")}), EWireError);
}

TEST(ClientTest, ALargeAnswerBetweenShortOnesLeavesTheConnectionServing) {
    ScriptedServer server;
    server.AnswerText("Ping", "pong");
    // 3 << 20 is 3,145,728 bytes, far above what the calls around it need. The Ping after it shows
    // that a connection whose buffer had to take such an answer still reads short ones correctly.
    server.AnswerText("Big", std::string(3 << 20, 'x'));
    RpcConnection c;
    Point(c, server);
    EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
    EXPECT_EQ(c.Call(kObject, "Big", {}).AsString().size(), size_t(3) << 20);
    EXPECT_EQ(c.Call(kObject, "Ping", {}), Variant("pong"));
    EXPECT_EQ(server.Server().OpenConnections(), 1u);
}

}  // namespace
}  // namespace orcev::rpc
