// db::Statement on SQLite: the engine's own prepared statement, its values
// read straight from the engine's buffers.

#include "db/statement_p.h"

namespace orcev::db {

DbFailure SqliteFailure(sqlite3* conn) {
    switch (sqlite3_extended_errcode(conn)) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return DbFailure::UniqueViolation;
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return DbFailure::ForeignKeyViolation;
    }
    switch (sqlite3_errcode(conn)) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DbFailure::Busy;
    }
    return DbFailure::Other;
}

SqliteEngine::SqliteEngine(sqlite3* conn, std::string_view sql) {
    if (sqlite3_prepare_v3(conn, sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
        throw EDbError(std::string("cannot prepare a query: ") + sqlite3_errmsg(conn));
    int n = HighestParam(sql);
    slots_.resize(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        // Usually $i is the i-th parameter; otherwise it is looked for.
        std::string name = "$" + std::to_string(i);
        const char* at =
            i <= sqlite3_bind_parameter_count(st_) ? sqlite3_bind_parameter_name(st_, i) : nullptr;
        slots_[static_cast<size_t>(i - 1)] =
            at && name == at ? i : sqlite3_bind_parameter_index(st_, name.c_str());
    }
}

SqliteEngine::~SqliteEngine() {
    sqlite3_finalize(st_);
}

void SqliteEngine::Fail(const char* what) {
    // The reason is read before the reset that readies the statement again.
    sqlite3* conn = sqlite3_db_handle(st_);
    EDbError error(std::string(what) + ": " + sqlite3_errmsg(conn), SqliteFailure(conn));
    Release();
    throw error;
}

void SqliteEngine::Unbusy() {
    if (!done_ || pending_)
        Release();
}

int SqliteEngine::Slot(int index) {
    Unbusy();
    return slots_.at(static_cast<size_t>(index - 1));
}

void SqliteEngine::Bind(int index, std::string_view text) {
    sqlite3_bind_text(st_, Slot(index), text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void SqliteEngine::Bind(int index, double value) {
    sqlite3_bind_double(st_, Slot(index), value);
}

void SqliteEngine::Bind(int index, long long value) {
    sqlite3_bind_int64(st_, Slot(index), value);
}

void SqliteEngine::BindNull(int index) {
    sqlite3_bind_null(st_, Slot(index));
}

void SqliteEngine::Execute() {
    Unbusy();
    // The first step runs a write and tells a failure now, not at the first
    // read.
    done_ = false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) {
        pending_ = true;
        return;
    }
    pending_ = false;
    if (rc != SQLITE_DONE)
        Fail("query failed");
    Release();
}

bool SqliteEngine::Step() {
    if (pending_) {
        pending_ = false;
        return true;
    }
    if (done_)
        return false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        Fail("query failed");
    Release();
    return false;
}

void SqliteEngine::Release() noexcept {
    sqlite3_reset(st_);
    pending_ = false;
    done_ = true;
}

std::optional<std::string_view> SqliteEngine::Text(int column) const {
    // No text is SQL NULL, unless the engine ran out of memory converting
    // the value, which it then says. (One call fewer per value than asking
    // the type first; each call takes the connection's lock.)
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
    if (!t) {
        if (sqlite3_errcode(sqlite3_db_handle(st_)) == SQLITE_NOMEM)
            throw EDbError("query failed: out of memory");
        return std::nullopt;
    }
    return std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st_, column)));
}

std::optional<double> SqliteEngine::Number(int column) const {
    if (sqlite3_column_type(st_, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(st_, column);
}

long long SqliteEngine::Integer(int column) const {
    return sqlite3_column_int64(st_, column);
}

int SqliteEngine::Columns() const {
    return sqlite3_column_count(st_);
}

std::string_view SqliteEngine::ColumnName(int column) const {
    const char* name = sqlite3_column_name(st_, column);
    return name ? std::string_view(name) : std::string_view();
}

ColumnType SqliteEngine::TypeOf(int column) const {
    // A column's declared type by SQLite's own affinity rules, dates and
    // times apart (the engine keeps them as it was given them).
    if (const char* declared = sqlite3_column_decltype(st_, column)) {
        std::string t(declared);
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        auto has = [&](const char* part) { return t.find(part) != std::string::npos; };
        if (has("int"))
            return ColumnType::Integer;
        if (has("char") || has("clob") || has("text"))
            return ColumnType::Text;
        if (has("date") || has("time"))
            return ColumnType::DateTime;
        if (has("real") || has("floa") || has("doub") || has("num") || has("dec"))
            return ColumnType::Float;
        return ColumnType::Text;
    }
    switch (sqlite3_column_type(st_, column)) {
        case SQLITE_INTEGER:
            return ColumnType::Integer;
        case SQLITE_FLOAT:
            return ColumnType::Float;
        default:
            return ColumnType::Text;
    }
}

void UseSqliteConnectionsOneThreadAtATime() {
    // SQLITE_MISUSE once the engine is in use: then nothing changes.
    static const int once = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    (void)once;
}

}  // namespace orcev::db
