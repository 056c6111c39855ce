// The remote object through the real listener on a loopback port, with the
// real client connection: what a desktop sees.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "../rpc/raw_socket.h"
#include "db/pool.h"
#include "db/statement.h"
#include "process/child_process.h"
#include "rpc/client.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "server/load.h"
#include "server/objects.h"
#include "server_test_util.h"

namespace orcev::server::test {
namespace {

using TOp = TDeltaPacket::TOp;
using namespace std::chrono_literals;

// One raw HTTP exchange, for bodies the client would never send.
std::string RawPost(uint16_t port, const std::string& path, const std::string& body) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "<connect failed>";
    }
    std::string req =
        "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    auto body_at = out.find("\r\n\r\n");
    return body_at == std::string::npos ? out : out.substr(body_at + 4);
}

// The company's database served through the listener, as orcev-server
// serves it; each fixture chooses the database settings, the workers and
// the sessions they share (one each unless told).
class ServedCompanyTest : public CompanyTest {
protected:
    void Serve(const db::DbUrl& url, int workers, int sessions = 0) {
        pool_ = std::make_unique<db::Pool>(url, sessions > 0 ? sessions : workers);
        object_ = std::make_unique<ManutencaoObraObject>(*pool_, static_cast<size_t>(workers));
        object_->Register(registry_);
        rpc::ServerOptions options;
        options.workers = workers;
        http_ = std::make_unique<rpc::HttpServer>(registry_, options);
        http_->Listen("127.0.0.1", 0);
        http_->Start();
    }
    void TearDown() override {
        if (http_)
            http_->Stop();
        http_.reset();
        object_.reset();
        pool_.reset();
        CompanyTest::TearDown();
    }

    rpc::ObjectRegistry registry_;
    std::unique_ptr<db::Pool> pool_;
    std::unique_ptr<ManutencaoObraObject> object_;
    std::unique_ptr<rpc::HttpServer> http_;
};

class EndToEndTest : public ServedCompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        if (!IsSkipped())
            Serve(db_->url(), 2);
    }
    std::unique_ptr<rpc::RpcConnection> Connect() {
        auto c = std::make_unique<rpc::RpcConnection>();
        c->SetHost("127.0.0.1");
        c->SetPort(http_->Port());
        c->Open();
        return c;
    }
    Variant Call(rpc::RpcConnection& c, const char* method, std::vector<Variant> params) {
        return c.Call(kManutencaoObraObject, method, std::move(params));
    }
    int ReadyStatus() {
        rpc::testing::RawSocket s(http_->Port());
        return s.Send("GET /health/ready HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                   ? rpc::testing::StatusOf(s.ReadResponse())
                   : 0;
    }
    // The database drops every session of the server, as a restart does;
    // answers the readiness status once it is 200, or the last one after 5 s.
    int DropEverySessionAndAwaitReady() {
        const char* others =
            " FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
            "pg_backend_pid() AND backend_type = 'client backend'";
        session_->Exec(std::string("SELECT pg_terminate_backend(pid)") + others);
        auto until = std::chrono::steady_clock::now() + 5s;
        for (int left = 1; left > 0 && std::chrono::steady_clock::now() < until;) {
            left = static_cast<int>(
                db::QueryInteger(*session_, std::string("SELECT COUNT(*)") + others));
            std::this_thread::sleep_for(5ms);
        }
        int status = 0;
        while ((status = ReadyStatus()) != 200 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        return status;
    }
    std::string Body(const char* method, const std::string& params) {
        return RawPost(http_->Port(), "/rpc/" + std::string(kManutencaoObraObject),
                       std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method +
                           R"(","params":)" + params + "}");
    }
    void ManyDesktopsGetTheirOwnAnswers();
};

