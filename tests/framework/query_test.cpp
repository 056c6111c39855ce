/*
 * Follows a query from its text to its rows: parameter marks are parsed, a text is picked by
 * dialect, values are bound, and the result is read through typed fields. The first tests need no
 * database, while the fixture's tests run on a filled one. They share two pieces of global state,
 * the host context that holds the database URL and the connection in dtmDBGeral. After the context
 * changes, the connection must be dropped so that the next Open uses the new URL.
 */
#include "framework/adoibquery.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <thread>

#include "data/field.h"
#include "db/company.h"
#include "db/session.h"
#include "db/test_database.h"
#include "framework/context.h"
#include "framework/dbgeral.h"
#include "server/schema.h"
#include "support/forms/scripted_driver.h"
#include "support/locale/hostile_locale.h"

namespace orcev {
namespace {

using testing::BackendTest;

// Each mark gets its own number, even when a name repeats: x, y, x become $1, $2, $3 and the name
// list keeps all three in order. A doubled colon is a cast, and a colon followed by a space is
// left as it stands.
TEST(ParseSqlParams, MarksOutsideQuotesAndCommentsOnly) {
    struct Case {
        const char* text;
        const char* want;
        std::vector<std::string> names;
    } cases[] = {
        {"WHERE CDFILIAL = :P_CDFILIAL", "WHERE CDFILIAL = $1", {"P_CDFILIAL"}},
        {"A = :x AND B = :y OR C = :x", "A = $1 AND B = $2 OR C = $3", {"x", "y", "x"}},
        {"A = ':not' AND B = :b", "A = ':not' AND B = $1", {"b"}},
        {"A = 'it''s :no' AND B=:b1", "A = 'it''s :no' AND B=$1", {"b1"}},
        {"\"we:ird\" = :v", "\"we:ird\" = $1", {"v"}},
        {"X::text = :v -- :comment\n AND Y = :w",
         "X::text = $1 -- :comment\n AND Y = $2",
         {"v", "w"}},
        {"/* :c */ Z = :z", "/* :c */ Z = $1", {"z"}},
        {"T = '12:30' AND : x", "T = '12:30' AND : x", {}},
    };
    for (const Case& c : cases) {
        TParsedSql p = ParseSqlParams(c.text);
        EXPECT_EQ(p.Text, c.want) << c.text;
        EXPECT_EQ(p.Names, c.names) << c.text;
    }
}

TEST(TADOIBQuery, DialectRule) {
    TADOIBQuery q;
    q.SQL = {"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL", " ORDER BY CDFILIAL", "  "};
    q.SQLOracle = {"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL_ORA"};
    q.SQLMSSQL = {"  ", ""};  // blank: the generic text stands in
    // Lines are joined with a newline between them and none at the end, and the blank last line is
    // kept.
    const std::string generic = "SELECT CDFILIAL, NMFILIAL\n  FROM FILIAL\n ORDER BY CDFILIAL\n  ";
    EXPECT_EQ(q.TextFor(TDbDialect::Generic), generic);
    EXPECT_EQ(q.TextFor(TDbDialect::Oracle), "SELECT CDFILIAL, NMFILIAL\n  FROM FILIAL_ORA");
    EXPECT_EQ(q.TextFor(TDbDialect::MSSQL), generic);
    // No text is given for InterBase here, so it falls back to the generic one just as a blank
    // text does.
    EXPECT_EQ(q.TextFor(TDbDialect::InterBase), generic);
    // This system's databases (SQLite, PostgreSQL) are generic ones.
    EXPECT_EQ(dtmDBGeral->Dialect(), TDbDialect::Generic);
}

TEST(TADOIBQuery, ParamsFollowTheTextAndKeepTheirValues) {
    TADOIBQuery q;
    q.Name = "qryVdFilial";
    q.SQL = {"SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL OR CDFILIAL = :p_cdfilial"};
    ASSERT_EQ(q.Params().size(), 1u);  // one parameter, letter case not counted
    q.ParamByName("P_CDFILIAL")->SetAsString("0001");
    // The text grows after a value was set. The parameter list must pick up P_NOME as null and
    // still hold 0001 for the first parameter.
    q.SQL.push_back(" AND NMFILIAL = :P_NOME");
    ASSERT_EQ(q.Params().size(), 2u);
    EXPECT_EQ(q.ParamByName("p_cdfilial")->AsString(), "0001");
    EXPECT_TRUE(q.ParamByName("P_NOME")->IsNull());
    try {
        q.ParamByName("P_OUTRO");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("P_OUTRO"), std::string::npos);
    }
}

TEST(TdtmDBGeral, UnconfiguredOrMissingDatabaseIsAClearError) {
    SetHostContext({});
    // Drops a connection left by an earlier test, since an open one could let the query run
    // without any URL.
    dtmDBGeral->Disconnect();
    TADOIBQuery q;
    q.SQL = {"SELECT 1 AS UM"};
    EXPECT_THROW(q.Open(), EDatabaseError);
    THostContext c;
    c.DatabaseUrl = "sqlite:/nonexistent/folder/orcev.db";
    SetHostContext(c);
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("não existe"), std::string::npos) << e.what();
    }
    // The context is global, so it is emptied again for the tests that follow.
    SetHostContext({});
}

