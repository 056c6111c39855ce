// The load program's lock-query desktops against a scripted server: every
// call carries the row's keys as they came, and every answer is checked.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include "data/packet.h"
#include "rpc/scripted_server.h"
#include "server/load.h"

namespace orcev::server::test {
namespace {

std::shared_ptr<const TDataPacket> Packet(std::vector<TPacketField> fields,
                                          std::vector<std::vector<Variant>> rows) {
    auto p = std::make_shared<TDataPacket>(std::move(fields));
    for (const auto& r : rows) p->AppendRow(r);
    return p;
}

TEST(LoadLockQueries, SendTheRowsKeysAndCheckEveryAnswer) {
    orcev::test::ScriptedServer server;
    server.AnswerPacket("GetDadosOrcamento", Packet({{"NRORCAEVENTO", TFieldType::String, 10},
                                                     {"NRSEQORCAEVE", TFieldType::FixedChar, 2}},
                                                    {{"0000000007", "01"}}));
    // Keys that need escaping in JSON, and a non-ASCII letter.
    server.AnswerPacket("GetConteudoOrcamento",
                        Packet({{"CDFILIAL", TFieldType::String, 4},
                                {"NRORCAEVENTO", TFieldType::String, 10},
                                {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
                                {"CDPRODUTO", TFieldType::String, 10},
                                {"NRTURNO", TFieldType::String, 2}},
                               {{"0001", "0000000007", "01", "P\"1\\ç", "2"}}));
    std::atomic<int> n{0};
    server.AnswerWith("VerifCntGerada", [&n](const std::vector<Variant>&) -> Variant {
        switch (n++) {
            case 1:
                return Variant("GERADA");
            case 2:
                return Variant("TALVEZ");  // no answer the method gives
            case 3:
                return Variant::Error(-32000, "Falha ao acessar o banco de dados.");
            case 4:
                return Variant("O\"K");  // a text the fast path leaves to the decoder
            default:
                return Variant("OK");
        }
    });

    LoadOptions o;
    o.host = server.Host();
    o.port = server.Port();
    o.clients = 1;
    o.seconds = 0.3;
    o.script = LoadScript::LockQueries;
    LoadReport r = RunLoad(o);

    ASSERT_GT(r.methods["VerifCntGerada"].calls, 5u);
    EXPECT_EQ(r.methods["VerifCntGerada"].calls,
              static_cast<uint64_t>(n.load()));  // one answer read per call
    std::map<std::string, uint64_t> expected{{"VerifCntGerada: resposta inesperada", 2},
                                             {"-32000 Falha ao acessar o banco de dados.", 1}};
    EXPECT_EQ(r.errors, expected);
    std::set<std::string> seen;
    for (const auto& c : server.Calls())
        if (c.method == "VerifCntGerada")
            seen.insert(c.ToString());
    EXPECT_EQ(seen,
              (std::set<std::string>{"VerifCntGerada('0001','0000000007','01','P\"1\\ç','2')"}));
}

// A run against a branch with no budgets would time calls that all find
// nothing: it is refused before any desktop starts.
TEST(LoadRun, ABranchWithoutBudgetsIsAnError) {
    orcev::test::ScriptedServer server;
    server.AnswerPacket("GetDadosOrcamento", Packet({{"NRORCAEVENTO", TFieldType::String, 10},
                                                     {"NRSEQORCAEVE", TFieldType::FixedChar, 2}},
                                                    {}));
    LoadOptions o;
    o.host = server.Host();
    o.port = server.Port();
    o.branch = "9999";
    o.seconds = 0.1;
    try {
        RunLoad(o);
        FAIL() << "a branch without budgets was accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "branch 9999 has no budgets on the server");
    }
}

}  // namespace
}  // namespace orcev::server::test
