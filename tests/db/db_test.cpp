#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "db/pipeline.h"
#include "db/pool.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/test_database.h"
#include "db/url.h"

namespace orcev::db {
namespace {

// Each case sets either connect or refused and leaves the other null; the test chooses its branch
// by connect.
struct UrlCase {
    const char* name;
    const char* url;
    const char* connect;  // expected ConnectString(), or nullptr when refused
    const char* refused;  // a piece of the refusal's text
};

const UrlCase kUrlCases[] = {
    {"sqlite_path", "sqlite:/tmp/x y.sqlite", "/tmp/x y.sqlite", nullptr},
    {"sqlite_slashes", "sqlite:///var/lib/orcev.db", "/var/lib/orcev.db", nullptr},
    {"sqlite_equals", "sqlite:/tmp/a=b.db", "/tmp/a=b.db", nullptr},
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
                // An error text may end up in a log, so the password from the URL must not be
                // repeated in it.
                EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos)
                    << "password in message";
            }
        }
    }
}

TEST(DbUrl, DisplayShowsNoPasswordAndRoundTrips) {
    DbUrl u = ParseDbUrl("postgresql://orcev@db:5432/empresa");
    EXPECT_EQ(u.Display(), "postgresql://orcev@db:5432/empresa");
    // The displayed form must itself be a valid URL that leads to the same connection.
    EXPECT_EQ(ParseDbUrl(u.Display()).ConnectString(), u.ConnectString());
}

// Tests on this fixture run once per backend, as set up by the macro at the end.
class SessionTest : public testing::BackendTest {};

TEST_P(SessionTest, OpensWithTheSettingsOfItsBackend) {
    Session s(db_->url());
    EXPECT_TRUE(s.Ping());
    if (s.backend() == Backend::Sqlite) {
        EXPECT_EQ(QueryValue(s, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(QueryInteger(s, "PRAGMA foreign_keys"), 1);
        EXPECT_GT(QueryInteger(s, "PRAGMA busy_timeout"), 0);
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
    EXPECT_EQ(QueryInteger(s, "SELECT COUNT(*) FROM P"), 1);
    // Through the session's plain statements and through a prepared one.
    Statement insert_p(s, "INSERT INTO P VALUES ($1)"), insert_c(s, "INSERT INTO C VALUES ($1)");
    insert_p.Bind(1, "b");
    insert_c.Bind(1, "z");
    const struct {
        const char* name;
        std::function<void()> write;
        DbFailure failure;
    } cases[] = {
        {"duplicate, plain", [&] { s.Exec("INSERT INTO P VALUES ('b')"); },
         DbFailure::UniqueViolation},
        {"duplicate, prepared", [&] { insert_p.Run(); }, DbFailure::UniqueViolation},
        {"dangling, plain", [&] { s.Exec("INSERT INTO C VALUES ('z')"); },
         DbFailure::ForeignKeyViolation},
        {"dangling, prepared", [&] { insert_c.Run(); }, DbFailure::ForeignKeyViolation},
    };
    for (const auto& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EDbError& e) {
            EXPECT_EQ(e.Failure(), c.failure) << c.name << ": " << e.what();
        }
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
        const long long v = QueryInteger(s, read);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Statement update(s, "UPDATE N SET V = $1 WHERE K = 1");
        update.Bind(1, v + 1);
        update.Run();
        tx.Commit();
    };
    auto first = std::async(std::launch::async, [&] { bump(a); });
    auto second = std::async(std::launch::async, [&] { bump(b); });
    first.get();
    second.get();
    EXPECT_EQ(QueryInteger(a, "SELECT V FROM N WHERE K = 1"), 2);
}

// The URL's bounds hold on every session: a lock held elsewhere fails the
// wait as Busy, and on PostgreSQL a statement that runs too long as Timeout,
// each within its bound.
TEST_P(SessionTest, WaitsAreBoundedByTheUrlsTimeouts) {
    using Clock = std::chrono::steady_clock;
    DbUrl url = db_->url();
    url.lock_timeout = std::chrono::milliseconds(300);
    url.statement_timeout = std::chrono::milliseconds(400);
    Session holder(db_->url()), bounded(url);
    holder.Exec("CREATE TABLE N (K INTEGER PRIMARY KEY, V INTEGER)");
    holder.Exec("INSERT INTO N VALUES (1, 0)");
    Transaction held(holder);
    holder.Exec(std::string("SELECT V FROM N WHERE K = 1") + ForUpdate(holder.backend()));
    auto failure = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EDbError& e) {
            return e.Failure();
        }
        return DbFailure::Other;
    };
    auto t0 = Clock::now();
    EXPECT_EQ(failure([&] {
                  Transaction tx(bounded);
                  bounded.Exec("UPDATE N SET V = 1 WHERE K = 1");
              }),
              DbFailure::Busy);
    auto waited = Clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    if (bounded.backend() == Backend::Postgresql) {
        EXPECT_EQ(QueryValue(bounded, "SHOW statement_timeout"), "400ms");
        t0 = Clock::now();
        EXPECT_EQ(failure([&] { bounded.Exec("SELECT pg_sleep(5)"); }), DbFailure::Timeout);
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2000));
    }
}

