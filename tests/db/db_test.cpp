#include <soci/soci.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "db/pipeline.h"
#include "db/pool.h"
#include "db/session.h"
#include "db/test_database.h"
#include "db/url.h"

namespace orcev::db {
namespace {

struct UrlCase {
    const char* name;
    const char* url;
    const char* connect;  // expected ConnectString(), or nullptr when refused
    const char* refused;  // a piece of the refusal's text
};

const UrlCase kUrlCases[] = {
    {"sqlite_path", "sqlite:/tmp/x y.sqlite", "/tmp/x y.sqlite", nullptr},
    {"sqlite_slashes", "sqlite:///var/lib/orcev.db", "/var/lib/orcev.db", nullptr},
    {"sqlite_equals", "sqlite:/tmp/a=b.db", "db=\"/tmp/a=b.db\"", nullptr},
    {"sqlite_no_path", "sqlite:", nullptr, "file path"},
    {"pg_full", "postgresql://orcev@db.local:5433/empresa",
     "host='db.local' port='5433' dbname='empresa' user='orcev' application_name='orcev' "
     "connect_timeout='10'",
     nullptr},
    {"pg_short_scheme", "postgres://u@127.0.0.1/x",
     "host='127.0.0.1' dbname='x' user='u' application_name='orcev' connect_timeout='10'", nullptr},
    {"pg_sslmode", "postgresql://u@h:1/d?sslmode=require",
     "host='h' port='1' dbname='d' user='u' sslmode='require' application_name='orcev' "
     "connect_timeout='10'",
     nullptr},
    {"pg_quote_in_name", "postgresql://u@h/a%27b",
     "host='h' dbname='a\\'b' user='u' application_name='orcev' connect_timeout='10'", nullptr},
    {"pg_password_refused", "postgresql://u:segredo@h/d", nullptr, "PGPASSWORD"},
    {"pg_password_option_refused", "postgresql://u@h/d?password=segredo", nullptr, "PGPASSWORD"},
    {"pg_bad_port", "postgresql://u@h:abc/d", nullptr, "port"},
    {"unknown_scheme", "mysql://u@h/d", nullptr, "must start with"},
};

TEST(DbUrl, ParsesTheTwoFormsAndRefusesPasswords) {
    for (const auto& c : kUrlCases) {
        SCOPED_TRACE(c.name);
        if (c.connect) {
            DbUrl u = ParseDbUrl(c.url);
            EXPECT_EQ(u.ConnectString(), c.connect);
        } else {
            try {
                ParseDbUrl(c.url);
                ADD_FAILURE() << "accepted";
            } catch (const EDbError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
                EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos)
                    << "password in message";
            }
        }
    }
}

TEST(DbUrl, DisplayShowsNoPasswordAndRoundTrips) {
    DbUrl u = ParseDbUrl("postgresql://orcev@db:5432/empresa");
    EXPECT_EQ(u.Display(), "postgresql://orcev@db:5432/empresa");
    EXPECT_EQ(ParseDbUrl(u.Display()).ConnectString(), u.ConnectString());
}

class SessionTest : public testing::BackendTest {};

TEST_P(SessionTest, OpensWithTheSettingsOfItsBackend) {
    Session s(db_->url());
    EXPECT_TRUE(s.Ping());
    if (s.backend() == Backend::Sqlite) {
        std::string mode;
        int fk = 0, timeout = 0;
        s.sql() << "PRAGMA journal_mode", soci::into(mode);
        s.sql() << "PRAGMA foreign_keys", soci::into(fk);
        s.sql() << "PRAGMA busy_timeout", soci::into(timeout);
        EXPECT_EQ(mode, "wal");
        EXPECT_EQ(fk, 1);
        EXPECT_GT(timeout, 0);
    }
}

TEST_P(SessionTest, TransactionRollsBackUnlessCommittedAndReportsKeyViolations) {
    Session s(db_->url());
    s.Exec("CREATE TABLE P (K VARCHAR(4) PRIMARY KEY)");
    s.Exec("CREATE TABLE C (K VARCHAR(4) REFERENCES P (K))");
    {
        Transaction tx(s);
        s.Exec("INSERT INTO P VALUES ('a')");
    }
    {
        Transaction tx(s);
        s.Exec("INSERT INTO P VALUES ('b')");
        tx.Commit();
    }
    int n = 0;
    s.sql() << "SELECT COUNT(*) FROM P", soci::into(n);
    EXPECT_EQ(n, 1);
    try {
        s.Exec("INSERT INTO P VALUES ('b')");
        ADD_FAILURE() << "duplicate accepted";
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsUniqueViolation(e)) << e.what();
        EXPECT_FALSE(IsForeignKeyViolation(e));
    }
    try {
        s.Exec("INSERT INTO C VALUES ('z')");
        ADD_FAILURE() << "dangling reference accepted";
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsForeignKeyViolation(e)) << e.what();
    }
}

