#pragma once

// The one way the server reads and writes its database: a statement
// prepared once on a session and run many times, whichever engine is under
// it (SQLite through its own C interface, PostgreSQL through libpq); the
// desk's look-ups read through it too.
//
// Thread-safety: a statement belongs to its session and to the one thread
// that uses the session.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/session.h"

namespace orcev::db {

class PgPipeline;
class Rows;

// What a column of a result holds, for readers that take the columns of any
// query (the desk's look-ups): by the column's declared type, or, for an
// expression on SQLite, by the value in the current row.
enum class ColumnType { Text, Integer, Float, DateTime };

// The SQL numbers its parameters $1, $2, ... on both engines (SQLite takes
// "$1" as a parameter's name; each is bound by that name, so a parameter
// may appear more than once and in any order). Values are bound before each
// Run() and kept until bound again. A statement belongs to the connection
// its session had when it was made: make it again after Session::Reconnect.
class Statement {
public:
    // Throws EDbError with the engine's reason when the SQL cannot be
    // prepared.
    Statement(Session& session, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The highest $n of the SQL.
    int Params() const;

    // REQUIRES: 1 <= index <= Params(). A number travels exactly (its
    // shortest round-trip text on PostgreSQL).
    void Bind(int index, std::string_view text);
    void Bind(int index, double value);
    void Bind(int index, long long value);
    void Bind(int index, const std::optional<double>& value);
    void BindNull(int index);
    // Binds every parameter from texts, in order (as many as Params()).
    void BindTexts(const std::string* texts);

    // Runs with the values bound and answers its rows (none for a write).
    // Throws EDbError with the engine's reason (and its Failure()). Only one
    // Rows of a statement at a time.
    Rows Run();

    class Engine;

private:
    friend class PgPipeline;
    std::unique_ptr<Engine> engine_;
};

// The rows of one run, read one at a time. The statement holds them (and,
// on SQLite, the connection's read snapshot) until the Rows are gone or
// Next() says there are no more.
class Rows {
public:
    explicit Rows(Statement::Engine& engine) : engine_(&engine) {}
    ~Rows();
    Rows(Rows&& other) noexcept : engine_(other.engine_) { other.engine_ = nullptr; }
    Rows& operator=(Rows&&) = delete;
    Rows(const Rows&) = delete;

    // Moves to the next row; false after the last. Throws EDbError.
    bool Next();

    // Values of the current row by column, 0-based. A text is valid until
    // the next Next(); SQL NULL is nullopt (an integer reads it as 0).
    std::optional<std::string_view> Text(int column) const;
    std::optional<double> Number(int column) const;
    long long Integer(int column) const;
    bool IsNull(int column) const;

    // The result's columns: how many, each one's name as the query gives it
    // (valid while the Rows are) and what it holds.
    int Columns() const;
    std::string_view ColumnName(int column) const;
    ColumnType TypeOf(int column) const;

private:
    Statement::Engine* engine_;
};

// The clause that locks the rows a SELECT reads until the transaction ends:
// " FOR UPDATE" on PostgreSQL; "" on SQLite, where BEGIN IMMEDIATE holds the
// whole database.
const char* ForUpdate(Backend backend);

// The first column of the first row of `sql` (no parameters) as text;
// nullopt when there is no row or the value is NULL. For one-off reads:
// tools, tests, benchmarks. Throws EDbError.
std::optional<std::string> QueryValue(Session& session, std::string_view sql);
// The same read as a number (0 for no row or NULL).
long long QueryInteger(Session& session, std::string_view sql);

}  // namespace orcev::db