TEST_P(SessionTest, PoolLendsEachSessionOnce) {
    Pool pool(db_->url(), 2);
    auto l1 = pool.Acquire();
    auto l2 = pool.Acquire();
    // Two leases held at once must refer to different sessions.
    EXPECT_NE(&*l1, &*l2);
    // Both sessions are out, so the call gives up after 20 ms with an error instead of waiting on.
    EXPECT_THROW(pool.Acquire(std::chrono::milliseconds(20)), EDbError);
    { auto moved = std::move(l1); }
    // The first lease was moved into a block and ended there, which returned its session; the
    // emptied l1 must not return it again.
    auto l3 = pool.Acquire(std::chrono::milliseconds(20));
    EXPECT_TRUE(l3->Ping());
}

// One prepared statement on either engine: parameters $n bound by number
// (in any order, one used twice), texts, integers, exact doubles and nulls
// out, writes, the engine's reason on failure, and a statement made again
// on the same session beside the first.
TEST_P(SessionTest, StatementRunsTheSameOnEveryEngine) {
    Session s(db_->url());
    s.Exec(
        "CREATE TABLE st (k VARCHAR(10) PRIMARY KEY, n INTEGER, t VARCHAR(20), r "
        "DOUBLE PRECISION)");
    Statement insert(s, "INSERT INTO st (r, t, n, k) VALUES ($4, $3, $2, $1)");
    const double third = 1.0 / 3, tiny = 0.011000000000000001;
    auto add = [&](const char* k, std::optional<long long> n, std::optional<std::string> t,
                   std::optional<double> r) {
        insert.Bind(1, k);
        if (n)
            insert.Bind(2, *n);
        else
            insert.BindNull(2);
        if (t)
            insert.Bind(3, *t);
        else
            insert.BindNull(3);
        insert.Bind(4, r);
        insert.Run();
    };
    add("a", 7, "ção", third);
    add("b", std::nullopt, std::nullopt, std::nullopt);
    add("c'd", -3, "x", tiny);
    EXPECT_EQ(insert.Params(), 4);

    Statement q(s, "SELECT n, t, r FROM st WHERE k = $1 OR (k = $1 AND n = $2)");
    Statement again(s, "SELECT n, t, r FROM st WHERE k = $1 OR (k = $1 AND n = $2)");
    // The number as printf's "%f" writes it in the C locale.
    auto fixed = [](double v) {
        char buf[64];
        return std::string(
            buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
    };
    auto row = [&](Statement& st, const char* k) {
        st.Bind(1, k);
        st.Bind(2, 0LL);
        Rows rows = st.Run();
        if (!rows.Next())
            return std::string("none");
        std::string text = std::to_string(rows.Integer(0)) + " " +
                           std::string(rows.Text(1).value_or("~")) + " " +
                           (rows.Number(2) ? fixed(*rows.Number(2)) : "~");
        EXPECT_FALSE(rows.Next());
        return text;
    };
    EXPECT_EQ(row(q, "a"), "7 ção 0.333333");
    EXPECT_EQ(row(again, "c'd"), "-3 x 0.011000");
    EXPECT_EQ(row(q, "b"), "0 ~ ~");
    EXPECT_EQ(row(q, "z"), "none");
    for (auto [k, want] : {std::pair{"a", third}, std::pair{"c'd", tiny}}) {
        q.Bind(1, k);
        Rows rows = q.Run();
        ASSERT_TRUE(rows.Next());
        EXPECT_EQ(rows.Number(2), want) << k;  // bit for bit
    }

    Statement bad(s, "SELECT CAST($1 AS INTEGER) + n FROM st WHERE k = 'a'");
    bad.Bind(1, "não");
    if (s.backend() == Backend::Postgresql) {
        try {
            bad.Run();
            ADD_FAILURE() << "a bad integer ran";
        } catch (const EDbError& e) {
            EXPECT_NE(std::string(e.what()).find("integer"), std::string::npos) << e.what();
        }
    }
    // The session goes on after a failure, and the rows let go of it.
    EXPECT_EQ(row(q, "a"), "7 ção 0.333333");
    EXPECT_THROW(Statement(s, "SELECT FROM WHERE"), EDbError);
}

// A reader of any query (the desk's look-ups) learns each column's name and
// what it holds: by its declared type, and on SQLite, where an expression
// has none, by its value.
TEST_P(SessionTest, RowsNameAndTypeTheirColumns) {
    Session s(db_->url());
    const bool pg = s.backend() == Backend::Postgresql;
    s.Exec(std::string("CREATE TABLE ty (i INTEGER, b BIGINT, r ") +
           (pg ? "DOUBLE PRECISION" : "REAL") + ", v VARCHAR(10), d " +
           (pg ? "TIMESTAMP(0)" : "DATE") + ")");
    s.Exec("INSERT INTO ty VALUES (1, 2, 1.5, 'x', '2026-03-16 00:00:00')");
    Statement q(s,
                "SELECT i, b, r, v, d, i + 1 AS sum, r * 2 AS twice, v || 'y' AS joined FROM ty");
    Rows rows = q.Run();
    ASSERT_TRUE(rows.Next());
    ASSERT_EQ(rows.Columns(), 8);
    const struct {
        const char* name;
        ColumnType type;
    } want[] = {
        {"i", ColumnType::Integer},   {"b", ColumnType::Integer},   {"r", ColumnType::Float},
        {"v", ColumnType::Text},      {"d", ColumnType::DateTime},  {"sum", ColumnType::Integer},
        {"twice", ColumnType::Float}, {"joined", ColumnType::Text},
    };
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(rows.ColumnName(c), want[c].name) << c;
        EXPECT_EQ(rows.TypeOf(c), want[c].type) << want[c].name;
    }
}