// Two writers on one row: the second waits for the first to end (BEGIN
// IMMEDIATE on SQLite, the row lock on PostgreSQL) and then sees its write.
TEST_P(SessionTest, WriteTransactionsSerialise) {
    Session a(db_->url()), b(db_->url());
    a.Exec("CREATE TABLE N (K INTEGER PRIMARY KEY, V INTEGER)");
    a.Exec("INSERT INTO N VALUES (1, 0)");
    const std::string read = std::string("SELECT V FROM N WHERE K = 1") + ForUpdate(a.backend());
    auto bump = [&](Session& s) {
        Transaction tx(s);
        int v = 0;
        s.sql() << read, soci::into(v);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.sql() << "UPDATE N SET V = :v WHERE K = 1", soci::use(v + 1);
        tx.Commit();
    };
    auto first = std::async(std::launch::async, [&] { bump(a); });
    auto second = std::async(std::launch::async, [&] { bump(b); });
    first.get();
    second.get();
    int v = 0;
    a.sql() << "SELECT V FROM N WHERE K = 1", soci::into(v);
    EXPECT_EQ(v, 2);
}

TEST_P(SessionTest, PoolLendsEachSessionOnce) {
    Pool pool(db_->url(), 2);
    auto l1 = pool.Acquire();
    auto l2 = pool.Acquire();
    EXPECT_NE(&*l1, &*l2);
    EXPECT_THROW(pool.Acquire(std::chrono::milliseconds(20)), EDbError);
    { auto moved = std::move(l1); }
    auto l3 = pool.Acquire(std::chrono::milliseconds(20));
    EXPECT_TRUE(l3->Ping());
}

// The lock queries' own statements: text parameters in, text and integers
// and nulls out, the server's reason on failure, and a statement made again
// on the same session (a remote object made anew) beside the first.
TEST_P(SessionTest, PgStatementRunsWithTextParametersOnPostgresqlOnly) {
    Session s(db_->url());
    if (s.backend() != Backend::Postgresql) {
        EXPECT_THROW(PgStatement(s, "SELECT 1", 0), EDbError);
        return;
    }
    s.Exec("CREATE TABLE pgst (k VARCHAR(10) PRIMARY KEY, n INTEGER, t VARCHAR(20))");
    s.Exec("INSERT INTO pgst VALUES ('a', 7, 'ção'), ('b', NULL, NULL), ('c''d', -3, 'x')");
    const char* sql = "SELECT n, t FROM pgst WHERE k = $1";
    PgStatement q(s, sql, 1);
    PgStatement again(s, sql, 1);
    std::string key[1] = {"a"};
    q.Run(key);
    ASSERT_EQ(q.Rows(), 1);
    EXPECT_EQ(q.Integer(0, 0), 7);
    EXPECT_EQ(q.Text(0, 1), "ção");
    key[0] = "c'd";
    again.Run(key);
    ASSERT_EQ(again.Rows(), 1);
    EXPECT_EQ(again.Integer(0, 0), -3);
    key[0] = "b";
    q.Run(key);
    ASSERT_EQ(q.Rows(), 1);
    EXPECT_TRUE(q.IsNull(0, 0));
    EXPECT_TRUE(q.IsNull(0, 1));
    key[0] = "z";
    q.Run(key);
    EXPECT_EQ(q.Rows(), 0);
    key[0] = "a";
    q.Run(key);
    EXPECT_THROW(q.Integer(0, 1), EDbError);  // a text is no integer

    PgStatement cast(s, "SELECT CAST($1 AS INTEGER)", 1);
    key[0] = "não";
    try {
        cast.Run(key);
        ADD_FAILURE() << "a bad integer ran";
    } catch (const EDbError& e) {
        EXPECT_NE(std::string(e.what()).find("integer"), std::string::npos) << e.what();
    }
    // The session goes on after the failure.
    key[0] = "a";
    q.Run(key);
    EXPECT_EQ(q.Integer(0, 0), 7);
    EXPECT_THROW(PgStatement(s, "SELECT FROM WHERE", 0), EDbError);
}

