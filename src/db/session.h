#pragma once

// One connection to the database and its transactions.
//
// Thread-safety: a session and its transactions are used by one thread at a
// time.

#include <chrono>
#include <string>
#include <string_view>

#include "db/url.h"

struct sqlite3;
struct pg_conn;

namespace orcev::db {

// One connection to the database, through the engine's own C interface
// (SQLite's, libpq). SQLite sessions run in WAL mode with a busy timeout and
// foreign keys on. A session is used by one thread at a time; reads and
// writes with parameters go through db::Statement.
class Session {
public:
    // Throws EDbError when the database cannot be opened; the message names
    // the database by DbUrl::Display(), never with a password.
    explicit Session(const DbUrl& url);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Backend backend() const { return url_.backend; }
    const DbUrl& url() const { return url_; }
    // A statement without parameters (schema, pragmas). Throws EDbError.
    void Exec(const std::string& statement);
    // How long the next statements wait for a lock (at least 1 ms) before
    // they fail as DbFailure::Busy, until the next call or a reconnection
    // (which goes back to the URL's bound). Throws EDbError.
    void SetLockTimeout(std::chrono::milliseconds timeout);
    // Opens the connection again (after the database dropped it), with the
    // settings of a new session. The statements made on the old one are
    // void. When it fails, the session stays without a connection (every
    // statement then fails) until a reconnection succeeds. Throws EDbError.
    void Reconnect();

    // PostgreSQL: loads rows in COPY's text format (one line per row, values
    // separated by tabs, escaped with CopyEscape) into `target`, which names
    // a table and its columns: "FILIAL (CDFILIAL, NMFILIAL)". `target` is
    // the caller's own text, never outside input. Throws EDbError.
    void CopyIn(const std::string& target, const std::string& rows);

    // true when the database answers a trivial query.
    bool Ping();

private:
    friend sqlite3* NativeSqlite(Session& session);
    friend pg_conn* NativePostgresql(Session& session);

    void Open();
    void Close() noexcept;

    DbUrl url_;
    // The engine's connection: one of them, none after a failed
    // reconnection.
    sqlite3* lite_ = nullptr;
    pg_conn* pg_ = nullptr;
};

// A transaction on one session: rolled back by the destructor unless
// committed. A write transaction takes the write lock at its start: on
// SQLite it is BEGIN IMMEDIATE (a second writer waits for the busy timeout
// instead of failing at its first write); on PostgreSQL the statements lock
// the rows they check with ForUpdate().
class Transaction {
public:
    enum class Mode { Read, Write };
    explicit Transaction(Session& session, Mode mode = Mode::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    Session& session_;
    bool open_ = true;
};

// Appends a value to a COPY text line, escaped.
void CopyEscape(std::string& out, std::string_view value);

}  // namespace orcev::db