TEST_P(EndToEndTest, EveryMethodAnswersOverTheWire) {
    auto c = Connect();
    const std::string B = "0001", N = "0000001001", Q = "01";
    struct Case {
        const char* method;
        std::vector<Variant> params;
        const char* expect;  // rows of the packet, or the text
    };
    const Case cases[] = {
        {"getTpEvento", {}, "~ 001 Casamento | ~ 002 Aniversário | ~ 003 Formatura"},
        {"GetDadosOrcamento",
         {B, "0000001002", "0000001002", "", EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31), "",
          "'0002'", "", "'100002'", "", "'002'", ""},
         "0000001002 01 Maria Oliveira 6 2026-05-02T00:00:00 2026-02-01T14:00:00 01 | "
         "0000001002 02 Maria Oliveira 1 2026-05-02T00:00:00 2026-02-03T10:15:00 02"},
        {"GetDadosOrcamento",
         {B, "", "", "T", Variant(), Variant(), "T", "", "T", "", "T", "'003'", ""},
         "0000001003 01 Buffet Primavera 3 2026-07-20T00:00:00 2026-04-22T16:45:10 01 | "
         "0000001004 01 ACME EVENTOS C 2026-12-18T00:00:00 2026-09-30T08:00:00 01"},
        {"GetConteudoOrcamento",
         {B, "0000001002", Q},
         "0001 0000001002 01 2 7000001 8 Garçom Tarde 01010001 198 132 MOB ~ N 198 132"},
        {"GetPesqTurno", {}, "1 Manhã | 2 Tarde | 3 Noite"},
        {"GetPesqMaoObra",
         {"2", "0000001002", "02", B},
         "01010001 7000001 7000001 Garçom PROF 3 227.7 MOB 132"},
        {"GetProduto", {"01020001", "2"}, "7000003 01020001 Cozinheiro 2 MOB"},
        {"GetVdMaoObra",
         {B, "01040005", N, Q},
         "0001 0000001001 01 2 7000004 01040005 Monitor Infantil"},
        {"GetPreMObra", {"01020001", "01", "3", N, Q, B}, "01020001 7000003 Cozinheiro 270 405 01"},
        {"VerifCntGerada", {B, N, Q, "7000001", "2"}, "GERADA"},
        {"VerifCntGerada", {B, N, Q, "7000003", "1"}, "OK"},
        {"MObraAlocada", {B, N, Q, "7000004"}, "Mão de obra alocada a Paulo Mendes (turno 2)"},
        {"MObraAlocada", {B, N, Q, "7000003"}, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.method);
        Variant r = Call(*c, k.method, k.params);
        ASSERT_FALSE(r.IsError()) << r.DebugString();
        EXPECT_EQ(r.IsPacket() ? Rows(*r.AsPacket()) : r.AsString(), k.expect);
    }
    Variant saved =
        Call(*c, "SetMaoObra", {LabourDelta({{TOp::Insert, {}, NewRow("3", "7000003", 2)}})});
    ASSERT_TRUE(saved.IsPacket()) << saved.DebugString();
    EXPECT_EQ(saved.AsPacket()->RowCount(), 0u);
    EXPECT_EQ(Rows(*Call(*c, "GetVdMaoObra", {B, "01020001", N, Q}).AsPacket(), {"NRTURNO"}),
              "1 | 3");
}

