/*
 * Posts change logs of labour rows through SetMaoObra and checks what reaches the database. A test
 * builds a log from rows read back or made up, posts it through Expect, and Expect compares the
 * labour table and the history before and after. A log is applied whole or not at all, and the
 * error code tells the kind of refusal: -32001 for a row changed or gone since it was read, -32002
 * for a row that may not be touched, -32003 for values that are not accepted, -32602 for a log of
 * the wrong shape.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server_test_util.h"

namespace orcev::server::test {
namespace {

using TOp = TDeltaPacket::TOp;

class SaveTest : public CompanyTest {
protected:
    // A test may pass its own field list to post a log whose shape differs from the labour fields.
    // The rows must then follow that list, value by value.
    TDeltaPacket Log(std::vector<TDeltaPacket::TChange> changes,
                     std::vector<TPacketField> fields = MaoObra::LabourFields()) {
        TDeltaPacket d(std::move(fields));
        for (auto& c : changes) d.Add(std::move(c));
        return d;
    }
    // Runs the log; expects `code` (0: applied). A refused log must leave
    // every labour row as it was.
    // An applied log writes one history line per change, a refused one none.
    void Expect(const TDeltaPacket& log, int code, const char* message_part = "") {
        // Both states are taken before the post, so earlier posts of the same test do not count.
        std::string before = LabourTable(*session_);
        long long lines = HistoryLines(*session_);
        // ErrorOf catches EServerError only; an exception of another type leaves Expect and fails
        // the test.
        auto [got, message] = ErrorOf([&] { mo_->SetMaoObra(log); });
        EXPECT_EQ(got, code) << message;
        // The default message_part is empty, which is found in every message, so without one only
        // the code is checked.
        EXPECT_NE(message.find(message_part), std::string::npos) << message;
        if (code != 0) {
            EXPECT_EQ(LabourTable(*session_), before) << "a refused log wrote something";
            EXPECT_EQ(HistoryLines(*session_), lines) << "a refused log left history";
        } else {
            EXPECT_EQ(HistoryLines(*session_),
                      lines + static_cast<long long>(log.Changes().size()));
        }
    }
};

TEST_P(SaveTest, InsertUpdateAndDeleteOfAnExtraRow) {
    Expect(Log({{TOp::Insert, {}, NewRow("3", "7000001", 2)}}), 0);
    // The row is read back and not reused from NewRow, which leaves CDARVPROD and other fields
    // Null. An update must send the stored values as its originals.
    auto row = LabourRow(*mo_, "3", "7000001");
    EXPECT_EQ(Rows(mo_->GetVdMaoObra("0001", "01010001", "0000001001", "01"), {"NRTURNO"}),
              "1 | 2 | 3");

    // Only the new row at shift 3 may change to 5.5; the row at shift 2 with the same labour code
    // keeps its 4.
    auto changed = With(row, {{"QTPRODMOBRA", 5.5}});
    Expect(Log({{TOp::Update, row, changed}}), 0);
    EXPECT_EQ(
        Rows(mo_->GetConteudoOrcamento("0001", "0000001001", "01"),
             {"NRTURNO", "CDPRODUTO", "QTPRODMOBRA"}),
        "1 7000001 10 | 3 7000002 1 | 1 7000003 2 | 2 7000001 4 | 2 7000004 3 | 3 7000001 5.5");

    // The row as the desktop holds it after merging its post: the new values
    // are the originals of the next change. Moving it to another shift.
    auto moved =
        With(changed, {{"NRTURNO", "2"}, {"CDPRODUTO", "7000002"}, {"CDARVPROD", "01010002"}});
    // The originals are the values just posted, with no read in between. Labour code and CDARVPROD
    // change together, since a pair that does not match is refused.
    Expect(Log({{TOp::Update, changed, moved}}), 0);
    Expect(Log({{TOp::Delete, moved, {}}}), 0);
    // The row left under 01010002 is the stored one, shift 3 with 7000002; the moved row is gone
    // again.
    EXPECT_EQ(mo_->GetVdMaoObra("0001", "01010002", "0000001001", "01").RowCount(), 1u);
    EXPECT_EQ(Rows(mo_->GetConteudoOrcamento("0001", "0000001001", "01"), {"NRTURNO", "CDPRODUTO"}),
              "1 7000001 | 3 7000002 | 1 7000003 | 2 7000001 | 2 7000004");
}

// An allocation holds its own row: another shift's row of the same labour
// may still be posted and deleted, although the lock query, which knows no
// shift, reports the labour as allocated.
TEST_P(SaveTest, AnAllocationHoldsItsOwnRowOnly) {
    Expect(Log({{TOp::Insert, {}, NewRow("1", "7000004", 2)}}), 0);
    EXPECT_NE(mo_->MObraAlocada("0001", "0000001001", "01", "7000004"), "");
    // The allocation of the row itself, which the delete command asks.
    EXPECT_EQ(mo_->VerifAlocMObra("0001", "0000001001", "01", "7000004", "1"), "");
    // The allocation in the company's data is on shift 2, so the same question gives no name for
    // shift 1 and this one for shift 2.
    EXPECT_EQ(mo_->VerifAlocMObra("0001", "0000001001", "01", "7000004", "2"), "Paulo Mendes");
    Expect(Log({{TOp::Delete, LabourRow(*mo_, "1", "7000004"), {}}}), 0);
    Expect(Log({{TOp::Delete, LabourRow(*mo_, "2", "7000004"), {}}}), -32002, "Paulo Mendes");
}

// Databases that came from the original application hold their texts in
// Windows-1252: a professional's name there reaches the lock query's answer
// and the refusal of a change as UTF-8, never as bytes no answer can carry.
TEST_P(SaveTest, NamesInWindows1252ReachTheAnswersAsUtf8) {
    // SQLite's CAST of a blob to TEXT keeps the bytes as they are, so the column really holds text
    // that is not UTF-8.
    if (GetParam() != db::Backend::Sqlite)
        GTEST_SKIP() << "a PostgreSQL database converts from its own encoding";
    // "João Conceição" in Windows-1252.
    session_->Exec(
        "UPDATE ALOCAMOBRA SET NMPROFISSIONAL = CAST(X'4A6FE36F20436F6E636569E7E36F' "
        "AS TEXT) WHERE CDPRODUTO = '7000004'");
    EXPECT_EQ(mo_->MObraAlocada("0001", "0000001001", "01", "7000004"),
              "Mão de obra alocada a João Conceição (turno 2)");
    Expect(Log({{TOp::Delete, LabourRow(*mo_, "2", "7000004"), {}}}), -32002,
           "está alocada a João Conceição.");
}

// Runs one refused log after another on the same database. This works because a refusal leaves it
// unchanged, so each case starts from the same rows.
TEST_P(SaveTest, RefusedChangesWriteNothing) {
    // The stored rows each stand for one rule: paid has payables, allocated has a professional,
    // original is not an extra row. The cases on free_row bring their own fault, in the originals
    // or in the new values.
    auto free_row = LabourRow(*mo_, "1", "7000003");
    auto paid = LabourRow(*mo_, "2", "7000001");
    auto allocated = LabourRow(*mo_, "2", "7000004");
    auto original = LabourRow(*mo_, "1", "7000001");
    // This insert is valid by itself. Next to a bad change it shows that the whole log is undone,
    // and posted twice in one log it collides with its own first copy.
    auto good_insert = TDeltaPacket::TChange{TOp::Insert, {}, NewRow("3", "7000003", 1)};
    struct Case {
        const char* name;
        std::vector<TDeltaPacket::TChange> changes;
        int code;
        const char* message;
    };
    // A stale case alters the originals: free_row is stored with quantity 2, but the update claims
    // it was 7. A case that breaks a value rule keeps the rest valid, so that no other check
    // answers first; the move onto shift 2 and 7000001 also sets the CDARVPROD that belongs to
    // that code.
    const Case cases[] = {
        {"stale update",
         {{TOp::Update, With(free_row, {{"QTPRODMOBRA", 7.0}}),
           With(free_row, {{"QTPRODMOBRA", 9.0}})}},
         -32001,
         "alterado por outro usuário"},
        {"stale delete",
         {{TOp::Delete, With(free_row, {{"VRCOBRMOBRA", 1.0}}), {}}},
         -32001,
         "alterado"},
        {"row gone",
         {{TOp::Delete, With(free_row, {{"NRTURNO", "3"}}), {}}},
         -32001,
         "excluída por outro usuário"},
        {"update of a row with payables",
         {{TOp::Update, paid, With(paid, {{"QTPRODMOBRA", 1.0}})}},
         -32002,
         "conta a pagar"},
        {"delete of a row with payables", {{TOp::Delete, paid, {}}}, -32002, "conta a pagar"},
        {"update of allocated labour",
         {{TOp::Update, allocated, With(allocated, {{"QTPRODMOBRA", 1.0}})}},
         -32002,
         "Paulo Mendes"},
        {"delete of allocated labour", {{TOp::Delete, allocated, {}}}, -32002, "alocada"},
        {"update of an original row",
         {{TOp::Update, original, With(original, {{"QTPRODMOBRA", 1.0}})}},
         -32002,
         "original"},
        {"delete of an original row", {{TOp::Delete, original, {}}}, -32002, "original"},
        {"insert of an original row",
         {{TOp::Insert, {}, With(NewRow("3", "7000003", 1), {{"IDMOBRAEXTRA", "N"}})}},
         -32002,
         "original"},
        {"turning an extra row into an original",
         {{TOp::Update, free_row, With(free_row, {{"IDMOBRAEXTRA", "N"}})}},
         -32002,
         "original"},
        {"duplicate shift and labour code",
         {{TOp::Insert, {}, NewRow("1", "7000003", 1)}},
         -32003,
         "já cadastrada"},
        {"duplicate within one log", {good_insert, good_insert}, -32003, "já cadastrada"},
        {"moving onto a stored pair",
         {{TOp::Update, free_row,
           With(free_row,
                {{"NRTURNO", "2"}, {"CDPRODUTO", "7000001"}, {"CDARVPROD", "01010001"}})}},
         -32003,
         "já cadastrada"},
        {"one bad change after a good one",
         {good_insert, {TOp::Delete, paid, {}}},
         -32002,
         "conta a pagar"},
        {"good change after a bad one",
         {{TOp::Insert, {}, NewRow("1", "7000001", 1)}, good_insert},
         -32003,
         ""},
        {"quantity zero", {{TOp::Insert, {}, NewRow("3", "7000003", 0)}}, -32003, "maior que 0"},
        {"no quantity",
         {{TOp::Insert, {}, With(NewRow("3", "7000003", 1), {{"QTPRODMOBRA", Variant()}})}},
         -32003,
         "informada"},
        {"unknown shift",
         {{TOp::Insert, {}, NewRow("9", "7000003", 1)}},
         -32003,
         "Turno não cadastrado"},
        {"unknown product",
         {{TOp::Insert, {}, NewRow("1", "7999999", 1)}},
         -32003,
         "não cadastrada"},
        {"labour not priced for the shift",
         {{TOp::Insert, {}, NewRow("3", "7000004", 1)}},
         -32003,
         "base de preço"},
        {"labour code of another product",
         {{TOp::Insert, {}, With(NewRow("3", "7000003", 1), {{"CDARVPROD", "01010001"}})}},
         -32003,
         "não corresponde"},
        {"unknown budget",
         {{TOp::Insert, {}, NewRow("3", "7000003", 1, "0000009999")}},
         -32003,
         "não cadastrado"},
        {"moving to another budget",
         {{TOp::Update, free_row, With(free_row, {{"NRORCAEVENTO", "0000001003"}})}},
         -32003,
         "outro orçamento"},
        {"no shift",
         {{TOp::Insert, {}, With(NewRow("3", "7000003", 1), {{"NRTURNO", ""}})}},
         -32003,
         "Turno"},
    };
    for (const auto& c : cases) {
        // The trace adds the case's name to failures reported inside Expect.
        SCOPED_TRACE(c.name);
        Expect(Log(c.changes), c.code, c.message);
    }
}

// A field that is unknown, left out or of the wrong type is refused with a message that names it,
// while the order of the fields is free.
TEST_P(SaveTest, LogsThatDoNotFitTheLabourRowsAreRefused) {
    auto fields = MaoObra::LabourFields();
    auto with_field = fields;
    with_field.push_back({"VRDESCONTO", TFieldType::Float, 0});
    auto row = NewRow("3", "7000003", 1);
    auto longer = row;
    longer.push_back(Variant(1.0));
    Expect(Log({{TOp::Insert, {}, longer}}, with_field), -32602, "VRDESCONTO");

    auto without = fields;
    // Index 5 is the place of QTPRODMOBRA in LabourFields. The value is taken out of the row at
    // the same index below, so that fields and values still line up.
    without.erase(without.begin() + 5);  // QTPRODMOBRA
    auto shorter = row;
    shorter.erase(shorter.begin() + 5);
    Expect(Log({{TOp::Insert, {}, shorter}}, without), -32602, "QTPRODMOBRA");

    auto retyped = fields;
    retyped[5].Type = TFieldType::String;  // QTPRODMOBRA as text
    auto as_text = With(row, {{"QTPRODMOBRA", "1"}});
    Expect(Log({{TOp::Insert, {}, as_text}}, retyped), -32602, "QTPRODMOBRA");

    // Only the fields the desktop sends, in another order, are enough.
    std::vector<TPacketField> few = {fields[4], fields[3], fields[0], fields[1],
                                     fields[2], fields[5], fields[13]};
    // The values follow the order of few: labour code, shift, branch, budget, sequence, quantity,
    // extra mark. The server must therefore match them by field name and not by position.
    Expect(Log({{TOp::Insert, {}, {"7000003", "3", "0001", "0000001001", "01", 1.0, "S"}}}, few),
           0);
    // The log carried no CDGRTOTAPROD, yet the new row at shift 3 shows MOB like the others: the
    // server filled it in.
    EXPECT_EQ(Rows(mo_->GetConteudoOrcamento("0001", "0000001001", "01"),
                   {"NRTURNO", "CDPRODUTO", "CDGRTOTAPROD"}),
              "1 7000001 MOB | 3 7000002 MOB | 1 7000003 MOB | 2 7000001 MOB | 2 7000004 MOB | 3 "
              "7000003 MOB");
}

// Two desktops post to the same budget at the same moment, each through
// its own session: every distinct row lands once, and of two posts of the
// same shift and labour code exactly one wins.
TEST_P(SaveTest, ConcurrentPostsToOneBudgetStayConsistent) {
    // These five pairs differ from each other and from the stored rows, so each has to be applied
    // whichever thread comes first.
    const std::vector<std::pair<const char*, const char*>> mine[2] = {
        {{"3", "7000001"}, {"1", "7000002"}, {"3", "7000003"}},
        {{"2", "7000002"}, {"1", "7000004"}}};
    // Both threads count here, hence the atomics.
    std::atomic<int> applied{0}, duplicates{0}, other{0};
    auto post = [&](int who) {
        // Each thread opens its own session; session_ and mo_ are used again only after both have
        // been joined.
        db::Session s(db_->url());
        MaoObra mo(s);
        auto run = [&](const std::vector<Variant>& r) {
            TDeltaPacket d(MaoObra::LabourFields());
            d.Add({TOp::Insert, {}, r});
            auto [code, message] = ErrorOf([&] { mo.SetMaoObra(d); });
            (code == 0 ? applied : code == -32003 ? duplicates : other)++;
            if (code != 0 && code != -32003)
                ADD_FAILURE() << code << " " << message;
        };
        for (const auto& [turno, produto] : mine[who]) {
            run(NewRow(turno, produto, 1));
            // The contested row is posted after each own row, three times by the first thread and
            // twice by the second, with quantity 2 or 3 to tell them apart.
            run(NewRow("2", "7000003", 2 + who));  // both want this one
        }
    };
    std::thread a(post, 0), b(post, 1);
    a.join();
    b.join();
    EXPECT_EQ(other.load(), 0);
    // There are ten posts: five own rows and five tries for the contested one. The own rows and
    // one try succeed, which makes 6, and the other 4 are duplicates.
    EXPECT_EQ(applied.load(), 6);
    EXPECT_EQ(duplicates.load(), 4);
    // Five rows were there before, so 11 remain.
    EXPECT_EQ(mo_->GetConteudoOrcamento("0001", "0000001001", "01").RowCount(), 5u + 6u);
    EXPECT_EQ(HistoryLines(*session_), 6);
}

ORCEV_INSTANTIATE_BACKENDS(SaveTest);

}  // namespace
}  // namespace orcev::server::test
