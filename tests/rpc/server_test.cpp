#include "rpc/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/json.hpp>

#include "raw_socket.h"
#include "rpc/client.h"
#include "rpc/registry.h"
#include "test_objects.h"

namespace orcev::rpc {
namespace {

using namespace std::chrono_literals;
using testing::BodyOf;
using testing::Get;
using testing::Post;
using testing::RawSocket;
using testing::StatusOf;
namespace json = boost::json;

const std::string kEcho = R"({"jsonrpc":"2.0","id":1,"method":"Echo","params":["Mão"]})";
const std::string kEchoAnswer = R"({"jsonrpc":"2.0","id":1,"result":"Mão"})";

class ServerTest : public ::testing::Test {
protected:
    ServerTest() {
        testing::AddTestObject(registry_);
        registry_.SetHealthCheck(
            [this](int) { return healthy_.load() ? Health::Answering : Health::Failing; });
    }
    void StartServer(ServerOptions options = {}) {
        server_ = std::make_unique<HttpServer>(registry_, options);
        server_->Listen("127.0.0.1", 0);
        server_->Start();
    }
    uint16_t Port() const { return server_->Port(); }

    // A fresh connection still gets an answer: the server kept serving.
    void ExpectServing() {
        RawSocket s(Port());
        ASSERT_TRUE(s.Connected());
        ASSERT_TRUE(s.Send(Post("Obj", kEcho)));
        std::string r = s.ReadResponse();
        EXPECT_EQ(StatusOf(r), 200) << r;
        EXPECT_EQ(BodyOf(r), kEchoAnswer);
    }

