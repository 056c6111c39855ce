#include "db/session.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <charconv>

namespace orcev::db {

namespace {

// The driver's text, without anything that could carry a secret: SOCI's
// messages hold the statement and the server's reason, and we never put a
// password into a connection string.
std::string Reason(const std::exception& e) {
    return e.what();
}

}  // namespace

Session::Session(const DbUrl& url) : url_(url) {
    try {
        if (url_.backend == Backend::Sqlite) {
            sql_ = std::make_unique<soci::session>(*soci::factory_sqlite3(), url_.ConnectString());
            Exec("PRAGMA busy_timeout = 10000");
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

Session::~Session() = default;

sqlite3* Session::NativeSqlite() {
    if (url_.backend != Backend::Sqlite)
        return nullptr;
    return static_cast<soci::sqlite3_session_backend*>(sql_->get_backend())->conn_;
}

pg_conn* Session::NativePostgresql() {
    if (url_.backend != Backend::Postgresql)
        return nullptr;
    return static_cast<soci::postgresql_session_backend*>(sql_->get_backend())->conn_;
}

PgStatement::PgStatement(Session& session, const char* sql, int params)
    : conn_(session.NativePostgresql()), params_(params) {
    if (!conn_)
        throw EDbError("a libpq statement needs a PostgreSQL session");
    if (params < 0 || params > kMaxParams)
        throw EDbError("too many parameters for a libpq statement");
    // Names of our own, apart from the driver's, unique in the process so
    // that statements made again on a long-lived session never collide.
    static std::atomic<unsigned long> serial{0};
    name_ = "orcev_" + std::to_string(++serial);
    PGresult* r = PQprepare(conn_, name_.c_str(), sql, params, nullptr);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string why = ok ? std::string() : std::string(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok)
        throw EDbError("cannot prepare a query: " + why);
}

PgStatement::~PgStatement() {
    Clear();
    // Outside a transaction the name is given back; on a broken connection
    // or inside a transaction it dies with the session.
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE)
        PQclear(PQexec(conn_, ("DEALLOCATE " + name_).c_str()));
}

void PgStatement::Clear() {
    if (result_)
        PQclear(result_);
    result_ = nullptr;
}

void PgStatement::Run(const std::string* params) {
    Clear();
    const char* values[kMaxParams];
    int lengths[kMaxParams];
    for (int i = 0; i < params_; ++i) {
        values[i] = params[i].c_str();
        lengths[i] = static_cast<int>(params[i].size());
    }
    result_ = PQexecPrepared(conn_, name_.c_str(), params_, values, lengths, nullptr, 0);
    if (PQresultStatus(result_) != PGRES_TUPLES_OK) {
        std::string why = result_ ? PQresultErrorMessage(result_) : PQerrorMessage(conn_);
        Clear();
        throw EDbError("query failed: " + why);
    }
}

int PgRows::Rows() const {
    return result_ ? PQntuples(result_) : 0;
}

bool PgRows::IsNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

std::string_view PgRows::Text(int row, int column) const {
    return std::string_view(PQgetvalue(result_, row, column),
                            static_cast<size_t>(PQgetlength(result_, row, column)));
}

long long PgRows::Integer(int row, int column) const {
    std::string_view t = Text(row, column);
    long long v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        throw EDbError("not an integer: " + std::string(t));
    return v;
}

void Session::Exec(const std::string& statement) {
    *sql_ << statement;
}

void Session::CopyIn(const std::string& target, const std::string& rows) {
    if (url_.backend != Backend::Postgresql)
        throw EDbError("COPY is a PostgreSQL statement");
    PGconn* conn = static_cast<soci::postgresql_session_backend*>(sql_->get_backend())->conn_;
    PGresult* r = PQexec(conn, ("COPY " + target + " FROM STDIN").c_str());
    bool started = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!started)
        throw EDbError(std::string("COPY into ") + target + " failed: " + PQerrorMessage(conn));
    bool sent = PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) == 1;
    if (PQputCopyEnd(conn, sent ? nullptr : "send failed") != 1)
        throw EDbError(std::string("COPY into ") + target + " failed: " + PQerrorMessage(conn));
    std::string error;
    while ((r = PQgetResult(conn)) != nullptr) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    if (!error.empty())
        throw EDbError("COPY into " + target + " failed: " + error);
}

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
    try {
        int one = 0;
        *sql_ << "SELECT 1", soci::into(one);
        return one == 1;
    } catch (const std::exception&) {
        return false;
    }
}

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
    open_ = false;
}

const char* ForUpdate(Backend backend) {
    return backend == Backend::Postgresql ? " FOR UPDATE" : "";
}

bool IsUniqueViolation(const std::exception& e) {
    if (auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e))
        return pg->sqlstate() == "23505";
    if (auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&e)) {
        std::string what = e.what();
        return lite->result() == SQLITE_CONSTRAINT &&
               (what.find("UNIQUE") != std::string::npos ||
                what.find("PRIMARY KEY") != std::string::npos);
    }
    return false;
}

bool IsForeignKeyViolation(const std::exception& e) {
    if (auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e))
        return pg->sqlstate() == "23503";
    if (auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&e)) {
        return lite->result() == SQLITE_CONSTRAINT &&
               std::string(e.what()).find("FOREIGN KEY") != std::string::npos;
    }
    return false;
}

}  // namespace orcev::db