TEST_P(EndToEndTest, BadInputGetsItsErrorWritesNothingAndTheServerGoesOn) {
    const std::string before = LabourTable(*session_);
    auto row = NewRow("3", "7000003", 1);
    struct Case {
        const char* name;
        const char* method;
        std::string params;
        const char* code;
    };
    const Case cases[] = {
        {"unknown method", "GetNada", "[]", "-32601"},
        {"too few arguments", "GetConteudoOrcamento", R"(["0001","0000001001"])", "-32602"},
        {"number for a text", "GetConteudoOrcamento", R"(["0001",1001,"01"])", "-32602"},
        {"text for a date", "GetDadosOrcamento",
         R"(["0001","","","T","2026-01-01",null,"T","","T","","T","","T"])", "-32602"},
        {"malformed list", "GetDadosOrcamento",
         R"(["0001","","","T",null,null,"T","0001' OR 1=1","","","T","","T"])", "-32602"},
        {"text for a change log", "SetMaoObra", R"(["insert"])", "-32602"},
        {"change log with a field too long", "SetMaoObra",
         R"([{"$delta":{"fields":[{"name":"CDFILIAL","type":"string","size":4},{"name":"NRORCAEVENTO","type":"string","size":10},{"name":"NRSEQORCAEVE","type":"fixedchar","size":2},{"name":"NRTURNO","type":"string","size":2},{"name":"CDPRODUTO","type":"string","size":10},{"name":"QTPRODMOBRA","type":"float"},{"name":"IDMOBRAEXTRA","type":"string","size":1}],"changes":[{"op":"insert","new":["0001","0000001001","01","333","7000003",1,"S"]}]}}])",
         "-32602"},
        {"change log with an unknown field", "SetMaoObra",
         R"([{"$delta":{"fields":[{"name":"CDFILIAL","type":"string","size":4},{"name":"NRORCAEVENTO","type":"string","size":10},{"name":"NRSEQORCAEVE","type":"fixedchar","size":2},{"name":"NRTURNO","type":"string","size":2},{"name":"CDPRODUTO","type":"string","size":10},{"name":"QTPRODMOBRA","type":"float"},{"name":"IDMOBRAEXTRA","type":"string","size":1},{"name":"DROP","type":"string","size":9}],"changes":[{"op":"insert","new":["0001","0000001001","01","3","7000003",1,"S","x"]}]}}])",
         "-32602"},
        // PostgreSQL would cut the text at U+0000 and SQLite keep it: both refuse.
        {"a key cut short by U+0000", "GetConteudoOrcamento",
         R"(["0001\u0000x","0000001002","01"])", "-32602"},
        {"a lock query's key with U+0000", "VerifCntGerada",
         R"(["0001","0000001001","01","7000003","1\u0000"])", "-32602"},
        {"change log with U+0000 in a key", "SetMaoObra",
         R"([{"$delta":{"fields":[{"name":"CDFILIAL","type":"string","size":4},{"name":"NRORCAEVENTO","type":"string","size":10},{"name":"NRSEQORCAEVE","type":"fixedchar","size":2},{"name":"NRTURNO","type":"string","size":2},{"name":"CDPRODUTO","type":"string","size":10},{"name":"QTPRODMOBRA","type":"float"},{"name":"IDMOBRAEXTRA","type":"string","size":1}],"changes":[{"op":"insert","new":["0001","0000001001","01","3\u0000","7000003",1,"S"]}]}}])",
         "-32602"},
        {"change log with text for a quantity", "SetMaoObra",
         R"([{"$delta":{"fields":[{"name":"CDFILIAL","type":"string","size":4},{"name":"NRORCAEVENTO","type":"string","size":10},{"name":"NRSEQORCAEVE","type":"fixedchar","size":2},{"name":"NRTURNO","type":"string","size":2},{"name":"CDPRODUTO","type":"string","size":10},{"name":"QTPRODMOBRA","type":"float"},{"name":"IDMOBRAEXTRA","type":"string","size":1}],"changes":[{"op":"insert","new":["0001","0000001001","01","3","7000003","muito","S"]}]}}])",
         "-32602"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::string answer = Body(k.method, k.params);
        EXPECT_NE(answer.find(std::string("\"code\":") + k.code), std::string::npos) << answer;
    }
    EXPECT_EQ(LabourTable(*session_), before);
    auto c = Connect();
    EXPECT_EQ(Call(*c, "VerifCntGerada", {"0001", "0000001001", "01", "7000003", "1"}).AsString(),
              "OK");
}

// The desk shows these texts in its message box: they speak Portuguese.
TEST_P(EndToEndTest, ProtocolRefusalsAreWrittenForTheUser) {
    const std::pair<std::string, std::string> cases[] = {
        {Body("GetConteudoOrcamento", R"(["0001","0000001001"])"),
         "Parâmetros inválidos: GetConteudoOrcamento recebe 3 argumentos, vieram 2."},
        {Body("GetConteudoOrcamento", R"(["0001",1001,"01"])"),
         "Parâmetros inválidos: o argumento 2 de GetConteudoOrcamento deve ser um texto, veio um "
         "número inteiro."},
        {Body("GetNada", "[]"), "Método não encontrado: ZQT10300.rdmManutencaoObra.GetNada."},
        {RawPost(http_->Port(), "/rpc/Nada", R"({"jsonrpc":"2.0","id":1,"method":"M"})"),
         "Objeto não encontrado: Nada."},
    };
    for (const auto& [answer, text] : cases)
        EXPECT_NE(answer.find(text), std::string::npos) << answer;
}

// A worker's loop that keeps the waits it is given, to look at them.
class RecordingLoop : public rpc::WorkerLoop {
public:
    void WhenReadable(int fd, std::function<void()> ready) override {
        waits[fd] = std::move(ready);
    }
    void Forget(int fd) override { waits.erase(fd); }
    void Post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
    std::shared_ptr<void> Hold() override { return nullptr; }
    std::map<int, std::function<void()>> waits;
    std::vector<std::function<void()>> posted;
};

// A lock query sent down the pipeline, then another call on the same worker
// that takes its answer first: the lock query is answered and no wait is
// left on the loop (a wait left there kept the worker's loop alive, and the
// server never stopped).
TEST_P(EndToEndTest, ACallThatTakesTheLockQueriesAnswersLeavesNoWaitBehind) {
    if (GetParam() != db::Backend::Postgresql)
        GTEST_SKIP() << "only PostgreSQL pipelines the lock queries";
    RecordingLoop loop;
    std::vector<std::string> answers;
    auto call = [&](const char* method, std::vector<Variant> args) {
        rpc::CallContext c{0, kManutencaoObraObject, method, &loop};
        rpc::Reply reply = [&](Variant v) {
            answers.push_back(v.IsError() ? "error" : v.AsString());
        };
        return registry_.Start(c, args, reply);
    };
    EXPECT_FALSE(call("VerifCntGerada", {"0001", "0000001001", "01", "7000003", "1"}));
    EXPECT_EQ(loop.waits.size() + loop.posted.size(), 1u);  // waiting for the answer
    auto turnos = call("GetPesqTurno", {});
    ASSERT_TRUE(turnos && turnos->IsPacket());
    EXPECT_EQ(answers, std::vector<std::string>{"OK"});
    EXPECT_TRUE(loop.waits.empty());
    for (auto& fn : loop.posted) fn();  // a posted look finds nothing to wait for
    EXPECT_TRUE(loop.waits.empty());
}

// The server's methods are the contract's: one without its implementation,
// or an implementation the contract does not name, stops the start.
TEST_P(EndToEndTest, AMethodOfTheContractWithoutItsHandlerStopsTheStart) {
    struct Case {
        const char* name;
        std::function<void(MethodImpls&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"handler removed", [](MethodImpls& m) { m.erase("MObraAlocada"); },
         "ZQT10300.rdmManutencaoObra: métodos do contrato sem implementação: MObraAlocada"},
        {"handler of no method", [](MethodImpls& m) { m["GetNada"] = m["GetPesqTurno"]; },
         "ZQT10300.rdmManutencaoObra: implementação sem método no contrato: GetNada"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MethodImpls methods = object_->Methods();
        k.edit(methods);
        rpc::ObjectRegistry registry;
        try {
            RegisterContract(registry, kManutencaoObraObject, contracts::RdmManutencaoObraMethods(),
                             std::move(methods));
            ADD_FAILURE() << "registered";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), k.message);
        }
        EXPECT_FALSE(registry.HasObject(kManutencaoObraObject));
    }
}

// A stale update from a desktop that read the row before another changed
// it: a conflict, the other's change stays.
TEST_P(EndToEndTest, StaleUpdateIsAConflict) {
    auto a = Connect(), b = Connect();
    auto row = LabourRow(*mo_, "1", "7000003");
    auto mine = With(row, {{"QTPRODMOBRA", 6.0}});
    auto theirs = With(row, {{"QTPRODMOBRA", 9.0}});
    ASSERT_TRUE(Call(*a, "SetMaoObra", {LabourDelta({{TOp::Update, row, mine}})}).IsPacket());
    Variant r = Call(*b, "SetMaoObra", {LabourDelta({{TOp::Update, row, theirs}})});
    ASSERT_TRUE(r.IsError());
    EXPECT_EQ(r.ErrorCode(), -32001);
    EXPECT_NE(r.ErrorMessage().find("Recarregue"), std::string::npos);
    EXPECT_EQ(Rows(mo_->GetConteudoOrcamento("0001", "0000001001", "01"),
                   {"NRTURNO", "CDPRODUTO", "QTPRODMOBRA"}),
              "1 7000001 10 | 3 7000002 1 | 1 7000003 6 | 2 7000001 4 | 2 7000004 3");
    Variant locked =
        Call(*b, "SetMaoObra", {LabourDelta({{TOp::Delete, LabourRow(*mo_, "2", "7000001"), {}}})});
    EXPECT_EQ(locked.ErrorCode(), -32002);
}

// Two desktops post extra rows to the same budget at once, and both try one
// same row: every other row lands, the shared one once, the loser is told.
TEST_P(EndToEndTest, TwoClientsPostingAtOnceBothEndConsistent) {
    const std::vector<std::pair<const char*, const char*>> mine[2] = {
        {{"3", "7000001"}, {"1", "7000002"}}, {{"2", "7000002"}, {"1", "7000004"}}};
    int applied[2] = {0, 0}, refused[2] = {0, 0};
    auto desk = [&](int who) {
        auto c = Connect();
        for (const auto& [turno, produto] : mine[who]) {
            for (auto r : {NewRow(turno, produto, 1), NewRow("3", "7000003", 1 + who)}) {
                Variant v = Call(*c, "SetMaoObra", {LabourDelta({{TOp::Insert, {}, r}})});
                if (v.IsError()) {
                    EXPECT_EQ(v.ErrorCode(), -32003) << v.ErrorMessage();
                    ++refused[who];
                } else {
                    ++applied[who];
                }
            }
        }
    };
    std::thread t0(desk, 0), t1(desk, 1);
    t0.join();
    t1.join();
    EXPECT_EQ(applied[0] + applied[1], 5);
    EXPECT_EQ(refused[0] + refused[1], 3);
    EXPECT_EQ(mo_->GetConteudoOrcamento("0001", "0000001001", "01").RowCount(), 10u);
    EXPECT_EQ(mo_->GetVdMaoObra("0001", "01020001", "0000001001", "01").RowCount(), 2u);
}

// The database drops the server's connections: the call under way is
// answered with a server error the user can read, the worker reconnects and
// the next call is answered again.
TEST_P(EndToEndTest, LostDatabaseConnectionIsAnsweredAndReopened) {
    if (GetParam() != db::Backend::Postgresql)
        GTEST_SKIP() << "only a server database drops connections";
    auto c = Connect();
    ASSERT_TRUE(Call(*c, "GetPesqTurno", {}).IsPacket());
    session_->Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
        " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    Variant failed = Call(*c, "VerifCntGerada", {"0001", "0000001001", "01", "7000001", "2"});
    ASSERT_TRUE(failed.IsError());
    EXPECT_EQ(failed.ErrorCode(), -32000);
    EXPECT_NE(failed.ErrorMessage().find("banco de dados"), std::string::npos);
    Variant again = Call(*c, "VerifCntGerada", {"0001", "0000001001", "01", "7000001", "2"});
    ASSERT_FALSE(again.IsError()) << again.DebugString();
    EXPECT_EQ(again.AsString(), "GERADA");
}

// The database drops every session of the server, as a restart does. The
// readiness check answers 200 only once every worker's session answers
// again, so a balancer sends calls only then: from then on an ordinary
// call and a lock query on each worker, and a write, are answered.
TEST_P(EndToEndTest, ReadyOnlyOnceEverySessionAnswersAgainAfterTheyDropped) {
    if (GetParam() != db::Backend::Postgresql)
        GTEST_SKIP() << "only a server database drops connections";
    for (int worker = 0; worker < 2; ++worker)
        ASSERT_TRUE(Call(*Connect(), "GetPesqTurno", {}).IsPacket());
    ASSERT_EQ(DropEverySessionAndAwaitReady(), 200);
    // Two new connections in a row: one on each worker.
    for (int worker = 0; worker < 2; ++worker) {
        auto c = Connect();
        Variant turnos = Call(*c, "GetPesqTurno", {});
        EXPECT_TRUE(turnos.IsPacket()) << turnos.DebugString();
        Variant lock = Call(*c, "VerifCntGerada", {"0001", "0000001001", "01", "7000001", "2"});
        EXPECT_EQ(lock.IsError() ? lock.ErrorMessage() : lock.AsString(), "GERADA");
    }
    Variant saved = Call(*Connect(), "SetMaoObra",
                         {LabourDelta({{TOp::Insert, {}, NewRow("3", "7000001", 1)}})});
    EXPECT_TRUE(saved.IsPacket()) << saved.DebugString();
}

// Many desktops on two workers: their lock queries (on PostgreSQL in
// flight together on each worker's sessions) and the ordinary calls between
// them each get their own answer.
void EndToEndTest::ManyDesktopsGetTheirOwnAnswers() {
    struct Ask {
        const char* method;
        std::vector<Variant> params;
        std::string expect;
    };
    const std::string B = "0001", N = "0000001001", Q = "01";
    const std::vector<Ask> asks = {
        {"VerifCntGerada", {B, N, Q, "7000001", "2"}, "GERADA"},
        {"VerifCntGerada", {B, N, Q, "7000003", "1"}, "OK"},
        {"MObraAlocada", {B, N, Q, "7000004"}, "Mão de obra alocada a Paulo Mendes (turno 2)"},
        {"MObraAlocada", {B, N, Q, "7000001"}, ""},
        {"VerifCntGerada", {B, "0000001002", Q, "7000001", "2"}, "GERADA"},
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> desktops;
    for (int d = 0; d < 8; ++d) {
        desktops.emplace_back([&, d] {
            auto c = Connect();
            for (int i = 0; i < 60; ++i) {
                if ((i + d) % 15 == 0) {
                    Variant rows = Call(*c, "GetConteudoOrcamento", {B, N, Q});
                    if (!rows.IsPacket() || rows.AsPacket()->RowCount() != 5)
                        ++wrong;
                    continue;
                }
                const Ask& a = asks[static_cast<size_t>(i + d) % asks.size()];
                Variant got = Call(*c, a.method, a.params);
                if (got.IsError() || got.AsString() != a.expect) {
                    ADD_FAILURE() << a.method << ": " << got.DebugString();
                    ++wrong;
                }
            }
        });
    }
    for (auto& t : desktops) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_P(EndToEndTest, LockQueriesOfManyDesktopsGetTheirOwnAnswers) {
    ManyDesktopsGetTheirOwnAnswers();
}

// The load program's desktops play their whole session against the server:
// lists, labour rows, lock queries, a post and its delete, with no error but
// the duplicates that two desktops racing for one row may meet.
TEST_P(EndToEndTest, LoadSessionsRunCleanly) {
    server::LoadOptions o;
    o.port = http_->Port();
    o.clients = 4;
    o.seconds = 0.6;
    LoadReport r = RunLoad(o);
    EXPECT_GT(r.methods["SetMaoObra"].calls, 0u);
    // Both lock queries run: for the rows moved to and around each post.
    // (Their count against the labour loads depends on how many rows the
    // budgets drawn happen to have.)
    EXPECT_GT(r.methods["VerifCntGerada"].calls, 0u);
    EXPECT_GT(r.methods["MObraAlocada"].calls, 0u);
    // Each desktop posts into budgets of its own: no error is the load's.
    for (const auto& [error, n] : r.errors) ADD_FAILURE() << n << " x " << error;
}

ORCEV_INSTANTIATE_BACKENDS(EndToEndTest);

// Two workers sharing six database sessions, three each (sessions 0, 2, 4
// and 1, 3, 5), as a server on few CPUs shares a larger pool.
class SharedSessionsTest : public EndToEndTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        if (!IsSkipped())
            Serve(db_->url(), 2, 6);
    }
};

// The lock queries that a worker reads in one turn of its loop go to the
// database together: one session, one Sync. The next turn's go to another
// of the worker's sessions while that one is busy, to the one with the
// fewest under way once all are; an ordinary call takes a session with none
// under way, so it waits for no lock query; and the other worker's lock
// queries go to sessions of its own. Each run is answered with its own rows.
TEST_P(SharedSessionsTest, EachTurnsLockQueriesGoTogetherToTheLeastBusySession) {
    if (GetParam() != db::Backend::Postgresql)
        GTEST_SKIP() << "only PostgreSQL pipelines the lock queries";
    const std::string B = "0001", N = "0000001001", Q = "01";
    RecordingLoop loops[2];
    std::map<std::string, std::string> answers;  // by the call's tag
    auto lock = [&](int worker, std::string tag, const char* method, std::vector<Variant> args) {
        rpc::CallContext c{worker, kManutencaoObraObject, method, &loops[worker]};
        rpc::Reply reply = [&answers, tag](Variant v) {
            answers[tag] = v.IsError() ? "error " + v.ErrorMessage() : v.AsString();
        };
        EXPECT_FALSE(registry_.Start(c, args, reply)) << tag;
    };
    // The end of a turn: the one Sync its lock queries posted runs.
    auto end_turn = [&](int worker) {
        auto posted = std::move(loops[worker].posted);
        loops[worker].posted.clear();
        EXPECT_EQ(posted.size(), 1u);
        for (auto& fn : posted) fn();
    };

    lock(0, "a1", "VerifCntGerada", {B, N, Q, "7000001", "2"});
    lock(0, "a2", "VerifCntGerada", {B, N, Q, "7000003", "1"});
    lock(0, "a3", "MObraAlocada", {B, N, Q, "7000004"});
    end_turn(0);
    EXPECT_EQ(loops[0].waits.size(), 1u);  // one session's socket
    lock(0, "b1", "MObraAlocada", {B, N, Q, "7000001"});
    lock(0, "b2", "VerifCntGerada", {B, "0000001002", Q, "7000001", "2"});
    end_turn(0);
    EXPECT_EQ(loops[0].waits.size(), 2u);  // a second one

    rpc::CallContext ordinary{0, kManutencaoObraObject, "GetPesqTurno", &loops[0]};
    std::vector<Variant> none;
    rpc::Reply unused = [](Variant) {};
    auto turnos = registry_.Start(ordinary, none, unused);
    ASSERT_TRUE(turnos && turnos->IsPacket());
    EXPECT_TRUE(answers.empty());  // it took the third session, and waited for nothing

    lock(0, "c1", "VerifCntGerada", {B, N, Q, "7000003", "1"});
    end_turn(0);
    EXPECT_EQ(loops[0].waits.size(), 3u);
    // Every session of worker 0 is busy: the one with a single run takes it.
    lock(0, "d1", "MObraAlocada", {B, N, Q, "7000004"});
    end_turn(0);
    EXPECT_EQ(loops[0].waits.size(), 3u);
    lock(1, "e1", "VerifCntGerada", {B, N, Q, "7000001", "2"});
    end_turn(1);
    ASSERT_EQ(loops[1].waits.size(), 1u);
    EXPECT_FALSE(loops[0].waits.contains(loops[1].waits.begin()->first));  // not worker 0's

    const std::string alocada = "Mão de obra alocada a Paulo Mendes (turno 2)";
    const std::map<std::string, std::string> expected = {
        {"a1", "GERADA"}, {"a2", "OK"}, {"a3", alocada}, {"b1", ""},
        {"b2", "GERADA"}, {"c1", "OK"}, {"d1", alocada}, {"e1", "GERADA"}};
    auto until = std::chrono::steady_clock::now() + 5s;
    while (answers.size() < expected.size() && std::chrono::steady_clock::now() < until) {
        for (RecordingLoop& loop : loops) {
            auto waits = std::move(loop.waits);
            loop.waits.clear();
            for (auto& [fd, ready] : waits) ready();
            auto posted = std::move(loop.posted);
            loop.posted.clear();
            for (auto& fn : posted) fn();
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(answers, expected);
    for (RecordingLoop& loop : loops) {
        for (auto& fn : loop.posted) fn();
        EXPECT_TRUE(loop.waits.empty());  // nothing left for a loop to wait on
    }
}

// One connection that sends its requests in one write, lock queries and
// ordinary calls mixed: each is answered in the order it was sent, with its
// own answer, whichever session it took.
TEST_P(SharedSessionsTest, RequestsSentTogetherOnOneConnectionAreAnsweredInOrder) {
    const std::string B = R"("0001")", N = R"("0000001001")", Q = R"("01")";
    struct Case {
        const char* method;
        std::string params;
        const char* answer;  // the start of its result
    };
    const Case cases[] = {
        {"VerifCntGerada", "[" + B + "," + N + "," + Q + R"(,"7000001","2"])", R"("GERADA")"},
        {"GetPesqTurno", "[]", R"({"$packet")"},
        {"VerifCntGerada", "[" + B + "," + N + "," + Q + R"(,"7000003","1"])", R"("OK")"},
        {"MObraAlocada", "[" + B + "," + N + "," + Q + R"(,"7000001"])", R"("")"},
        {"GetConteudoOrcamento", "[" + B + "," + N + "," + Q + "]", R"({"$packet")"},
        {"MObraAlocada", "[" + B + "," + N + "," + Q + R"(,"7000004"])",
         R"x("Mão de obra alocada a Paulo Mendes (turno 2)")x"},
        {"VerifCntGerada", "[" + B + R"(,"0000001002",)" + Q + R"(,"7000001","2"])", R"("GERADA")"},
    };
    // The last one closes the connection once answered.
    std::string requests;
    int id = 0;
    for (const Case& c : cases) {
        std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) + R"(,"method":")" +
                           c.method + R"(","params":)" + c.params + "}";
        requests += "POST /rpc/" + std::string(kManutencaoObraObject) +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                    (&c == &cases[std::size(cases) - 1] ? "Connection: close\r\n" : "") +
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        rpc::testing::RawSocket s(http_->Port());
        ASSERT_TRUE(s.Send(requests));
        // The answers as they came, one after another on the stream.
        std::string stream = s.ReadAll(5000ms);
        std::vector<std::string> bodies;
        for (size_t at = 0; at < stream.size();) {
            size_t end = stream.find("\r\n\r\n", at), length = stream.find("Content-Length: ", at);
            if (end == std::string::npos || length == std::string::npos || length > end)
                break;
            size_t size = std::stoul(stream.substr(length + 16));
            bodies.push_back(stream.substr(end + 4, size));
            at = end + 4 + size;
        }
        ASSERT_EQ(bodies.size(), std::size(cases)) << stream;
        for (size_t k = 0; k < bodies.size(); ++k) {
            std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(k + 1) +
                               R"(,"result":)" + cases[k].answer;
            EXPECT_EQ(bodies[k].substr(0, head.size()), head) << cases[k].method;
        }
    }
}