class QueryOnDatabase : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // With no database there is nothing to fill, and the context stays as it was.
        if (!db_)
            return;
        {
            // The inner block ends this writing session before the queries open their own
            // connection.
            db::Session s(db_->url());
            server::CreateSchema(s);
            testing::FillCompany(s);
        }
        THostContext c;
        c.DatabaseUrl = db_->UrlText();
        SetHostContext(c);
        // Comes after the new context is set, so the next Open connects to this test's database.
        dtmDBGeral->Disconnect();
    }
    void TearDown() override {
        dtmDBGeral->Disconnect();
        SetHostContext({});
    }

    // The branch look-up of the maintenance window, with its field list.
    static void MakeVdFilial(TADOIBQuery& q) {
        q.Name = "qryVdFilial";
        q.SQL = {"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL", "WHERE CDFILIAL = :P_CDFILIAL",
                 "  "};
        q.AddField<TStringField>("CDFILIAL", 4);
        q.AddField<TStringField>("NMFILIAL", 50);
    }
};

TEST_P(QueryOnDatabase, BoundParameterFindsTheRow) {
    TADOIBQuery q;
    MakeVdFilial(q);
    q.ParamByName("P_CDFILIAL")->SetAsString("0001");
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("CDFILIAL")->AsString(), "0001");
    EXPECT_EQ(q.FieldByName("NMFILIAL")->AsString(), "Matriz São Paulo");

    q.Close();
    q.ParamByName("P_CDFILIAL")->SetAsString("9999");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());

    // A value that would change the statement if it were spliced in is only
    // a value: no branch has that code.
    q.Close();
    // Spliced in, the quotes would close early and give CDFILIAL = '0001' OR '1'='1', which is
    // true for every row.
    q.ParamByName("P_CDFILIAL")->SetAsString("0001' OR '1'='1");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
}

// The look-up's statement is prepared once and run again: each run reads
// the database as it is at that run, with that run's values.
TEST_P(QueryOnDatabase, AStatementRunAgainReadsTheDatabaseAsItIsNow) {
    TADOIBQuery q;
    MakeVdFilial(q);
    for (const char* code : {"0001", "0002", "0003"}) {
        SCOPED_TRACE(code);
        q.Close();
        q.ParamByName("P_CDFILIAL")->SetAsString(code);
        q.Open();
        // Only 0003 is expected to be empty, as that branch is inserted further down.
        EXPECT_EQ(q.IsEmpty(), std::string(code) == "0003");
    }
    {
        // The row is written through a separate session, which closes before the query runs again.
        db::Session s(db_->url());
        s.Exec("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0003', 'Filial Campinas')");
    }
    // P_CDFILIAL still holds 0003 from the last pass of the loop, so closing and opening is enough
    // to look for the new row.
    q.Close();
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName("NMFILIAL")->AsString(), "Filial Campinas");
    // Another database: the statement kept for the first one is not used.
    dtmDBGeral->Disconnect();
    // The query was still open when the connection was dropped. It must close, reconnect and find
    // the row with the value it already holds.
    q.Close();
    q.Open();
    EXPECT_EQ(q.FieldByName("NMFILIAL")->AsString(), "Filial Campinas");
}

// A blocking call runs its work on a worker thread in the Qt driver. The
// host context belongs to the user-interface thread (debug builds assert
// it), so the query must hand the worker what it needs.
class TWorkerThreadDriver : public TScriptedDriver {
public:
    // An exception that leaves a thread's function ends the process, so it is caught on the worker
    // and thrown again on the caller's thread. The join comes before failure is read, which keeps
    // the two threads from touching it together, and it also keeps work alive while it runs.
    void RunBlocking(const std::function<void()>& work) override {
        std::exception_ptr failure;
        std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        if (failure)
            std::rethrow_exception(failure);
    }
};

