#include "rpc/client.h"

#include <gtest/gtest.h>

#include "data/packet.h"
#include "rpc/errors.h"
#include "rpc/scripted_server.h"
#include "rtl/datetime.h"

namespace orcev::rpc {
namespace {

using test::ScriptedServer;

constexpr const char* kObject = "ZQT10300.rdmManutencaoObra";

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
    EXPECT_EQ(c.Call(kObject, "MObraAlocada", {Variant("0001"), Variant(EncodeDate(2026, 12, 18)),
                                                Variant(), Variant(2.5)}),
              Variant(""));
    EXPECT_EQ(server.CallLog(),
              "VerifCntGerada('0001','0000012345','01','0000001234','1') | "
              "MObraAlocada('0001',#2026-12-18T00:00:00#,Null,2.5)");
    EXPECT_EQ(server.Calls()[0].object, kObject);
}

}  // namespace
}  // namespace orcev::rpc
