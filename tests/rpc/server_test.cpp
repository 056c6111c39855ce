#include "rpc/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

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
        registry_.SetHealthCheck([this](int) { return healthy_.load(); });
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
        {"POST on health", "POST /health HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", true, 405, ""},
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
    ASSERT_TRUE(big.Send("POST /rpc/Obj HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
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
    const std::string head = "POST /rpc/Obj HTTP/1.1\r\nHost: t\r\n";
    const Case cases[] = {
        {"announced length over the limit",
         head + "Content-Length: 100000000\r\n\r\n" + std::string(2000, ' '), 413},
        {"chunked body growing over the limit",
         head + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(0x800, ' ') + "\r\n", 413},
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

TEST_F(ServerTest, ConnectionsOverTheLimitAreClosed) {
    ServerOptions options;
    options.limits.max_connections = 2;
    StartServer(options);
    RawSocket a(Port()), b(Port());
    for (RawSocket* s : {&a, &b}) {
        ASSERT_TRUE(s->Send(Post("Obj", kEcho)));
        EXPECT_EQ(BodyOf(s->ReadResponse()), kEchoAnswer);
    }
    {
        RawSocket c(Port());
        c.Send(Post("Obj", kEcho));
        EXPECT_TRUE(c.PeerClosed(2s));
        EXPECT_EQ(c.ReadAll(10ms), "");
    }
    // The first two still serve.
    ASSERT_TRUE(a.Send(Post("Obj", kEcho)));
    EXPECT_EQ(BodyOf(a.ReadResponse()), kEchoAnswer);
}

// Each connection stays on one worker thread; the call runs on it, and
// several workers share the connections.
TEST(ServerThreadsTest, EachConnectionKeepsItsWorker) {
    std::mutex mutex;
    std::map<std::string, std::set<std::pair<int, std::thread::id>>> seen;  // connection -> (worker, thread)
    std::map<int, std::set<std::thread::id>> threads_of_worker;
    ObjectRegistry registry;
    registry.Add("Obj", "Where", {ArgKind::Text}, [&](const CallContext& c, std::vector<Variant>& a) {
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
                if (c.Call("Obj", "Echo", {Variant(mine)}) != Variant(mine)) ++wrong;
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(wrong.load(), 0);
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

}  // namespace
}  // namespace orcev::rpc
