#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "db/url.h"

namespace soci {
class session;
}
struct sqlite3;
struct pg_conn;
struct pg_result;

namespace orcev::db {

// One connection to the database. SQLite sessions run in WAL mode with a busy
// timeout and foreign keys on. A session is used by one thread at a time.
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
    soci::session& sql() { return *sql_; }
    // The SQLite connection under the driver, for paths that step rows
    // straight into their result; nullptr on PostgreSQL.
    sqlite3* NativeSqlite();
    // The PostgreSQL connection under the driver; nullptr on SQLite. It
    // changes when the session reconnects.
    pg_conn* NativePostgresql();

    // A statement without parameters (schema, pragmas). Throws what the
    // driver throws.
    void Exec(const std::string& statement);

    // PostgreSQL: loads rows in COPY's text format (one line per row, values
    // separated by tabs, escaped with CopyEscape) into `target`, which names
    // a table and its columns: "FILIAL (CDFILIAL, NMFILIAL)". `target` is
    // the caller's own text, never outside input. Throws EDbError.
    void CopyIn(const std::string& target, const std::string& rows);

    // true when the database answers a trivial query.
    bool Ping();

private:
    DbUrl url_;
    std::unique_ptr<soci::session> sql_;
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

// The rows of one PostgreSQL result, read in place. The result belongs to
// whoever made the view.
class PgRows {
public:
    explicit PgRows(const pg_result* result) : result_(result) {}

    int Rows() const;
    bool IsNull(int row, int column) const;
    std::string_view Text(int row, int column) const;
    // Throws EDbError when the value is no integer.
    long long Integer(int row, int column) const;

private:
    const pg_result* result_;
};

// A query prepared once on a PostgreSQL session and run through libpq
// itself, for the calls that come most often: one round trip per run with
// the parameters as text, no driver layer in between. The SQL numbers its
// parameters $1, $2, ... A statement belongs to the connection the session
// had when it was made; make it again after a reconnect.
class PgStatement {
public:
    static constexpr int kMaxParams = 16;

    // Throws EDbError when the session is not PostgreSQL, the statement
    // takes more than kMaxParams parameters or cannot be prepared.
    PgStatement(Session& session, const char* sql, int params);
    ~PgStatement();
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    // The server-side name and the parameter count, for sending runs down a
    // PgPipeline.
    const std::string& Name() const { return name_; }
    int Params() const { return params_; }
    pg_conn* Connection() const { return conn_; }

    // Runs with `params` (as many as the statement takes) and keeps its rows
    // until the next run. Throws EDbError with the server's reason.
    void Run(const std::string* params);
    PgRows Result() const { return PgRows(result_); }
    int Rows() const { return Result().Rows(); }
    bool IsNull(int row, int column) const { return Result().IsNull(row, column); }
    std::string_view Text(int row, int column) const { return Result().Text(row, column); }
    long long Integer(int row, int column) const { return Result().Integer(row, column); }

private:
    void Clear();

    pg_conn* conn_;
    std::string name_;
    int params_;
    pg_result* result_ = nullptr;
};

// The clause that locks the rows a SELECT reads until the transaction ends:
// " FOR UPDATE" on PostgreSQL; "" on SQLite, where BEGIN IMMEDIATE holds the
// whole database.
const char* ForUpdate(Backend backend);

// Appends a value to a COPY text line, escaped.
void CopyEscape(std::string& out, std::string_view value);

// Kinds of driver failure the callers turn into answers of their own.
bool IsUniqueViolation(const std::exception& e);
bool IsForeignKeyViolation(const std::exception& e);

}  // namespace orcev::db
