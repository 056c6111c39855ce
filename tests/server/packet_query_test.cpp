#include "server/packet_query.h"

#include <gtest/gtest.h>

#include "db/session.h"
#include "db/test_database.h"
#include "server_test_util.h"

namespace orcev::server {
namespace {

// The rows of a query on SQLite, which the server reads straight from the
// engine into the packet: every kind of column, SQL NULL in each, and a
// value that does not fit its field.
class PacketQueryOnSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        db_ = orcev::testing::TestDatabase::Create(db::Backend::Sqlite, &reason);
        ASSERT_TRUE(db_) << reason;
        session_ = std::make_unique<db::Session>(db_->url());
        session_->Exec(
            "CREATE TABLE T (K VARCHAR(4) NOT NULL PRIMARY KEY, NM VARCHAR(20), VR DOUBLE "
            "PRECISION, DT VARCHAR(19))");
        session_->Exec(
            "INSERT INTO T VALUES ('0001', 'Conceição', 2.5, '2026-12-18T14:30:05'),"
            " ('0002', NULL, NULL, NULL), ('0003', '', 0, '2026-01-01T00:00:00'),"
            " ('0004', 'Nome longo demais', 1, '2026-01-01T00:00:00')");
    }

    std::unique_ptr<orcev::testing::TestDatabase> db_;
    std::unique_ptr<db::Session> session_;
};

TEST_F(PacketQueryOnSqlite, ReadsEveryKindAndNullAndRefusesWhatDoesNotFit) {
    PacketQuery q(*session_, "SELECT NM, VR, DT FROM T WHERE K BETWEEN $1 AND $2 ORDER BY K",
                  {{{"NM", TFieldType::String, 10}, ColKind::Text},
                   {{"VR", TFieldType::Float, 0}, ColKind::Float},
                   {{"EXTRA", TFieldType::String, 1}, ColKind::Null},
                   {{"DT", TFieldType::DateTime, 0}, ColKind::Date}},
                  2);
    q.Param(0) = "0001";
    q.Param(1) = "0003";
    TDataPacket p = q.Run();
    EXPECT_EQ(test::Rows(p),
              "Conceição 2.5 ~ 2026-12-18T14:30:05 | ~ ~ ~ ~ |  0 ~ 2026-01-01T00:00:00");
    EXPECT_TRUE(p.Value(2, 0).Type() == TVarType::String);  // empty text is not Null

    // "Nome longo demais" has 17 characters for a field of 10.
    q.Param(1) = "0004";
    EXPECT_THROW(q.Run(), EPacketError);
    // The statement was reset on the way out: it runs again.
    q.Param(1) = "0002";
    EXPECT_EQ(q.Run().RowCount(), 2u);
}

}  // namespace
}  // namespace orcev::server
