#include "rpc/scripted_server.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "raw_socket.h"
#include "rpc/client.h"

namespace orcev::test {
namespace {

using namespace std::chrono_literals;

// What the scripted server answers, in the order a test scripts it.
TEST(ScriptedServerTest, AnswersAsScriptedOnAnyObject) {
    ScriptedServer server;
    server.AnswerText("VerifCntGerada", "OK");
    server.AnswerOnce("VerifCntGerada", Variant("GERADA"));
    server.AnswerOnce("VerifCntGerada", Variant::Error(-32002, "Bloqueado"));
    server.AnswerWith("MObraAlocada", [](const std::vector<Variant>& args) {
        return Variant("alocada em " + args.at(0).AsString());
    });
    server.AnswerAfter("GetPesqTurno", 50ms, Variant());
    rpc::RpcConnection c;
    c.SetPort(server.Port());
    EXPECT_EQ(c.Call("A", "VerifCntGerada", {Variant("1")}), Variant("GERADA"));
    EXPECT_EQ(c.Call("B", "VerifCntGerada", {}).DebugString(), "!-32002 Bloqueado!");
    EXPECT_EQ(c.Call("C", "VerifCntGerada", {}), Variant("OK"));
    EXPECT_EQ(c.Call("A", "MObraAlocada", {Variant("OS 12")}), Variant("alocada em OS 12"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.Call("A", "GetPesqTurno", {}).IsNull());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    EXPECT_EQ(c.Call("A", "Unscripted", {Variant(1)}).ErrorCode(), rpc::code::kMethodNotFound);
    EXPECT_EQ(server.CallLog(),
              "VerifCntGerada('1') | VerifCntGerada() | VerifCntGerada() | "
              "MObraAlocada('OS 12') | GetPesqTurno() | Unscripted(1)");
    EXPECT_EQ(server.Calls()[1].object, "B");
    server.ClearCalls();
    EXPECT_EQ(server.CallCount(), 0u);
}

TEST(ScriptedServerTest, HealthFollowsTheScript) {
    ScriptedServer server;
    for (bool healthy : {true, false}) {
        server.SetHealthy(healthy);
        rpc::testing::RawSocket s(server.Port());
        ASSERT_TRUE(s.Send(rpc::testing::Get("/health")));
        EXPECT_EQ(rpc::testing::StatusOf(s.ReadResponse()), healthy ? 200 : 503);
    }
}

}  // namespace
}  // namespace orcev::test
