
/*
 * Fills an empty database with the demo company and checks it through SQL counts, on each backend.
 * A second database, filled from the same size and seed, must give the same digest. The first has
 * its whole schema before the rows, while the second gets its constraints after them, so the
 * digest must not depend on that order.
 */
#include <gtest/gtest.h>

#include "db/statement.h"
#include "db/test_database.h"
#include "server/demo.h"
#include "server/schema.h"

namespace orcev::server {
namespace {

class DemoTest : public testing::BackendTest {};

// A cheap fingerprint: five row counts and the alphabetically first client name, or nothing when
// there is none. Equal digests do not prove that every row is equal.
std::string Digest(db::Session& s) {
    std::string out;
    for (const char* q :
         {"SELECT COUNT(*) FROM CLIENTE", "SELECT COUNT(*) FROM ORCAEVENTO",
          "SELECT COUNT(*) FROM ITORCAMOBRA", "SELECT COUNT(*) FROM CONTAPAGARMOBRA",
          "SELECT COUNT(*) FROM ALOCAMOBRA"}) {
        out += std::to_string(db::QueryInteger(s, q)) + " ";
    }
    return out + db::QueryValue(s, "SELECT MIN(NMFANTCLIE) FROM CLIENTE").value_or("");
}

TEST_P(DemoTest, SameSeedSameCompanyWithEverySituation) {
    db::Session s(db_->url());
    CreateSchema(s);
    EXPECT_TRUE(SchemaExists(s));
    // More budgets than one insert batch holds, so that batches follow each other.
    DemoCounts c = FillDemo(s, {2300, 7});
    EXPECT_EQ(c.budgets, 2300);
    EXPECT_GT(c.payables, 0);
    EXPECT_GT(c.allocations, 0);

    EXPECT_EQ(db::QueryInteger(s, "SELECT COUNT(DISTINCT IDSITUORCEVE) FROM ORCAEVENTO"),
              7);  // 1 to 6 and C
    EXPECT_GE(db::QueryInteger(s, "SELECT COUNT(DISTINCT CDFILIAL) FROM ORCAEVENTO"), 3);
    // Counts the rows that break the rule, so zero is the pass: 11 characters for type F, 14 for
    // type J.
    EXPECT_EQ(
        db::QueryInteger(
            s,
            "SELECT COUNT(*) FROM CLIENTE WHERE (IDTPIJURCLIE = 'F' AND "
            "LENGTH(NRINSJURCLIE) <> 11) OR (IDTPIJURCLIE = 'J' AND LENGTH(NRINSJURCLIE) <> 14)"),
        0);
    EXPECT_GT(db::QueryInteger(s, "SELECT COUNT(*) FROM ITORCAMOBRA WHERE IDMOBRAEXTRA = 'N'"), 0);
    EXPECT_EQ(db::QueryInteger(s,
                               "SELECT COUNT(*) FROM ORCAEVENTO WHERE LENGTH(NRORCAEVENTO) <> "
                               "10 OR LENGTH(NRSEQORCAEVE) <> 2"),
              0);

    auto again = testing::TestDatabase::Create(GetParam(), nullptr);
    db::Session s2(again->url());
    // The program's way: keys, rows, then foreign keys and indexes.
    CreateTables(s2);
    FillDemo(s2, {2300, 7});
    CreateConstraints(s2);
    EXPECT_EQ(Digest(s), Digest(s2));
}

ORCEV_INSTANTIATE_BACKENDS(DemoTest);

}  // namespace
}  // namespace orcev::server