// A session opened again has the settings of a new one: on SQLite its
// foreign keys are checked and it waits for a lock; on PostgreSQL a lock
// timeout set for a while goes back to the URL's bound.
TEST_P(SessionTest, AReconnectedSessionHasTheSettingsOfANewOne) {
    Session s(db_->url());
    s.Exec("CREATE TABLE rp (k VARCHAR(4) PRIMARY KEY)");
    s.Exec("CREATE TABLE rc (k VARCHAR(4) REFERENCES rp (k))");
    s.SetLockTimeout(std::chrono::milliseconds(5));
    s.Reconnect();
    EXPECT_TRUE(s.Ping());
    try {
        s.Exec("INSERT INTO rc VALUES ('z')");
        ADD_FAILURE() << "a dangling row was stored";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.Failure(), DbFailure::ForeignKeyViolation) << e.what();
    }
    Statement shown(s,
                    s.backend() == Backend::Sqlite ? "PRAGMA busy_timeout" : "SHOW lock_timeout");
    Rows rows = shown.Run();
    ASSERT_TRUE(rows.Next());
    EXPECT_EQ(std::string(rows.Text(0).value_or("")),
              s.backend() == Backend::Sqlite ? "10000" : "0");
}

// Rows dropped before their end hold no read snapshot (SQLite would
// otherwise refuse the session's next write transaction once another
// session wrote).
TEST_P(SessionTest, RowsLetGoOfTheirSnapshot) {
    Session a(db_->url()), b(db_->url());
    a.Exec("CREATE TABLE snap (k INTEGER PRIMARY KEY, v INTEGER)");
    a.Exec("INSERT INTO snap VALUES (1, 0), (2, 0)");
    Statement read(a, "SELECT v FROM snap ORDER BY k");
    {
        // The block ends with a row still unread; dropping rows must close the read before the
        // other session writes.
        Rows rows = read.Run();
        ASSERT_TRUE(rows.Next());  // one row of two, then dropped
    }
    b.Exec("UPDATE snap SET v = 5");
    {
        Transaction tx(a);
        // The other session has set both values to 5, so this gives 6, the value read back below
        // through the same statement.
        a.Exec("UPDATE snap SET v = v + 1");
        tx.Commit();
    }
    Rows rows = read.Run();
    ASSERT_TRUE(rows.Next());
    EXPECT_EQ(rows.Integer(0), 6);
}