TEST_P(SharedSessionsTest, LockQueriesOfManyDesktopsGetTheirOwnAnswers) {
    ManyDesktopsGetTheirOwnAnswers();
}

// The database drops every session, as a restart does: the readiness check
// answers 200 only once every session of each worker answers again, and
// from then on each connection's calls are answered, whichever session
// each takes.
TEST_P(SharedSessionsTest, ReadyOnlyOnceEverySharedSessionAnswersAgain) {
    if (GetParam() != db::Backend::Postgresql)
        GTEST_SKIP() << "only a server database drops connections";
    ASSERT_EQ(DropEverySessionAndAwaitReady(), 200);
    // More calls than sessions on each worker, so that each session is used.
    for (int i = 0; i < 4; ++i) {
        auto c = Connect();
        for (int k = 0; k < 4; ++k) {
            Variant turnos = Call(*c, "GetPesqTurno", {});
            EXPECT_TRUE(turnos.IsPacket()) << turnos.DebugString();
            Variant lock = Call(*c, "VerifCntGerada", {"0001", "0000001001", "01", "7000001", "2"});
            EXPECT_EQ(lock.IsError() ? lock.ErrorMessage() : lock.AsString(), "GERADA");
        }
    }
}

// A server needs a session for each worker: fewer is refused at the start.
TEST_P(SharedSessionsTest, FewerSessionsThanWorkersAreRefused) {
    db::Pool pool(db_->url(), 2);
    EXPECT_THROW(ManutencaoObraObject(pool, 3), Exception);
    EXPECT_THROW(ManutencaoObraObject(pool, 0), Exception);
    EXPECT_NO_THROW(ManutencaoObraObject(pool, 2));
}

