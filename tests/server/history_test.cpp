// The history of the labour rows: a line for each change the server
// applied, written with it, read back newest first, with who made it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "db/pool.h"
#include "rpc/client.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "rpc/token.h"
#include "server/objects.h"
#include "server_test_util.h"

namespace orcev::server::test {
namespace {

using TOp = TDeltaPacket::TOp;

// Drives the labour object directly, with no listener between, so the author on each history line
// is the one the test passes in.
class HistoryTest : public CompanyTest {
protected:
    // Puts all the changes into one delta and sends it in one SetMaoObra call, so changes listed
    // together share one log and one author. The list is taken by value because its items are
    // moved out.
    void Apply(std::vector<TDeltaPacket::TChange> changes, const Author& who) {
        TDeltaPacket d(MaoObra::LabourFields());
        for (auto& c : changes) d.Add(std::move(c));
        mo_->SetMaoObra(d, who);
    }
};

TEST_P(HistoryTest, EachAppliedChangeHasItsLineNewestFirst) {
    Author maria{"maria", true}, joao{"joao", false};
    std::time_t start = std::time(nullptr);
    Apply({{TOp::Insert, {}, NewRow("3", "7000001", 2)}}, maria);
    auto row = LabourRow(*mo_, "3", "7000001");
    auto changed = With(row, {{"QTPRODMOBRA", 5.5}});
    Apply({{TOp::Update, row, changed}}, joao);
    // Shift and product are part of what names a row, so this update renames it while the quantity
    // stays 5.5. Its history line must show both the old pair (3, 7000001) and the new one (2,
    // 7000002), where the quantity-only update before it leaves the old pair null.
    auto moved =
        With(changed, {{"NRTURNO", "2"}, {"CDPRODUTO", "7000002"}, {"CDARVPROD", "01010002"}});
    Apply({{TOp::Update, changed, moved}, {TOp::Delete, LabourRow(*mo_, "1", "7000003"), {}}},
          maria);
    Apply({{TOp::Delete, moved, {}}}, Author{});
    // Another budget's change is not in this one's history.
    Apply({{TOp::Insert, {}, NewRow("1", "7000001", 1, "0000001003")}}, maria);

    // The raw table is compared oldest first and holds both budgets. An insert has no quantity
    // before, a delete none after, and the empty author gives an empty login marked N.
    EXPECT_EQ(HistoryTable(*session_),
              "I 0001 0000001001 01 3 7000001 ~ ~ ~ 2 maria S"
              " | A 0001 0000001001 01 3 7000001 ~ ~ 2 5.5 joao N"
              " | A 0001 0000001001 01 2 7000002 3 7000001 5.5 5.5 maria S"
              " | E 0001 0000001001 01 1 7000003 ~ ~ 2 ~ maria S"
              " | E 0001 0000001001 01 2 7000002 ~ ~ 5.5 ~ \"\" N"
              " | I 0001 0000001003 01 1 7000001 ~ ~ ~ 1 maria S");

    TDataPacket h = mo_->GetHistMaoObra("0001", "0000001001", "01");
    EXPECT_EQ(FieldList(h.Fields()), FieldList(MaoObra::HistFields()));
    // The same five lines in reverse: within the two-change log the delete, applied second, comes
    // before the update. The sixth line belongs to budget 0000001003 and is filtered out.
    EXPECT_EQ(Rows(h, {"IDOPERACAO", "NMUSUARIO", "IDUSUVERIF", "NRTURNO", "CDARVPROD",
                       "NRTURNOANT", "CDARVPRODANT", "QTANTERIOR", "QTNOVA"}),
              "E  N 2 01010002 ~ ~ 5.5 ~ | E maria S 1 01020001 ~ ~ 2 ~"
              " | A maria S 2 01010002 3 01010001 5.5 5.5 | A joao N 3 01010001 ~ ~ 2 5.5"
              " | I maria S 3 01010001 ~ ~ ~ 2");
    EXPECT_EQ(Rows(h, {"NMPRODUTO"}).find("Maître"), 0u);
    // The server's time, to the second.
    double first = h.Value(h.RowCount() - 1, h.FieldIndex("DTHISTMOBRA")).AsFloat();
    // Converts Unix seconds to days counted from 30 December 1899, where 1 January 1970 is day
    // 25569; 43200 seconds would give 25569.5. The tolerance below is a whole day, so a time
    // zone's offset from UTC does not matter.
    double unix_days = static_cast<double>(start) / 86400.0 + 25569.0;
    EXPECT_NEAR(first, unix_days, 1.0) << "not today";
    EXPECT_EQ(mo_->GetHistMaoObra("0002", "0000001001", "01").RowCount(), 0u);
}

// A log is applied whole or not at all, and so is its history.
TEST_P(HistoryTest, ALogRefusedAtItsLastChangeLeavesNoLine) {
    auto free_row = LabourRow(*mo_, "1", "7000003");
    TDeltaPacket d(MaoObra::LabourFields());
    d.Add({TOp::Insert, {}, NewRow("3", "7000001", 2)});
    d.Add({TOp::Update, free_row, With(free_row, {{"QTPRODMOBRA", 9.0}})});
    // The refusal has to come last: the two changes before it are acceptable, so a history written
    // outside the log's transaction would leave their lines behind.
    d.Add({TOp::Delete, LabourRow(*mo_, "2", "7000001"), {}});  // payables
    EXPECT_EQ(ErrorOf([&] { mo_->SetMaoObra(d, {"maria", true}); }).first, -32002);
    EXPECT_EQ(HistoryLines(*session_), 0);
}

ORCEV_INSTANTIATE_BACKENDS(HistoryTest);

// Through the listener: the login recorded is the token's when the call
// carried one of a named user, and else what the desk said, not verified.
class HistoryLoginTest : public CompanyTest {
protected:
    // A skip in the base SetUp returns only from that function, so it is checked again here before
    // the database is used.
    void SetUp() override {
        CompanyTest::SetUp();
        if (IsSkipped())
            return;
        pool_ = std::make_unique<db::Pool>(db_->url(), 1);
        object_ = std::make_unique<ManutencaoObraObject>(*pool_, 1);
        object_->Register(registry_);
    }
    // Users go before what they use: the servers that dispatch to the object, then the object that
    // holds the pool, then the pool, and last the base's database.
    void TearDown() override {
        servers_.clear();
        object_.reset();
        pool_.reset();
        CompanyTest::TearDown();
    }
    // Port 0 lets the system choose a free port, which is known only after Listen. All servers
    // share one registry and object, and stay up until TearDown, so they differ only in their
    // options.
    uint16_t Serve(rpc::ServerOptions options) {
        servers_.push_back(std::make_unique<rpc::HttpServer>(registry_, std::move(options)));
        servers_.back()->Listen("127.0.0.1", 0);
        servers_.back()->Start();
        return servers_.back()->Port();
    }
    // Inserts the row through a connection with this token and login;
    // answers the call's error code (0: applied).
    int Insert(uint16_t port, const std::string& token, const std::string& login,
               const std::string& turno, const std::string& produto) {
        rpc::RpcConnection c;
        c.SetHost("127.0.0.1");
        c.SetPort(port);
        c.SetToken(token);
        c.SetLogin(login);
        c.Open();
        Variant r = c.Call(kManutencaoObraObject, "SetMaoObra",
                           {LabourDelta({{TOp::Insert, {}, NewRow(turno, produto, 1)}})});
        return r.IsError() ? r.ErrorCode() : 0;
    }