    ObjectRegistry registry_;
    std::atomic<bool> healthy_{true};
    std::unique_ptr<HttpServer> server_;
};

TEST_F(ServerTest, RoutesAnswerWithTheirStatus) {
    StartServer();
    struct Case {
        const char* name;
        std::string request;
        bool healthy;
        int status;
        const char* body_has;
    };
    const Case cases[] = {
        {"health when the database answers", Get("/health"), true, 200, "ok"},
        {"health when it does not", Get("/health"), false, 503, "unavailable"},
        {"a call", Post("Obj", kEcho), true, 200, "\"result\":\"Mão\""},
        {"a call to an unknown object", Post("Nope", kEcho), true, 200, "-32601"},
        {"a notification", Post("Obj", R"({"jsonrpc":"2.0","method":"Echo"})"), true, 204, ""},
        {"an unknown target", Get("/index.html"), true, 404, ""},
        {"no object", Post("", kEcho), true, 404, ""},
        {"GET on a call target", Get("/rpc/Obj"), true, 405, ""},
        {"POST on health", "POST /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
         true, 405, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        healthy_ = c.healthy;
        RawSocket s(Port());
        ASSERT_TRUE(s.Send(c.request));
        std::string r = s.ReadResponse();
        EXPECT_EQ(StatusOf(r), c.status) << r;
        EXPECT_NE(BodyOf(r).find(c.body_has), std::string::npos) << r;
    }
}

TEST_F(ServerTest, KeepAliveServesManyRequestsOnOneConnection) {
    StartServer();
    RawSocket s(Port());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.Send(Post("Obj", kEcho)));
        EXPECT_EQ(BodyOf(s.ReadResponse()), kEchoAnswer) << "request " << i;
    }
    // Two requests in one write are answered in order.
    std::string second = R"({"jsonrpc":"2.0","id":2,"method":"Echo","params":[2]})";
    ASSERT_TRUE(s.Send(Post("Obj", kEcho) + Post("Obj", second)));
    std::string both;
    auto until = std::chrono::steady_clock::now() + 2s;
    while (both.find("\"id\":2") == std::string::npos && std::chrono::steady_clock::now() < until)
        both += s.ReadAll(20ms);
    EXPECT_NE(both.find(kEchoAnswer), std::string::npos) << both;
    EXPECT_NE(both.find(R"({"jsonrpc":"2.0","id":2,"result":2})"), std::string::npos) << both;
    EXPECT_LT(both.find(kEchoAnswer), both.find("\"id\":2")) << both;
    EXPECT_EQ(server_->OpenConnections(), 1u);
    // The client asks to close: answered, then closed.
    ASSERT_TRUE(s.Send(Post("Obj", kEcho, "Connection: close\r\n")));
    std::string last = s.ReadResponse();
    EXPECT_EQ(BodyOf(last), kEchoAnswer);
    EXPECT_NE(last.find("Connection: close"), std::string::npos) << last;
    EXPECT_TRUE(s.PeerClosed(1s));
}

TEST_F(ServerTest, AnswersToHeadCarryNoBody) {
    StartServer();
    RawSocket s(Port());
    // HEAD then GET in one write: the second answer starts right after the
    // first one's head.
    ASSERT_TRUE(s.Send(std::string("HEAD /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") +
                       "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    std::string both = s.ReadAll();
    size_t head_end = both.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << both;
    EXPECT_EQ(StatusOf(both), 405) << both;
    EXPECT_NE(both.find("Content-Length: 19"), std::string::npos) << both;
    EXPECT_EQ(both.substr(head_end + 4, 12), "HTTP/1.1 200") << both;
    EXPECT_EQ(BodyOf(both.substr(head_end + 4)), "ok\n");
}

TEST_F(ServerTest, AClientThatExpectsContinueIsToldToGoOn) {
    ServerOptions options;
    options.limits.max_body_bytes = 1024;
    StartServer(options);
    RawSocket s(Port());
    std::string request = Post("Obj", kEcho, "Expect: 100-continue\r\n");
    size_t head = request.find("\r\n\r\n") + 4;
    ASSERT_TRUE(s.Send(request.substr(0, head)));
    EXPECT_EQ(s.ReadResponse(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(s.Send(request.substr(head)));
    EXPECT_EQ(BodyOf(s.ReadResponse()), kEchoAnswer);
    // Over the limit: refused at once instead.
    RawSocket big(Port());
    ASSERT_TRUE(
        big.Send("POST /rpc/Obj HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
                 "Content-Length: 5000\r\n\r\n"));
    EXPECT_EQ(StatusOf(big.ReadResponse()), 413);
}

TEST_F(ServerTest, RequestWrittenOneByteAtATime) {
    StartServer();
    RawSocket s(Port());
    std::string request = Post("Obj", kEcho);
    for (char c : request) {
        ASSERT_TRUE(s.Send(std::string(1, c)));
        std::this_thread::sleep_for(100us);
    }
    std::string r = s.ReadResponse();
    EXPECT_EQ(StatusOf(r), 200) << r;
    EXPECT_EQ(BodyOf(r), kEchoAnswer);
}

// The same request cut in two at every byte, on one keep-alive connection:
// each cut is answered alike and leaves the connection ready for the next.
TEST_F(ServerTest, RequestSplitAtEveryByteOnOneConnection) {
    StartServer();
    RawSocket s(Port());
    std::string request = Post("Obj", kEcho);
    for (size_t cut = 1; cut < request.size(); ++cut) {
        ASSERT_TRUE(s.Send(request.substr(0, cut)));
        std::this_thread::sleep_for(200us);
        ASSERT_TRUE(s.Send(request.substr(cut)));
        std::string r = s.ReadResponse();
        ASSERT_EQ(StatusOf(r), 200) << "cut " << cut << ": " << r;
        ASSERT_EQ(BodyOf(r), kEchoAnswer) << "cut " << cut;
    }
}

TEST_F(ServerTest, BadBodiesAreAnsweredAndTheConnectionKeepsServing) {
    StartServer();
    RawSocket s(Port());
    const std::pair<std::string, int> cases[] = {
        {"{not json", -32700},
        {R"({"jsonrpc":"1.0","id":1,"method":"Echo"})", -32600},
        {"[]", -32600},
        {R"({"jsonrpc":"2.0","id":1,"method":"Nope"})", -32601},
        {R"({"jsonrpc":"2.0","id":1,"method":"Join","params":[1,2,3]})", -32602},
        {R"({"jsonrpc":"2.0","id":1,"method":"Echo","params":)" + std::string(200, '[') +
             std::string(200, ']') + "}",
         -32600},
    };
    for (const auto& [body, code] : cases) {
        SCOPED_TRACE(body);
        ASSERT_TRUE(s.Send(Post("Obj", body)));
        std::string r = s.ReadResponse();
        ASSERT_EQ(StatusOf(r), 200) << r;
        EXPECT_EQ(json::parse(BodyOf(r)).at("error").at("code").as_int64(), code);
    }
    ASSERT_TRUE(s.Send(Post("Obj", kEcho)));
    EXPECT_EQ(BodyOf(s.ReadResponse()), kEchoAnswer);
}

TEST_F(ServerTest, OversizedRequestsAreRefusedBeforeTheyAreRead) {
    ServerOptions options;
    options.limits.max_body_bytes = 1024;
    options.limits.max_header_bytes = 1024;
    StartServer(options);
    struct Case {
        const char* name;
        std::string request;  // never the whole announced body
        int status;
    };
    const std::string head = "POST /rpc/Obj HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const Case cases[] = {
        {"announced length over the limit",
         head + "Content-Length: 100000000\r\n\r\n" + std::string(2000, ' '), 413},
        {"chunked body growing over the limit",
         head + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(0x800, ' ') + "\r\n",
         413},
        {"header over the limit", head + "X-Filler: " + std::string(4000, 'x') + "\r\n\r\n", 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawSocket s(Port());
        ASSERT_TRUE(s.Send(c.request));
        std::string r = s.ReadResponse();
        EXPECT_EQ(StatusOf(r), c.status) << r;
        EXPECT_EQ(json::parse(BodyOf(r)).at("error").at("code").as_int64(), -32600) << r;
        EXPECT_TRUE(s.PeerClosed(2s));
        ExpectServing();
    }
}

TEST_F(ServerTest, StalledAndIdleConnectionsAreClosed) {
    ServerOptions options;
    options.limits.read_timeout = 150ms;
    options.limits.idle_timeout = 300ms;
    StartServer(options);
    std::string request = Post("Obj", kEcho);
    struct Case {
        const char* name;
        std::string sent;
    };
    const Case cases[] = {
        {"stalled in the header", request.substr(0, 20)},
        {"stalled in the body", request.substr(0, request.size() - 5)},
        {"idle with nothing sent", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawSocket s(Port());
        auto start = std::chrono::steady_clock::now();
        if (!c.sent.empty()) {
            ASSERT_TRUE(s.Send(c.sent));
        }
        ExpectServing();  // others are served meanwhile
        EXPECT_TRUE(s.PeerClosed(3s));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    }
    // Idle after an answered request.
    RawSocket s(Port());
    ASSERT_TRUE(s.Send(request));
    EXPECT_EQ(BodyOf(s.ReadResponse()), kEchoAnswer);
    EXPECT_TRUE(s.PeerClosed(3s));
}

TEST_F(ServerTest, GarbageIsRefusedAndTheServerKeepsServing) {
    StartServer();
    RawSocket s(Port());
    ASSERT_TRUE(s.Send("HELLO THERE\r\n\r\n"));
    std::string r = s.ReadResponse();
    EXPECT_EQ(StatusOf(r), 400) << r;
    EXPECT_TRUE(s.PeerClosed(2s));
    ExpectServing();
}

// When every slot is taken, a newcomer takes the place of the connection
// that has waited longest with no call under way.
TEST_F(ServerTest, ANewConnectionTakesTheSlotOfTheLongestWaiting) {
    ServerOptions options;
    options.workers = 1;
    options.limits.max_connections = 2;
    StartServer(options);
    RawSocket a(Port()), b(Port());
    for (RawSocket* s : {&a, &b}) {
        ASSERT_TRUE(s->Send(Post("Obj", kEcho)));
        EXPECT_EQ(BodyOf(s->ReadResponse()), kEchoAnswer);
        std::this_thread::sleep_for(5ms);
    }
    RawSocket c(Port());
    ASSERT_TRUE(c.Send(Post("Obj", kEcho)));
    EXPECT_EQ(BodyOf(c.ReadResponse()), kEchoAnswer);
    EXPECT_TRUE(a.PeerClosed(1s)) << "the longest idle connection makes room";
    ASSERT_TRUE(b.Send(Post("Obj", kEcho)));
    EXPECT_EQ(BodyOf(b.ReadResponse()), kEchoAnswer);
    EXPECT_EQ(server_->OpenConnections(), 2u);
}

TEST_F(ServerTest, AConnectionThatSendsNothingHoldsItsSlotBriefly) {
    ServerOptions options;
    options.limits.first_request_timeout = 100ms;
    options.limits.idle_timeout = 10s;
    StartServer(options);
    RawSocket silent(Port()), served(Port());
    ASSERT_TRUE(served.Send(Post("Obj", kEcho)));
    EXPECT_EQ(BodyOf(served.ReadResponse()), kEchoAnswer);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.PeerClosed(2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(served.PeerClosed(300ms)) << "a connection that was served keeps the idle timeout";
}

// What a browser page, a proxy's smuggled request or a caller without the
// token could send: refused with its status, closed, and nothing called.
TEST_F(ServerTest, RequestsThatAreNotTheDesksAreRefusedBeforeAnyCall) {
    std::atomic<int> calls{0};
    registry_.Add("Obj", "Count", {}, [&](const CallContext&, std::vector<Variant>&) {
        ++calls;
        return Variant("done");
    });
    ServerOptions options;
    options.token = "s3cr3t-token-of-the-desk";
    options.host_names = {"orcev.example"};
    StartServer(options);
    const std::string port = std::to_string(Port());
    const std::string count = R"({"jsonrpc":"2.0","id":1,"method":"Count","params":[]})";
    auto request = [&](const std::string& headers, const std::string& body) {
        return "POST /rpc/Obj HTTP/1.1\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    const std::string bearer = "Authorization: Bearer s3cr3t-token-of-the-desk\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"the desk's call", request(host + json + bearer, count), 200},
        {"a charset, localhost, a lower-case scheme",
         request("Host: localhost:" + port +
                     "\r\nContent-Type: application/json; charset=utf-8\r\n"
                     "Authorization: bearer s3cr3t-token-of-the-desk\r\n",
                 count),
         200},
        {"a configured name", request("Host: orcev.example\r\n" + json + bearer, count), 200},
        {"no token", request(host + json, count), 401},
        {"a wrong token",
         request(host + json + "Authorization: Bearer s3cr3t-token-of-the-dest\r\n", count), 401},
        {"a token that is a prefix",
         request(host + json + "Authorization: Bearer s3cr3t\r\n", count), 401},
        {"another scheme", request(host + json + "Authorization: Basic czNjcjN0\r\n", count), 401},
        {"a simple cross-origin post",
         request(host + "Content-Type: text/plain\r\nOrigin: http://evil.example\r\n" + bearer,
                 count),
         403},
        {"an Origin even with JSON",
         request(host + json + bearer + "Origin: http://127.0.0.1\r\n", count), 403},
        {"text/plain", request(host + "Content-Type: text/plain\r\n" + bearer, count), 415},
        {"no Content-Type", request(host + bearer, count), 415},
        {"a rebound name", request("Host: evil.example:" + port + "\r\n" + json + bearer, count),
         421},
        {"a balancer's port", request("Host: 127.0.0.1:8765\r\n" + json + bearer, count), 200},
        {"no Host", request(json + bearer, count), 421},
        {"health under a rebound name", "GET /health HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421},
    };
    int called = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawSocket s(Port());
        ASSERT_TRUE(s.Send(c.request));
        std::string r = s.ReadResponse();
        EXPECT_EQ(StatusOf(r), c.status) << r;
        if (c.status == 200) {
            EXPECT_EQ(BodyOf(r), R"({"jsonrpc":"2.0","id":1,"result":"done"})");
            ++called;
        } else {
            EXPECT_TRUE(s.PeerClosed(2s));
        }
        if (c.status == 401) {
            EXPECT_NE(r.find("WWW-Authenticate: Bearer"), std::string::npos) << r;
        }
        EXPECT_EQ(calls.load(), called);
    }
}

// A body the server cannot delimit is never read as the next request.
TEST_F(ServerTest, TransferCodingsOtherThanChunkedAreRefusedAndClosed) {
    StartServer();
    const std::string smuggled = Post("Obj", kEcho);
    const std::string head =
        "POST /rpc/Obj HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::pair<std::string, int> cases[] = {
        {head + "Transfer-Encoding: gzip\r\n\r\n" + smuggled, 501},
        {head + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled, 501},
        {head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n0\r\n\r\n" +
             smuggled,
         501},
    };
    for (const auto& [request, status] : cases) {
        SCOPED_TRACE(request.substr(0, request.find("\r\n\r\n")));
        RawSocket s(Port());
        ASSERT_TRUE(s.Send(request));
        std::string r = s.ReadAll(300ms);
        EXPECT_TRUE(StatusOf(r) == status || StatusOf(r) == 400) << r;
        EXPECT_EQ(r.find(kEchoAnswer), std::string::npos)
            << "the smuggled request was answered: " << r;
        EXPECT_TRUE(s.PeerClosed(2s));
    }
    // Chunked alone is still read.
    std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n" + [] {
        char b[8];
        std::snprintf(b, sizeof b, "%zx", kEcho.size());
        return std::string(b);
    }() + "\r\n" + kEcho + "\r\n0\r\n\r\n";
    RawSocket s(Port());
    ASSERT_TRUE(s.Send(chunked));
    EXPECT_EQ(BodyOf(s.ReadResponse()), kEchoAnswer);
}

// A chunked request whose last chunk came without the blank line after it
// waits for that line, however the bytes arrive: the parser must not be
// fed again the bytes it said were too few.
TEST_F(ServerTest, AChunkedRequestCutAfterItsLastChunkWaitsForTheRest) {
    StartServer();
    const std::string head =
        "POST /rpc/Obj HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    char size[8];
    std::snprintf(size, sizeof size, "%zx", kEcho.size());
    const std::string body = std::string(size) + "\r\n" + kEcho + "\r\n0\r\n";
    for (const char* rest : {"", "\r"}) {
        SCOPED_TRACE(std::string("then ") + (*rest ? "CR" : "nothing"));
        RawSocket s(Port());
        ASSERT_TRUE(s.Send(head + body + rest));
        EXPECT_EQ(s.ReadAll(100ms), "") << "answered before the request ended";
        ASSERT_TRUE(s.Send(*rest ? "\n" : "\r\n"));
        EXPECT_EQ(BodyOf(s.ReadResponse()), kEchoAnswer);
    }
    {
        // The shortest such request, and the connection closed after it.
        RawSocket s(Port());
        ASSERT_TRUE(s.Send("POST / HTTP/1.1\r\nTransfer-Encoding:chunked\r\n\r\n0\r\n"));
        EXPECT_EQ(s.ReadAll(100ms), "");
    }
    ExpectServing();
}

TEST_F(ServerTest, BatchesAreBoundedInCallsAndInTheirAnswer) {
    std::atomic<int> calls{0};
    registry_.Add("Obj", "Big", {}, [&](const CallContext&, std::vector<Variant>&) {
        ++calls;
        return Variant(std::string(1000, 'x'));
    });
    ServerOptions options;
    options.limits.max_batch = 4;
    options.limits.max_batch_answer_bytes = 2500;
    StartServer(options);
    auto batch = [](int n) {
        std::string b = "[";
        for (int i = 0; i < n; ++i)
            b += (i ? "," : "") + std::string(R"({"jsonrpc":"2.0","id":)") + std::to_string(i) +
                 R"(,"method":"Big","params":[]})";
        return b + "]";
    };
    RawSocket s(Port());
    ASSERT_TRUE(s.Send(Post("Obj", batch(5))));
    json::value over = json::parse(BodyOf(s.ReadResponse()));
    EXPECT_EQ(over.at("error").at("code").as_int64(), -32600) << over;
    EXPECT_EQ(calls.load(), 0);

    ASSERT_TRUE(s.Send(Post("Obj", batch(4))));
    json::array answers = json::parse(BodyOf(s.ReadResponse())).as_array();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(calls.load(), 3) << "the fourth call comes after the answer passed its bound";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(answers[i].as_object().contains("result"));
    EXPECT_EQ(answers[3].at("id").as_int64(), 3);
    EXPECT_EQ(answers[3].at("error").at("code").as_int64(), -32000);
}

// A method "Later" that answers when the test says so: its calls wait on
// the worker's loop for a pipe, and each tag written to the pipe ("b\n")
// answers the call with that tag ("!b" answers it with an error). Without a
// loop (a batch) it answers at once, "now:<tag>".
class LaterGate {
public:
    explicit LaterGate(ObjectRegistry& registry) {
        EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
        registry.AddStartable(
            "Obj", "Later", {ArgKind::Text},
            [](const CallContext&, std::vector<Variant>& a) {
                return Variant("now:" + a[0].AsString());
            },
            [this](const CallContext& c, std::vector<Variant>& a, Reply& reply) {
                waiting_[a[0].AsString()] = std::move(reply);
                ++started_;
                Arm(*c.loop);
                return true;
            });
    }
    ~LaterGate() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    void Release(const std::string& tag) {
        std::string line = tag + "\n";
        EXPECT_EQ(::write(fds_[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    int Started() const { return started_.load(); }

private:
    // Worker thread only from here on.
    void Arm(WorkerLoop& loop) {
        if (armed_)
            return;
        armed_ = true;
        loop.WhenReadable(fds_[0], [this, &loop] {
            armed_ = false;
            char buf[256];
            ssize_t n;
            while ((n = ::read(fds_[0], buf, sizeof buf)) > 0)
                pending_.append(buf, static_cast<size_t>(n));
            size_t eol;
            while ((eol = pending_.find('\n')) != std::string::npos) {
                std::string tag = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                bool error = !tag.empty() && tag[0] == '!';
                if (error)
                    tag.erase(0, 1);
                auto it = waiting_.find(tag);
                if (it == waiting_.end())
                    continue;
                Reply reply = std::move(it->second);
                waiting_.erase(it);
                reply(error ? Variant::Error(code::kConflict, "Alterado: " + tag) : Variant(tag));
            }
            if (!waiting_.empty())
                Arm(loop);
        });
    }

    int fds_[2] = {-1, -1};
    std::map<std::string, Reply> waiting_;
    std::string pending_;
    bool armed_ = false;
    std::atomic<int> started_{0};
};

std::string LaterCall(int id, const std::string& tag) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"Later","params":[")" +
           tag + R"("]})";
}

// The gate lives as long as the server that calls into it.
class LaterTest : public ServerTest {
protected:
    ~LaterTest() override { server_.reset(); }
    LaterGate gate_{registry_};
};

void WaitForStarted(const LaterGate& gate, int n) {
    auto until = std::chrono::steady_clock::now() + 2s;
    while (gate.Started() < n && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(gate.Started(), n);
}

// One worker: while calls wait for their answers, its other connections are
// served, and each waiting call gets its own answer in whatever order they
// come.
TEST_F(LaterTest, CallsThatAnswerLaterLeaveTheWorkerServing) {
    ServerOptions options;
    options.workers = 1;
    StartServer(options);
    RawSocket a(Port()), c(Port());
    ASSERT_TRUE(a.Send(Post("Obj", LaterCall(1, "a"))));
    ASSERT_TRUE(c.Send(Post("Obj", LaterCall(2, "c"))));
    WaitForStarted(gate_, 2);
    ExpectServing();  // a third connection on the same, only, worker

    gate_.Release("!c");
    EXPECT_EQ(BodyOf(c.ReadResponse()),
              R"({"jsonrpc":"2.0","id":2,"error":{"code":-32001,"message":"Alterado: c"}})");
    EXPECT_EQ(a.ReadAll(50ms), "") << "a was answered before its time";
    gate_.Release("a");
    EXPECT_EQ(BodyOf(a.ReadResponse()), R"({"jsonrpc":"2.0","id":1,"result":"a"})");
    // Both connections go on serving.
    ASSERT_TRUE(c.Send(Post("Obj", kEcho)));
    EXPECT_EQ(BodyOf(c.ReadResponse()), kEchoAnswer);
}

// Requests sent back to back on one connection are answered in order, the
// second only read once the first, which answers later, is out; a batch
// and a notification take the method's immediate form and no answer.
TEST_F(LaterTest, RequestsBehindACallThatAnswersLaterKeepTheirOrder) {
    StartServer();
    RawSocket s(Port());
    std::string batch = "[" + LaterCall(3, "b") + "]";
    std::string note = R"({"jsonrpc":"2.0","method":"Later","params":["n"]})";
    ASSERT_TRUE(s.Send(Post("Obj", LaterCall(1, "x")) + Post("Obj", kEcho) + Post("Obj", batch) +
                       Post("Obj", note)));
    WaitForStarted(gate_, 1);
    EXPECT_EQ(s.ReadAll(50ms), "") << "answered ahead of the call under way";
    gate_.Release("x");
    // The three answers may come in one read: take them together.
    const std::string x = R"({"jsonrpc":"2.0","id":1,"result":"x"})";
    const std::string b = R"([{"jsonrpc":"2.0","id":3,"result":"now:b"}])";
    std::string three;
    auto until = std::chrono::steady_clock::now() + 2s;
    while (three.find(b) == std::string::npos && std::chrono::steady_clock::now() < until)
        three += s.ReadAll(20ms);
    size_t at_x = three.find(x), at_echo = three.find(kEchoAnswer), at_b = three.find(b);
    ASSERT_NE(at_b, std::string::npos) << three;
    EXPECT_LT(at_x, at_echo) << three;
    EXPECT_LT(at_echo, at_b) << three;
    WaitForStarted(gate_, 2);
    gate_.Release("n");
    EXPECT_EQ(StatusOf(s.ReadResponse()), 204);
}

// A client that leaves before its answer, and a stop while calls wait:
// the server answers who is still there, then stops.
TEST_F(LaterTest, CallsThatAnswerLaterSurviveLeavingClientsAndAStop) {
    ServerOptions options;
    options.workers = 1;
    StartServer(options);
    {
        RawSocket gone(Port());
        ASSERT_TRUE(gone.Send(Post("Obj", LaterCall(1, "gone"))));
        WaitForStarted(gate_, 1);
    }
    gate_.Release("gone");
    ExpectServing();

    RawSocket stays(Port());
    ASSERT_TRUE(stays.Send(Post("Obj", LaterCall(2, "stays"))));
    WaitForStarted(gate_, 2);
    std::thread stopper([this] { server_->Stop(); });
    std::this_thread::sleep_for(50ms);
    gate_.Release("stays");
    stopper.join();
    std::string last = stays.ReadResponse();
    EXPECT_EQ(BodyOf(last), R"({"jsonrpc":"2.0","id":2,"result":"stays"})") << last;
    EXPECT_TRUE(stays.PeerClosed(1s));
}

// Every slot busy with a call: the excess is told so, and when to retry.
TEST_F(LaterTest, ConnectionsOverTheLimitAreAnswered503WhenEveryOneIsBusy) {
    ServerOptions options;
    options.workers = 1;
    options.limits.max_connections = 2;
    StartServer(options);
    RawSocket a(Port()), b(Port());
    ASSERT_TRUE(a.Send(Post("Obj", LaterCall(1, "a"))));
    ASSERT_TRUE(b.Send(Post("Obj", LaterCall(2, "b"))));
    WaitForStarted(gate_, 2);
    {
        RawSocket c(Port());
        ASSERT_TRUE(c.Send(Post("Obj", kEcho)));
        std::string r = c.ReadResponse();
        EXPECT_EQ(StatusOf(r), 503) << r;
        EXPECT_NE(r.find("Retry-After: 1"), std::string::npos) << r;
        EXPECT_EQ(json::parse(BodyOf(r)).at("error").at("code").as_int64(), -32000) << r;
        EXPECT_TRUE(c.PeerClosed(2s));
    }
    gate_.Release("a");
    gate_.Release("b");
    EXPECT_EQ(BodyOf(a.ReadResponse()), R"({"jsonrpc":"2.0","id":1,"result":"a"})");
    EXPECT_EQ(BodyOf(b.ReadResponse()), R"({"jsonrpc":"2.0","id":2,"result":"b"})");
    ExpectServing();  // the newcomer takes an idle one's place again
}

// Each connection stays on one worker thread; the call runs on it, and
// several workers share the connections.
TEST(ServerThreadsTest, EachConnectionKeepsItsWorker) {
    std::mutex mutex;
    std::map<std::string, std::set<std::pair<int, std::thread::id>>>
        seen;  // connection -> (worker, thread)
    std::map<int, std::set<std::thread::id>> threads_of_worker;
    ObjectRegistry registry;
    registry.Add("Obj", "Where", {ArgKind::Text},
                 [&](const CallContext& c, std::vector<Variant>& a) {
                     std::lock_guard lock(mutex);
                     seen[a[0].AsString()].insert({c.worker, std::this_thread::get_id()});
                     threads_of_worker[c.worker].insert(std::this_thread::get_id());
                     return Variant(c.worker);
                 });
    ServerOptions options;
    options.workers = 4;
    HttpServer server(registry, options);
    server.Listen("127.0.0.1", 0);
    server.Start();
    std::vector<std::unique_ptr<RpcConnection>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RpcConnection>());
        clients.back()->SetPort(server.Port());
    }
    for (int round = 0; round < 5; ++round)
        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE(clients[i]->Call("Obj", "Where", {Variant(std::to_string(i))}).IsError());
    server.Stop();
    ASSERT_EQ(seen.size(), 8u);
    for (const auto& [connection, places] : seen) EXPECT_EQ(places.size(), 1u) << connection;
    EXPECT_EQ(threads_of_worker.size(), 4u);
    for (const auto& [worker, threads] : threads_of_worker) {
        EXPECT_GE(worker, 0);
        EXPECT_LT(worker, 4);
        EXPECT_EQ(threads.size(), 1u);
    }
}

TEST(ServerThreadsTest, ManyClientsAtOnceAllGetTheirOwnAnswers) {
    ObjectRegistry registry;
    testing::AddTestObject(registry);
    ServerOptions options;
    options.workers = 4;
    HttpServer server(registry, options);
    server.Listen("127.0.0.1", 0);
    server.Start();
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 12; ++t) {
        clients.emplace_back([&, t] {
            RpcConnection c;
            c.SetPort(server.Port());
            for (int i = 0; i < 100; ++i) {
                std::string mine = std::to_string(t) + ":" + std::to_string(i);
                if (c.Call("Obj", "Echo", {Variant(mine)}) != Variant(mine))
                    ++wrong;
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A database restart breaks every worker's session; the first check that
// meets it reopens its own. Ready answers 200 only once every other worker
// has checked its session again, which each does at once, not at its next
// periodic check: whenever ready says 200, no worker's session is broken.
TEST(ServerReadinessTest, ReadyOnlyOnceEveryWorkerHasCheckedAgainAfterASessionWasReopened) {
    constexpr int kWorkers = 3;
    std::atomic<bool> broken[kWorkers] = {};
    std::atomic<int> checks[kWorkers] = {};
    ObjectRegistry registry;
    registry.SetHealthCheck([&](int w) {
        ++checks[w];
        return broken[w].exchange(false) ? Health::Reopened : Health::Answering;
    });
    ServerOptions options;
    options.workers = kWorkers;
    HttpServer server(registry, options);
    server.Listen("127.0.0.1", 0);
    server.Start();
    auto ready = [&] {
        RawSocket s(server.Port());
        return s.Send(Get("/health/ready")) ? StatusOf(s.ReadResponse()) : 0;
    };
    ASSERT_EQ(ready(), 200);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int before[kWorkers];
        for (int w = 0; w < kWorkers; ++w) before[w] = checks[w].load();
        for (auto& b : broken) b = true;
        auto restarted = std::chrono::steady_clock::now();
        int status = 0;
        while ((status = ready()) != 200) {
            ASSERT_EQ(status, 503);
            ASSERT_LT(std::chrono::steady_clock::now() - restarted, 2s);
        }
        for (int w = 0; w < kWorkers; ++w) {
            EXPECT_FALSE(broken[w]) << "worker " << w << " is broken, yet ready said 200";
            EXPECT_GT(checks[w].load(), before[w]) << "worker " << w;
        }
        // Not at the next periodic check: at once.
        EXPECT_LT(std::chrono::steady_clock::now() - restarted, 500ms);
    }
    server.Stop();
}

// Under a low descriptor limit the connection limit shrinks to fit, and a
// client that comes when no descriptor is left is answered, not left hanging.
TEST(ServerDescriptorsTest, TheLimitFitsTheDescriptorsAndClientsAreAnsweredWhenNoneIsLeft) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    size_t in_use = 0;
    for (int fd = 0; fd < 4096; ++fd) in_use += ::fcntl(fd, F_GETFD) != -1;
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_max, in_use + 120);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    {
        ObjectRegistry registry;
        testing::AddTestObject(registry);
        ServerOptions options;
        HttpServer server(registry, options);
        server.Listen("127.0.0.1", 0);
        server.Start();
        EXPECT_LT(server.Options().limits.max_connections, 120u);
        EXPECT_GE(server.Options().limits.max_connections, 1u);

#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime opens descriptors of its own to check
        // memory; with none left it reports faults that are not there.
        ::setrlimit(RLIMIT_NOFILE, &saved);
        GTEST_SKIP() << "no descriptors left is not tried under the sanitizers";
#endif
        std::vector<int> held;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
        ASSERT_FALSE(held.empty());
        ::close(held.back());  // room for the client's own socket
        held.pop_back();
        {
            RawSocket c(server.Port());
            ASSERT_TRUE(c.Connected());
            ASSERT_TRUE(c.Send(Post("Obj", kEcho)));
            std::string r = c.ReadResponse(3s);
            EXPECT_EQ(StatusOf(r), 503) << r;
            EXPECT_NE(r.find("Retry-After:"), std::string::npos) << r;
        }
        for (int fd : held) ::close(fd);
        // Descriptors free again: served as before.
        std::this_thread::sleep_for(600ms);  // the longest back-off
        RawSocket d(server.Port());
        ASSERT_TRUE(d.Send(Post("Obj", kEcho)));
        EXPECT_EQ(BodyOf(d.ReadResponse(3s)), kEchoAnswer);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(ServerStopTest, StopFinishesTheCallUnderWayAndClosesTheRest) {
    std::atomic<bool> entered{false};
    ObjectRegistry registry;
    registry.Add("Obj", "Slow", {}, [&](const CallContext&, std::vector<Variant>&) {
        entered = true;
        std::this_thread::sleep_for(300ms);
        return Variant("done");
    });
    ServerOptions options;
    options.workers = 2;
    HttpServer server(registry, options);
    server.Listen("127.0.0.1", 0);
    server.Start();
    uint16_t port = server.Port();

    RawSocket idle(port);
    ASSERT_TRUE(idle.Connected());
    Variant answer;
    std::thread caller([&] {
        RpcConnection c;
        c.SetPort(port);
        answer = c.Call("Obj", "Slow", {});
    });
    while (!entered) std::this_thread::sleep_for(1ms);
    server.Stop();
    caller.join();
    EXPECT_EQ(answer, Variant("done"));
    EXPECT_TRUE(idle.PeerClosed(1s));
    RawSocket late(port);
    EXPECT_FALSE(late.Connected());
}

// A stop while the one worker runs a long call: the connection between
// requests closes; the request sent whole while the worker was busy, and
// the one that was half there when the stop came, are answered, each with
// Connection: close.
TEST(ServerStopTest, RequestsThatHaveArrivedAreAnsweredAndIdleOnesClose) {
    std::atomic<bool> entered{false};
    ObjectRegistry registry;
    testing::AddTestObject(registry);
    registry.Add("Obj", "Slow", {}, [&](const CallContext&, std::vector<Variant>&) {
        entered = true;
        std::this_thread::sleep_for(300ms);
        return Variant("done");
    });
    ServerOptions options;
    options.workers = 1;
    HttpServer server(registry, options);
    server.Listen("127.0.0.1", 0);
    server.Start();
    uint16_t port = server.Port();

    RawSocket idle(port), whole(port), half(port);
    ASSERT_TRUE(idle.Send(Post("Obj", kEcho)));
    ASSERT_EQ(StatusOf(idle.ReadResponse()), 200);
    std::thread caller([&] {
        RpcConnection c;
        c.SetPort(port);
        EXPECT_EQ(c.Call("Obj", "Slow", {}), Variant("done"));
    });
    while (!entered) std::this_thread::sleep_for(1ms);
    const std::string big = R"({"jsonrpc":"2.0","id":1,"method":"Echo","params":[")" +
                            std::string(28'000, 'x') + R"("]})";
    ASSERT_TRUE(whole.Send(Post("Obj", big)));
    std::string request = Post("Obj", kEcho);
    ASSERT_TRUE(half.Send(request.substr(0, request.size() / 2)));
    std::thread stopper([&] { server.Stop(); });
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(half.Send(request.substr(request.size() / 2)));

    for (RawSocket* s : {&whole, &half}) {
        std::string answer = s->ReadResponse();
        EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 200);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer.substr(0, 200);
        EXPECT_TRUE(s->PeerClosed(1s));
    }
    EXPECT_TRUE(idle.PeerClosed(1s));
    caller.join();
    stopper.join();
}

}  // namespace
}  // namespace orcev::rpc