// Runs sent without waiting come back in order, each with its own rows or
// its own failure; a failed run spoils neither the next nor the session,
// whose ordinary statements work again once the pipeline is drained, and a
// callback may send the next run itself.
TEST_P(SessionTest, PipelineAnswersEachRunInOrderAndIsolatesFailures) {
    Session s(db_->url());
    if (s.backend() != Backend::Postgresql) {
        EXPECT_THROW(PgPipeline{s}, EDbError);
        return;
    }
    s.Exec("CREATE TABLE pipe (k VARCHAR(10) PRIMARY KEY, n INTEGER)");
    s.Exec("INSERT INTO pipe VALUES ('a', 1), ('b', 2), ('c', 3)");
    PgStatement q(s, "SELECT n FROM pipe WHERE k = $1", 1);
    PgStatement cast(s, "SELECT CAST($1 AS INTEGER)", 1);
    PgPipeline pipe(s);
    std::vector<std::string> got;
    auto record = [&](const PgRun& run) {
        if (!run.Ok())
            got.push_back("error:" + std::string(run.Error().find("integer") != std::string::npos
                                                     ? "integer"
                                                     : run.Error()));
        else if (run.Rows().Rows() == 0)
            got.push_back("none");
        else
            got.push_back(std::to_string(run.Rows().Integer(0, 0)));
    };
    std::string keys[] = {"c", "x", "não", "a", "b"};
    pipe.Send(q, &keys[0], record);
    pipe.Send(q, &keys[1], record);
    pipe.Send(cast, &keys[2], record);
    pipe.Send(q, &keys[3], [&](const PgRun& run) {
        record(run);
        pipe.Send(q, &keys[4], record);  // sent from the answer before it
    });
    EXPECT_EQ(pipe.Pending(), 4u);
    // Answers come as the socket has them; Drain takes the rest.
    pipe.Consume();
    pipe.Drain();
    EXPECT_EQ(pipe.Pending(), 0u);
    EXPECT_EQ(got, (std::vector<std::string>{"3", "none", "error:integer", "1", "2"}));

    int n = 0;
    s.sql() << "SELECT COUNT(*) FROM pipe", soci::into(n);
    EXPECT_EQ(n, 3);
    std::string key[1] = {"b"};
    q.Run(key);
    EXPECT_EQ(q.Integer(0, 0), 2);
    EXPECT_TRUE(pipe.Healthy());
}

// A connection that dies under pending runs answers each of them with the
// failure and says it is no longer healthy.
TEST_P(SessionTest, PipelineFailsPendingRunsWhenTheConnectionDies) {
    Session s(db_->url());
    if (s.backend() != Backend::Postgresql)
        GTEST_SKIP() << "only a server database drops connections";
    PgStatement q(s, "SELECT pg_terminate_backend(pg_backend_pid())", 0);
    PgStatement after(s, "SELECT 1", 0);
    PgPipeline pipe(s);
    std::vector<std::string> errors;
    auto record = [&](const PgRun& run) { errors.push_back(run.Ok() ? "ok" : run.Error()); };
    pipe.Send(q, nullptr, record);
    pipe.Send(after, nullptr, record);
    pipe.Drain();
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors) {
        EXPECT_NE(e, "ok");
        EXPECT_EQ(e.rfind("query failed: ", 0), 0u) << e;
    }
    EXPECT_FALSE(pipe.Healthy());
    EXPECT_THROW(pipe.Send(after, nullptr, record), EDbError);
}

ORCEV_INSTANTIATE_BACKENDS(SessionTest);

}  // namespace
}  // namespace orcev::db