ORCEV_INSTANTIATE_BACKENDS(SharedSessionsTest);

// The program itself: init-db, serve on a free port, say where, answer,
// stop on SIGTERM with exit status 0.
TEST(OrcevServerProgram, InitsServesAndStopsOnSignal) {
    std::string reason;
    auto db = testing::TestDatabase::Create(db::Backend::Sqlite, &reason);
    std::string init = std::string(ORCEV_SERVER_BIN) + " init-db --db " + db->UrlText() +
                       " --demo --budgets 50 2>/dev/null";
    ASSERT_EQ(std::system(init.c_str()), 0);

    testing::ServerProcess server(ORCEV_SERVER_BIN,
                                  {"--db", db->UrlText(), "--workers", "2", "--drain-ms", "0"});
    const uint16_t port = server.Port();
    ASSERT_NE(port, 0) << server.FirstLine() << server.Log();
    EXPECT_EQ(server.FirstLine(), "listening on 127.0.0.1:" + std::to_string(port));

    rpc::RpcConnection c;
    c.SetHost("127.0.0.1");
    c.SetPort(static_cast<uint16_t>(port));
    EXPECT_EQ(Rows(*c.Call(kManutencaoObraObject, "GetPesqTurno", {}).AsPacket()),
              "1 Manhã | 2 Tarde | 3 Noite");
    EXPECT_NE(RawPost(static_cast<uint16_t>(port), "/health", ""), "<connect failed>");

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(std::chrono::seconds(30)), 0) << server.Log();
}

