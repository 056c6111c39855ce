
/*
 * Creates the desktop's database role and tries its rights from a second session that logs in as
 * that role. The rights test runs on each backend, but on SQLite it ends once the refusal and its
 * reason are checked. The name rule is tested apart and needs no database.
 */
#include <gtest/gtest.h>

#include <random>

#include "db/statement.h"
#include "db/test_database.h"
#include "server/schema.h"

namespace orcev::server {
namespace {

class RoleTest : public testing::BackendTest {};

// The desktop's role reads the four look-up tables and nothing else.
TEST_P(RoleTest, DesktopRoleReadsOnlyTheLookUpTables) {
    db::Session s(db_->url());
    CreateSchema(s);
    std::random_device rd;
    // PostgreSQL roles belong to the whole server, not to one database, so a random suffix keeps
    // runs from meeting each other's role.
    std::string role = "orcev_desk_t" + std::to_string(rd() % 1000000);
    DesktopRoleResult r = CreateDesktopRole(s, role, "");
    if (GetParam() == db::Backend::Sqlite) {
        EXPECT_FALSE(r.granted);
        EXPECT_EQ(r.reason, "SQLite has no roles");
        return;
    }
    ASSERT_TRUE(r.granted) << r.reason;
    EXPECT_TRUE(r.created);
    EXPECT_TRUE(CreateDesktopRole(s, role, "").granted) << "a second run updates the rights";
    {
        db::DbUrl as_desk = db_->url();
        as_desk.user = role;
        db::Session desk(as_desk);
        for (const char* table : {"FILIAL", "TURNO", "VENDEDOR", "CLIENTE"}) {
            EXPECT_EQ(db::QueryInteger(desk, std::string("SELECT COUNT(*) FROM ") + table), 0)
                << table;
        }
        for (const char* sql :
             {"SELECT COUNT(*) FROM ORCAEVENTO", "SELECT COUNT(*) FROM ITORCAMOBRA",
              "INSERT INTO FILIAL VALUES ('9999', 'x')"}) {
            EXPECT_THROW(desk.Exec(sql), db::EDbError) << sql;
        }
    }
    // DROP ROLE refuses a role that still holds rights; DROP OWNED BY takes them away first.
    s.Exec("DROP OWNED BY " + role);
    s.Exec("DROP ROLE " + role);
}

TEST(RoleName, OnlyPlainNamesPass) {
    EXPECT_TRUE(IsPlainRoleName("orcev_desk"));
    EXPECT_TRUE(IsPlainRoleName("_d2"));
    for (const char* bad : {"", "Desk", "2desk", "desk; DROP TABLE FILIAL", "desk\"x", "d-e"})
        EXPECT_FALSE(IsPlainRoleName(bad)) << bad;
}

ORCEV_INSTANTIATE_BACKENDS(RoleTest);

}  // namespace
}  // namespace orcev::server
