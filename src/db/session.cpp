/*
 * Opens one SOCI connection to SQLite or PostgreSQL and runs parameterless statements,
 * transactions and bulk loads on it. SOCI exceptions leave as EDbError, and those from Exec also
 * carry a failure kind read from the engine's own code. Bulk loads go past SOCI to libpq on the
 * same connection, which is looked up at each use because a reconnection replaces it. After a
 * failed reconnection there is no backend, so the code that uses one tests for it first.
 * Transactions are plain BEGIN, COMMIT and ROLLBACK statements sent through Exec.
 */
#include "db/session.h"

#include <algorithm>

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "db/native_p.h"

namespace orcev::db {

namespace {

// The driver's text, without anything that could carry a secret: SOCI's
// messages hold the statement and the server's reason, and we never put a
// password into a connection string.
std::string Reason(const std::exception& e) {
    return e.what();
}

// Sorts a driver error into the kinds callers can react to. PostgreSQL tells them apart by
// SQLSTATE: a deadlock (40P01) and a lock that could not be had in time (55P03) both count as
// Busy. Whatever matches nothing here becomes Other.
DbFailure FailureOf(const soci::soci_error& e) {
    if (auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e)) {
        if (pg->sqlstate() == "23505")
            return DbFailure::UniqueViolation;
        if (pg->sqlstate() == "23503")
            return DbFailure::ForeignKeyViolation;
        if (pg->sqlstate() == "40P01" || pg->sqlstate() == "55P03")
            return DbFailure::Busy;
        if (pg->sqlstate() == "57014")
            return DbFailure::Timeout;
    }
    if (auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&e)) {
        std::string what = e.what();
        // The result code compared here is the same for each kind of broken constraint, so the
        // message text decides. "UNIQUE constraint failed: T.C" gives UniqueViolation, while a NOT
        // NULL failure matches neither test and ends as Other.
        if (lite->result() == SQLITE_CONSTRAINT) {
            if (what.find("FOREIGN KEY") != std::string::npos)
                return DbFailure::ForeignKeyViolation;
            if (what.find("UNIQUE") != std::string::npos ||
                what.find("PRIMARY KEY") != std::string::npos)
                return DbFailure::UniqueViolation;
        }
        if (lite->result() == SQLITE_BUSY || lite->result() == SQLITE_LOCKED)
            return DbFailure::Busy;
    }
    return DbFailure::Other;
}

}  // namespace