    rpc::ObjectRegistry registry_;
    std::unique_ptr<db::Pool> pool_;
    std::unique_ptr<ManutencaoObraObject> object_;
    std::vector<std::unique_ptr<rpc::HttpServer>> servers_;
};

TEST_P(HistoryLoginTest, TheTokensLoginIsVerifiedWhatTheDeskSaysIsNot) {
    const std::string maria = "token-of-maria-0123456789", ana = "token-of-ana-0123456789";
    rpc::ServerOptions users;
    users.users = {{"maria", maria}, {"ana", ana}};
    uint16_t named = Serve(users);
    rpc::ServerOptions shared;
    shared.token = "the-shared-token-0123456789";
    uint16_t one_token = Serve(shared);
    uint16_t open = Serve({});

    // Each case has its own shift and product, since all the inserts go into the same budget and a
    // repeated row would be refused for that reason instead.
    struct Case {
        uint16_t port;
        std::string token, said;
        const char* turno;
        const char* produto;
        bool applied;
    } cases[] = {
        {named, maria, "", "3", "7000001", true},
        {named, ana, "maria", "3", "7000003", true},  // the token, not the header, names her
        {named, "", "maria", "1", "7000004", false},  // no token: refused
        {one_token, shared.token, "pedro", "1", "7000002", true},
        {open, "", "joao", "2", "7000002", true},
        {open, "", "", "2", "7000003", true},
    };
    for (const Case& c : cases) {
        int got = 0;
        try {
            got = Insert(c.port, c.token, c.said, c.turno, c.produto);
        } catch (const std::exception&) {
            // A refusal may arrive as an exception rather than an error answer; any nonzero value
            // counts as not applied.
            got = 1;
        }
        EXPECT_EQ(got == 0, c.applied) << c.turno << "/" << c.produto << ": " << got;
    }
    // Six cases leave five lines, newest first, as the call without a token wrote none. The shared
    // token admits pedro but names nobody, so his login is marked N like those on the open server.
    EXPECT_EQ(Rows(mo_->GetHistMaoObra("0001", "0000001001", "01"),
                   {"NRTURNO", "CDPRODUTO", "NMUSUARIO", "IDUSUVERIF"}),
              "2 7000003  N | 2 7000002 joao N | 1 7000002 pedro N | 3 7000003 ana S"
              " | 3 7000001 maria S");
}

ORCEV_INSTANTIATE_BACKENDS(HistoryLoginTest);

}  // namespace
}  // namespace orcev::server::test
