#include "data/changelog_p.h"

#include <gtest/gtest.h>

#include <map>

namespace orcev {
namespace {

// Record ids 0 and 1 are loaded rows (stored as themselves); the stored rows
// from 100 on are those the posts wrote.
TEST(ChangeLog, OneChangePerRowInTheOrderTheRowsWereFirstChanged) {
    const std::map<uint32_t, std::string> stored = {
        {0, "NRTURNO=1 CDARVPROD=01010001 QTPRODMOBRA=1.5"},
        {1, "NRTURNO=2 CDARVPROD=01010002 QTPRODMOBRA=3"},
        {100, "NRTURNO=1 CDARVPROD=01010001 QTPRODMOBRA=10"},
        {101, "NRTURNO=1 CDARVPROD=01010001 QTPRODMOBRA=11"},
        {102, "NRTURNO=3 CDARVPROD=02020001 QTPRODMOBRA=2"},
        {103, "NRTURNO=3 CDARVPROD=02020001 QTPRODMOBRA=4"},
        {104, "NRTURNO=2 CDARVPROD=09090009 QTPRODMOBRA=1"},
    };
    auto row = [&](uint32_t ref) { return stored.at(ref); };
    const uint32_t kNone = TChangeLog::kNone;
    TChangeLog log;
    log.Posted(0, 0, 100);
    log.Posted(0, 100, 101);    // still one update, from the loaded row
    log.Posted(7, kNone, 102);  // a new row ...
    log.Posted(7, 102, 103);    // ... edited later: one insert, latest values
    log.Posted(8, kNone, 104);  // a new row ...
    log.Deleted(8, 104);        // ... deleted: no change at all
    log.Deleted(1, 1);
    EXPECT_EQ(log.Count(), 3);
    EXPECT_EQ(
        log.Render(row),
        "Update NRTURNO=1 CDARVPROD=01010001 QTPRODMOBRA=1.5 -> NRTURNO=1 CDARVPROD=01010001 QTPRODMOBRA=11 | "
        "Insert NRTURNO=3 CDARVPROD=02020001 QTPRODMOBRA=4 | "
        "Delete NRTURNO=2 CDARVPROD=01010002 QTPRODMOBRA=3");
    // A deleted row that was updated first goes out with its loaded values.
    log.Deleted(0, 101);
    EXPECT_EQ(log.Render(row),
              "Delete NRTURNO=1 CDARVPROD=01010001 QTPRODMOBRA=1.5 | "
              "Insert NRTURNO=3 CDARVPROD=02020001 QTPRODMOBRA=4 | "
              "Delete NRTURNO=2 CDARVPROD=01010002 QTPRODMOBRA=3");
    ASSERT_NE(log.Find(7), nullptr);
    EXPECT_TRUE(log.Find(7)->Inserted());
    EXPECT_EQ(log.Find(8), nullptr);
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    EXPECT_EQ(log.Render(row), "");
}

}  // namespace
}  // namespace orcev
