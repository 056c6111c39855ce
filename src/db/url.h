#pragma once

// Database URLs and the errors of the db library.
//
// Thread-safety: values and pure functions.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/exceptions.h"

namespace orcev::db {

enum class Backend { Sqlite, Postgresql };

// What kind of failure the engine reported, for callers that answer some
// of them with words of their own.
// Busy: a lock was not had in time (SQLite's write lock, a PostgreSQL row
// lock under lock_timeout, a deadlock). Timeout: a statement ran past
// PostgreSQL's statement_timeout.
enum class DbFailure { Other, UniqueViolation, ForeignKeyViolation, Busy, Timeout };

// A database that cannot be reached, a URL that cannot be read, or a statement
// that failed. The message never holds a password.
class EDbError : public Exception {
public:
    explicit EDbError(std::string message, DbFailure failure = DbFailure::Other)
        : Exception(std::move(message)), failure_(failure) {}
    DbFailure Failure() const noexcept { return failure_; }

private:
    DbFailure failure_;
};

// Where the data lives:
//   sqlite:PATH                          a file (created when missing, unless create is off)
//   postgresql://user@host:port/dbname   a server; postgres:// is the same
// A PostgreSQL password never goes in the URL: it comes from PGPASSWORD or
// from the password file (PGPASSFILE, default ~/.pgpass), which the client
// library reads itself. A URL that carries one is refused.
struct DbUrl {
    Backend backend = Backend::Sqlite;
    std::string path;  // SQLite
    std::string user;  // PostgreSQL, each may be empty (libpq defaults)
    std::string host;
    std::string port;
    std::string dbname;
    std::string sslmode;  // from "?sslmode=..."; empty when not given
    // libpq's other options of the URL ("?connect_timeout=3"), as given.
    std::vector<std::pair<std::string, std::string>> options;
    // SQLite: false opens only a file that exists (a server must not make an
    // empty database out of a wrong path); true creates a missing one.
    bool create = true;
    // Bounds of a session's waits, set by the program (never from the URL);
    // zero keeps the engine's own. lock_timeout: how long a statement waits
    // for a lock (SQLite's busy timeout, 10 s when zero; PostgreSQL's
    // lock_timeout). statement_timeout: how long one statement may run
    // (PostgreSQL).
    std::chrono::milliseconds lock_timeout{0};
    std::chrono::milliseconds statement_timeout{0};

    // PostgreSQL: libpq's connection string, no password in it. SQLite: the
    // file's path.
    std::string ConnectString() const;
    // A form fit for logs and messages.
    std::string Display() const;
    // The same server with another database name.
    DbUrl WithDatabase(std::string name) const;
};

// Throws EDbError with the reason.
DbUrl ParseDbUrl(std::string_view url);

}  // namespace orcev::db