TEST_P(QueryOnDatabase, RunsOnTheWorkerOfABlockingCall) {
    TWorkerThreadDriver driver;  // installs itself as the application's driver
    TADOIBQuery q;
    MakeVdFilial(q);
    q.ParamByName("P_CDFILIAL")->SetAsString("0001");
    q.Open();
    EXPECT_EQ(q.FieldByName("NMFILIAL")->AsString(), "Matriz São Paulo");
}

TEST(HostContextDeathTest, AnotherThreadIsCaughtInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is made in debug builds";
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The call is made on a new thread inside the death test's child process, so the failed check
    // ends that child and not the test run.
    EXPECT_DEATH(std::thread([] { (void)HostContext(); }).join(), "user-interface thread");
#endif
}

TEST_P(QueryOnDatabase, FixedFieldListCutsAndOrders) {
    TADOIBQuery q;
    q.Name = "qryFilial";
    q.SQL = {"SELECT CDFILIAL, NMFILIAL", "  FROM FILIAL", " ORDER BY CDFILIAL", "  "};
    auto* cd = q.AddField<TStringField>("CDFILIAL", 4);
    cd->SetDisplayLabel("Código");
    // With a size of 6, "Matriz São Paulo" comes back as "Matriz".
    auto* nm = q.AddField<TStringField>("NMFILIAL", 6);  // shorter than the names
    nm->SetDisplayLabel("Nome");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("CDFILIAL")->AsString(), "0001");
    EXPECT_EQ(q.FieldByName("NMFILIAL")->AsString(), "Matriz");
    q.Next();
    EXPECT_EQ(q.FieldByName("CDFILIAL")->AsString(), "0002");
    EXPECT_EQ(q.FieldByName("NMFILIAL")->DisplayLabel(), "Nome");
}

TEST_P(QueryOnDatabase, AFieldWithoutItsColumnIsNamed) {
    TADOIBQuery q;
    q.Name = "qryTurno";
    q.SQL = {"SELECT NRTURNO FROM TURNO WHERE NRTURNO = :P_NRTURNO"};
    q.AddField<TStringField>("NRTURNO", 2);
    // The statement selects only NRTURNO, so this field has no column to read from. Open must fail
    // with its name in the message and leave the query closed.
    q.AddField<TStringField>("DSTURNO", 20);
    q.ParamByName("P_NRTURNO")->SetAsString("1");
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("DSTURNO"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.Active());
}

TEST_P(QueryOnDatabase, TheSessionIsReadOnly) {
    TADOIBQuery q;
    q.SQL = {"DELETE FROM FILIAL"};
    EXPECT_THROW(q.Open(), EDatabaseError);
    // A second query counts the rows, to show that the refused delete removed neither of the two
    // branches.
    TADOIBQuery count;
    count.SQL = {"SELECT COUNT(*) AS N FROM FILIAL"};
    count.Open();
    EXPECT_EQ(count.FieldByName("N")->AsString(), "2");
}

// A number bound to a statement, and one that comes back as text into a
// float field, read the same under the user's process locale, whose C
// library writes 1.5 as "1,5" and reads "1.5" as 1.
TEST_P(QueryOnDatabase, NumbersGoAndComeAlikeUnderTheUsersProcessLocale) {
    test::HostileLocale locale("pt_BR.UTF-8");
    // The locale may not be installed on the machine, in which case the test is skipped.
    if (!locale.Ok())
        GTEST_SKIP() << locale.Missing();
    TADOIBQuery q;
    q.Name = "qryNumero";
    q.SQL = {"SELECT CAST(:P_V AS NUMERIC) * 2 AS DOBRO, CAST(:P_W AS VARCHAR(20)) AS TEXTO",
             "  FROM FILIAL WHERE CDFILIAL = '0001'"};
    q.AddField<TFloatField>("DOBRO");
    // The column is text but the field is a float, so the conversion happens on the reading side.
    // Under the locale's own rules "2.5" would stop at the point and give 2.
    q.AddField<TFloatField>("TEXTO");
    q.ParamByName("P_V")->SetAsFloat(1.25);
    q.ParamByName("P_W")->SetAsString("2.5");
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    // 1.25 doubled is 2.5, and both are exact in binary, so plain equality is enough.
    EXPECT_EQ(q.FieldByName("DOBRO")->AsFloat(), 2.5);
    EXPECT_EQ(q.FieldByName("TEXTO")->AsFloat(), 2.5);
}

// TEST_P cases run only once they are instantiated, so without this line the fixture's tests would
// not run.
ORCEV_INSTANTIATE_BACKENDS(QueryOnDatabase);

}  // namespace
}  // namespace orcev