// Runs sent without waiting come back in order, each with its own rows or
// its own failure; a failed run spoils neither the next nor the session,
// whose ordinary statements work again once the pipeline is drained, and a
// callback may send the next run itself. The runs queued between two Syncs
// go as one batch, one transaction of the database's, which a failure rolls
// back and in which it makes the database skip the runs after it: the
// others are sent again and answered as if alone (a write once).
TEST_P(SessionTest, PipelineAnswersEachRunInOrderAndIsolatesFailures) {
    Session s(db_->url());
    if (s.backend() != Backend::Postgresql) {
        EXPECT_THROW(PgPipeline{s}, EDbError);
        return;
    }
    s.Exec("CREATE TABLE pipe (k VARCHAR(10) PRIMARY KEY, n INTEGER)");
    s.Exec("INSERT INTO pipe VALUES ('a', 1), ('b', 2), ('c', 3)");
    Statement q(s, "SELECT n FROM pipe WHERE k = $1");
    Statement cast(s, "SELECT CAST($1 AS INTEGER)");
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
    EXPECT_EQ(pipe.Unsynced(), 4u);
    pipe.Consume();  // nothing was sent: nothing to take
    EXPECT_EQ(got, std::vector<std::string>{});
    // Answers come as the socket has them; Drain takes the rest.
    pipe.Sync();
    EXPECT_EQ(pipe.Unsynced(), 0u);
    EXPECT_EQ(pipe.InFlight(), 1u);
    pipe.Consume();
    pipe.Drain();
    EXPECT_EQ(pipe.Pending(), 0u);
    EXPECT_EQ(pipe.InFlight(), 0u);
    EXPECT_EQ(got, (std::vector<std::string>{"error:integer", "3", "none", "1", "2"}));

    // A batch whose first run fails: every other one is answered.
    got.clear();
    pipe.Send(cast, &keys[2], record);
    pipe.Send(q, &keys[0], record);
    pipe.Send(q, &keys[1], record);
    pipe.Send(q, &keys[3], record);
    pipe.Drain();
    EXPECT_EQ(got, (std::vector<std::string>{"error:integer", "3", "none", "1"}));

    // A write before a failure in its batch is undone with it and made again.
    got.clear();
    Statement insert(s, "INSERT INTO pipe VALUES ($1, 4)");
    std::string d = "d";
    pipe.Send(insert, &d, record);
    pipe.Send(cast, &keys[2], record);
    pipe.Send(q, &d, record);
    pipe.Drain();
    EXPECT_EQ(got, (std::vector<std::string>{"error:integer", "none", "4"}));

    EXPECT_EQ(QueryInteger(s, "SELECT COUNT(*) FROM pipe"), 4);
    q.Bind(1, "b");
    Rows rows = q.Run();
    ASSERT_TRUE(rows.Next());
    EXPECT_EQ(rows.Integer(0), 2);
    EXPECT_TRUE(pipe.Healthy());
}

// A connection that dies under pending runs answers each of them with the
// failure and says it is no longer healthy.
TEST_P(SessionTest, PipelineFailsPendingRunsWhenTheConnectionDies) {
    Session s(db_->url());
    if (s.backend() != Backend::Postgresql)
        GTEST_SKIP() << "only a server database drops connections";
    // The server process ends its own connection while the second run is still waiting behind it.
    Statement q(s, "SELECT pg_terminate_backend(pg_backend_pid())");
    Statement after(s, "SELECT 1");
    PgPipeline pipe(s);
    std::vector<std::string> errors;
    auto record = [&](const PgRun& run) { errors.push_back(run.Ok() ? "ok" : run.Error()); };
    // Null because these statements have no parameters.
    pipe.Send(q, nullptr, record);
    pipe.Send(after, nullptr, record);
    // Must return normally; the failure reaches the callbacks and is not thrown from here.
    pipe.Drain();
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors) {
        EXPECT_NE(e, "ok");
        EXPECT_EQ(e.rfind("query failed: ", 0), 0u) << e;
    }
    EXPECT_FALSE(pipe.Healthy());
    // Once the connection is gone, a new run is refused at Send instead of being queued without
    // hope of an answer.
    EXPECT_THROW(pipe.Send(after, nullptr, record), EDbError);
}

// Tests written with TEST_P do not run until they are instantiated; this does it for the backends.
ORCEV_INSTANTIATE_BACKENDS(SessionTest);

}  // namespace
}  // namespace orcev::db