Session::Session(const DbUrl& url) : url_(url) {
    try {
        if (url_.backend == Backend::Sqlite) {
            UseSqliteConnectionsOneThreadAtATime();
            sql_ = std::make_unique<soci::session>(*soci::factory_sqlite3(), url_.ConnectString());
            SetLockTimeout(url_.lock_timeout.count() > 0 ? url_.lock_timeout
                                                         : std::chrono::milliseconds(10'000));
            Exec("PRAGMA journal_mode = WAL");
            Exec("PRAGMA synchronous = NORMAL");
            Exec("PRAGMA foreign_keys = ON");
        } else {
            sql_ =
                std::make_unique<soci::session>(*soci::factory_postgresql(), url_.ConnectString());
        }
    } catch (const std::exception& e) {
        throw EDbError("cannot open the database " + url_.Display() + ": " + Reason(e));
    }
}

// Defined here because the header only forward-declares soci::session, and the unique_ptr needs
// the full type to delete it.
Session::~Session() = default;

sqlite3* NativeSqlite(Session& session) {
    if (session.backend() != Backend::Sqlite)
        return nullptr;
    if (!session.sql().get_backend())
        throw EDbError("not connected to " + session.url().Display());
    // SOCI declares the engine's types in a namespace of its own; the
    // connection is the engine's one all the same.
    return reinterpret_cast<sqlite3*>(
        static_cast<soci::sqlite3_session_backend*>(session.sql().get_backend())->conn_);
}

pg_conn* NativePostgresql(Session& session) {
    if (session.backend() != Backend::Postgresql)
        return nullptr;
    // A reconnection that failed leaves no connection until the next one.
    if (!session.sql().get_backend())
        throw EDbError("not connected to " + session.url().Display());
    return static_cast<soci::postgresql_session_backend*>(session.sql().get_backend())->conn_;
}

void Session::Exec(const std::string& statement) {
    if (!sql_->get_backend())
        throw EDbError("not connected to " + url_.Display());
    try {
        *sql_ << statement;
    } catch (const soci::soci_error& e) {
        throw EDbError(Reason(e), FailureOf(e));
    }
}

void Session::SetLockTimeout(std::chrono::milliseconds timeout) {
    // Zero would mean opposite things: SQLite would not wait at all, PostgreSQL would wait without
    // limit. Raising it to 1 ms keeps both engines at a short wait.
    long long ms = std::max<long long>(1, timeout.count());
    if (url_.backend == Backend::Sqlite)
        Exec("PRAGMA busy_timeout = " + std::to_string(ms));
    else
        Exec("SET lock_timeout = " + std::to_string(ms));
}

void Session::Reconnect() {
    try {
        sql_->reconnect();
    } catch (const soci::soci_error& e) {
        throw EDbError("cannot reconnect to " + url_.Display() + ": " + Reason(e));
    }
}

// Runs one COPY in three steps: start it, send all rows as a single block, then end it and read
// the outcome. A bad row is reported by the server only in that last step, and it fails the whole
// COPY, so no row of the call is kept.
void Session::CopyIn(const std::string& target, const std::string& rows) {
    if (url_.backend != Backend::Postgresql)
        throw EDbError("COPY is a PostgreSQL statement");
    PGconn* conn = NativePostgresql(*this);
    PGresult* r = PQexec(conn, ("COPY " + target + " FROM STDIN").c_str());
    bool started = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!started)
        throw EDbError(std::string("COPY into ") + target + " failed: " + PQerrorMessage(conn));
    bool sent = PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) == 1;
    // Ending with a text instead of null makes the server abort the COPY, so a failed send cannot
    // pass for a complete load.
    if (PQputCopyEnd(conn, sent ? nullptr : "send failed") != 1)
        throw EDbError(std::string("COPY into ") + target + " failed: " + PQerrorMessage(conn));
    std::string error;
    // libpq accepts no new command until PQgetResult has returned null, so the loop reads on even
    // after an error. The message is copied into error before PQclear frees it.
    while ((r = PQgetResult(conn)) != nullptr) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    if (!error.empty())
        throw EDbError("COPY into " + target + " failed: " + error);
}

// Tab and newline separate values and rows in COPY's text format, so they must not appear raw
// inside a value. Escaping the backslash also keeps a value that reads \N from being loaded as
// NULL: it goes out as \\N.
void CopyEscape(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

bool Session::Ping() {
    if (!sql_->get_backend())
        return false;  // a reconnection failed: nothing to ask
    try {
        int one = 0;
        *sql_ << "SELECT 1", soci::into(one);
        return one == 1;
    } catch (const std::exception&) {
        return false;
    }
}

// If BEGIN fails the constructor throws and the destructor does not run, so no ROLLBACK is sent
// for a transaction that never started.
Transaction::Transaction(Session& session, Mode mode) : session_(session) {
    if (session.backend() == Backend::Sqlite)
        session.Exec(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    else
        session.Exec(mode == Mode::Write ? "BEGIN" : "BEGIN READ ONLY");
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        session_.Exec("ROLLBACK");
    } catch (...) {
        // The connection is gone or the transaction already ended: nothing
        // is left to undo.
    }
}

void Transaction::Commit() {
    session_.Exec("COMMIT");
    // Reached only when COMMIT succeeded; after a failed one the destructor still sends ROLLBACK.
    open_ = false;
}

}  // namespace orcev::db
