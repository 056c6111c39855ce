/*
 * Holds the single engine connection under a session, SQLite's or PostgreSQL's as the URL's
 * backend chooses, and turns engine failures into EDbError. Open sets one of lite_ and pg_, Close
 * nulls both, and Reconnect runs the two in turn, so a native handle taken earlier must not be
 * kept across it. Exec reaches the connection through NativeSqlite and NativePostgresql, and a
 * Transaction brackets its caller's work with statements sent through Exec.
 */
#include "db/session.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>

#include "db/native_p.h"

namespace orcev::db {

Session::Session(const DbUrl& url) : url_(url) {
    Open();
}

Session::~Session() {
    Close();
}

void Session::Open() {
    if (url_.backend == Backend::Sqlite) {
        if (url_.path.empty())
            throw EDbError("cannot open the database " + url_.Display() + ": no file path");
        UseSqliteConnectionsOneThreadAtATime();
        // Without create, only a file that exists opens: a server must not
        // make an empty database out of a wrong path.
        const int flags = SQLITE_OPEN_READWRITE | (url_.create ? SQLITE_OPEN_CREATE : 0);
        // The engine takes a name that starts with "file:" as a URI, whose
        // options would change how it opens: a path is always a path.
        const std::string file = url_.path.rfind("file:", 0) == 0 ? "./" + url_.path : url_.path;
        sqlite3* conn = nullptr;
        // A failed open usually still yields a handle, which carries the reason and has to be
        // closed; it is null only when memory ran out.
        if (sqlite3_open_v2(file.c_str(), &conn, flags, nullptr) != SQLITE_OK) {
            std::string why = conn ? sqlite3_errmsg(conn) : "out of memory";
            sqlite3_close(conn);
            throw EDbError("cannot open the database " + url_.Display() + ": " + why);
        }
        sqlite3_extended_result_codes(conn, 1);
        lite_ = conn;
        try {
            SetLockTimeout(url_.lock_timeout.count() > 0 ? url_.lock_timeout
                                                         : std::chrono::milliseconds(10'000));
            Exec("PRAGMA journal_mode = WAL");
            Exec("PRAGMA synchronous = NORMAL");
            Exec("PRAGMA foreign_keys = ON");
        } catch (const EDbError& e) {
            // Open also runs in the constructor, and a constructor that throws gets no destructor
            // call, so the handle would leak without this.
            Close();
            throw EDbError("cannot open the database " + url_.Display() + ": " + e.Message(),
                           e.Failure());
        }
        return;
    }
    // The connection string holds no password: libpq reads PGPASSWORD or
    // the password file itself, and its messages carry none.
    PGconn* conn = PQconnectdb(url_.ConnectString().c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string why = conn ? PQerrorMessage(conn) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        PQfinish(conn);
        throw EDbError("cannot open the database " + url_.Display() + ": " + why);
    }
    pg_ = conn;
}

// May run twice, as when the destructor follows a failed Reconnect: the nulled handles leave the
// second call nothing to do.
void Session::Close() noexcept {
    if (lite_)
        sqlite3_close_v2(lite_);
    if (pg_)
        PQfinish(pg_);
    lite_ = nullptr;
    pg_ = nullptr;
}

// Null means only "the other backend", which is how Exec picks its branch; a lost connection
// throws instead.
sqlite3* NativeSqlite(Session& session) {
    if (session.backend() != Backend::Sqlite)
        return nullptr;
    if (!session.lite_)
        throw EDbError("not connected to " + session.url().Display());
    return session.lite_;
}

pg_conn* NativePostgresql(Session& session) {
    if (session.backend() != Backend::Postgresql)
        return nullptr;
    // A reconnection that failed leaves no connection until the next one.
    if (!session.pg_)
        throw EDbError("not connected to " + session.url().Display());
    return session.pg_;
}

void Session::Exec(const std::string& statement) {
    if (sqlite3* lite = NativeSqlite(*this)) {
        char* message = nullptr;
        if (sqlite3_exec(lite, statement.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // Built before the message is freed, since its text comes from there.
            EDbError error(message ? message : sqlite3_errmsg(lite), SqliteFailure(lite));
            sqlite3_free(message);
            throw error;
        }
        return;
    }
    PGconn* pg = NativePostgresql(*this);
    PGresult* r = PQexec(pg, statement.c_str());
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        PQclear(r);
        return;
    }
    // Without a result the reason is on the connection, and PgFailure reads the null as a lost
    // connection.
    std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(pg);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    EDbError error(why, PgFailure(r));
    PQclear(r);
    throw error;
}

void Session::SetLockTimeout(std::chrono::milliseconds timeout) {
    // Zero would mean no waiting to SQLite but endless waiting to PostgreSQL, so 0 and -5 both
    // become 1 ms.
    long long ms = std::max<long long>(1, timeout.count());
    if (url_.backend == Backend::Sqlite)
        Exec("PRAGMA busy_timeout = " + std::to_string(ms));
    else
        Exec("SET lock_timeout = " + std::to_string(ms));
}

void Session::Reconnect() {
    Close();
    try {
        Open();
    } catch (const EDbError& e) {
        throw EDbError("cannot reconnect to " + url_.Display() + ": " + e.Message(), e.Failure());
    }
}

// The rows must already be in COPY's text format, their values passed through CopyEscape; the
// target goes into the statement as given.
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
    // Ending with an error text makes the server fail the COPY, so a partial send stores nothing.
    if (PQputCopyEnd(conn, sent ? nullptr : "send failed") != 1)
        throw EDbError(std::string("COPY into ") + target + " failed: " + PQerrorMessage(conn));
    std::string error;
    // A row the server rejects shows up only here, after all the data went out.
    while ((r = PQgetResult(conn)) != nullptr) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    if (!error.empty())
        throw EDbError("COPY into " + target + " failed: " + error);
}

// Appends to out. A value of backslash and N leaves with its backslash doubled, so it is read as
// text and not as COPY's Null mark.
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
    if (!lite_ && !pg_)
        return false;  // a reconnection failed: nothing to ask
    try {
        Exec("SELECT 1");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// In SQLite a Write transaction takes the write lock at once, so waiting for another writer
// happens here and not midway through the work.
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
    // Reached only when COMMIT succeeded; if it threw, the destructor still sends ROLLBACK.
    open_ = false;
}

}  // namespace orcev::db