// A write whose budget another session holds: answered "Banco ocupado"
// within its bound, while the reads of its worker, the only one, go on.
class LockWaitTest : public ServedCompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        if (IsSkipped())
            return;
        db::DbUrl url = db_->url();
        url.lock_timeout = 600ms;
        Serve(url, 1);
    }
    std::unique_ptr<rpc::RpcConnection> Connect() {
        auto c = std::make_unique<rpc::RpcConnection>();
        c->SetPort(http_->Port());
        return c;
    }
    Variant Insert(rpc::RpcConnection& c) {
        return c.Call(kManutencaoObraObject, "SetMaoObra",
                      {LabourDelta({{TOp::Insert, {}, NewRow("3", "7000003", 2)}})});
    }
};

TEST_P(LockWaitTest, AWriteThatCannotLockIsAnsweredBusyAndReadsGoOn) {
    using Clock = std::chrono::steady_clock;
    {
        db::Session holder(db_->url());
        db::Transaction held(holder);  // SQLite: the write lock itself
        if (holder.backend() == db::Backend::Postgresql)
            holder.Exec(
                "SELECT CDFILIAL FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND "
                "NRORCAEVENTO = '0000001001' AND NRSEQORCAEVE = '01' FOR UPDATE");
        Variant written;
        Clock::duration waited{};
        std::thread writer([&] {
            auto c = Connect();
            auto t0 = Clock::now();
            written = Insert(*c);
            waited = Clock::now() - t0;
        });
        std::this_thread::sleep_for(150ms);  // the write is waiting for its lock
        auto reader = Connect();
        Clock::duration slowest{};
        for (int i = 0; i < 5; ++i) {
            auto t0 = Clock::now();
            Variant shifts = reader->Call(kManutencaoObraObject, "GetPesqTurno", {});
            slowest = std::max(slowest, Clock::now() - t0);
            EXPECT_TRUE(shifts.IsPacket()) << shifts.DebugString();
        }
        writer.join();
        EXPECT_LT(slowest, 250ms) << "a read waited behind the write";
        ASSERT_TRUE(written.IsError()) << written.DebugString();
        EXPECT_EQ(written.ErrorCode(), -32000);
        EXPECT_EQ(written.ErrorMessage().rfind("Banco ocupado", 0), 0u) << written.ErrorMessage();
        EXPECT_GE(waited, 500ms);
        EXPECT_LT(waited, 1500ms) << "the bound is 600 ms";
    }
    // The lock gone, the same write goes through.
    auto c = Connect();
    Variant again = Insert(*c);
    EXPECT_TRUE(again.IsPacket()) << again.DebugString();
}

ORCEV_INSTANTIATE_BACKENDS(LockWaitTest);

// Off loopback, serve wants a token (or --no-auth said on purpose), and a
// token file that others may read is refused.
TEST(OrcevServerProgram, RefusesTheNetworkWithoutAToken) {
    std::string reason;
    auto db = testing::TestDatabase::Create(db::Backend::Sqlite, &reason);
    std::string init = std::string(ORCEV_SERVER_BIN) + " init-db --db " + db->UrlText() +
                       " --demo --budgets 10 2>/dev/null";
    ASSERT_EQ(std::system(init.c_str()), 0);
    char dir_pattern[] = "/tmp/orcev-serve-XXXXXX";
    std::string dir = ::mkdtemp(dir_pattern);
    std::string token = dir + "/token";
    std::FILE* f = std::fopen(token.c_str(), "w");
    std::fputs("a-token-of-twenty-chars\n", f);
    std::fclose(f);
    ::chmod(token.c_str(), 0644);
    std::string serve = std::string(ORCEV_SERVER_BIN) + " serve --db " + db->UrlText();
    std::string log = dir + "/log";
    auto run = [&](const std::string& args) {
        int status = std::system((serve + " " + args + " >/dev/null 2>" + log).c_str());
        std::string text;
        if (std::FILE* in = std::fopen(log.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, in)) text += buf;
            std::fclose(in);
        }
        return std::make_pair(WEXITSTATUS(status), text);
    };
    auto [bare, bare_log] = run("--listen 0.0.0.0:0");
    EXPECT_EQ(bare, 1);
    EXPECT_NE(bare_log.find("--token-file"), std::string::npos) << bare_log;
    auto [shared, shared_log] = run("--listen 127.0.0.1:0 --token-file " + token);
    EXPECT_EQ(shared, 1);
    EXPECT_NE(shared_log.find("chmod 600"), std::string::npos) << shared_log;
    EXPECT_EQ(shared_log.find("a-token-of"), std::string::npos) << "the token is logged";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orcev::server::test
