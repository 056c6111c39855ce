// db::Statement on PostgreSQL: a query prepared on the server under a name
// of its own and run through libpq with its parameters as text.

#include <atomic>
#include <charconv>

#include "db/statement_p.h"

namespace orcev::db {

DbFailure PgFailure(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return DbFailure::Other;
    std::string_view s(state);
    if (s == "23505")
        return DbFailure::UniqueViolation;
    if (s == "23503")
        return DbFailure::ForeignKeyViolation;
    if (s == "40P01" || s == "55P03")
        return DbFailure::Busy;
    if (s == "57014")
        return DbFailure::Timeout;
    return DbFailure::Other;
}

namespace {

// to_chars ignores the locale and gives the shortest text that reads back to the same value, so
// 0.1 goes as "0.1". The longest double takes 24 characters and the longest long long 20, so 32
// bytes always hold it.
template <class T>
std::string NumberText(T value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

}  // namespace

PgEngine::PgEngine(PGconn* conn, std::string_view sql) : conn_(conn) {
    if (!conn_)
        throw EDbError("a PostgreSQL statement needs a PostgreSQL session");
    int n = HighestParam(sql);
    values_.resize(static_cast<size_t>(n));
    // Every parameter starts as NULL, so one that is never bound is sent as NULL.
    null_.assign(static_cast<size_t>(n), true);
    // Names of our own, apart from the driver's, unique in the process so
    // that statements made again on a long-lived session never collide.
    static std::atomic<unsigned long> serial{0};
    name_ = "orcev_" + std::to_string(++serial);
    PGresult* r = PQprepare(conn_, name_.c_str(), std::string(sql).c_str(), n, nullptr);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // The message belongs to the result, so it is copied before PQclear.
    std::string why = ok ? std::string() : std::string(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok)
        throw EDbError("cannot prepare a query: " + why);
}

// The connection must outlive the engine, since its state is asked here. DEALLOCATE takes the name
// unquoted, which the server folds to lower case: the prefix must stay lower case to match.
PgEngine::~PgEngine() {
    Release();
    // Outside a transaction the name is given back; on a broken connection
    // or inside a transaction it dies with the session.
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE)
        PQclear(PQexec(conn_, ("DEALLOCATE " + name_).c_str()));
}

// Indexes count from 1, as $n does. The checked at() comes first and guards the unchecked
// values_[i]: index 0 wraps to a huge number and throws std::out_of_range.
std::string& PgEngine::Slot(int index) {
    auto i = static_cast<size_t>(index - 1);
    null_.at(i) = false;
    return values_[i];
}

void PgEngine::Bind(int index, std::string_view text) {
    Slot(index).assign(text);
}

void PgEngine::Bind(int index, double value) {
    Slot(index) = NumberText(value);
}

void PgEngine::Bind(int index, long long value) {
    Slot(index) = NumberText(value);
}

void PgEngine::BindNull(int index) {
    null_.at(static_cast<size_t>(index - 1)) = true;
}

void PgEngine::Execute() {
    Release();
    int n = Params();
    std::vector<const char*> values(static_cast<size_t>(n));
    std::vector<int> lengths(static_cast<size_t>(n));
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = null_[i] ? nullptr : values_[i].c_str();
        lengths[i] = static_cast<int>(values_[i].size());
    }
    result_ = PQexecPrepared(conn_, name_.c_str(), n, values.data(), lengths.data(), nullptr, 0);
    ExecStatusType status = PQresultStatus(result_);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        std::string why = result_ ? PQresultErrorMessage(result_) : PQerrorMessage(conn_);
        DbFailure failure = PgFailure(result_);
        Release();
        throw EDbError("query failed: " + why, failure);
    }
}

// With two rows, row_ goes -1, 0, 1, and the third call returns false with row_ still on the last
// row. A command without rows has no tuples, so the first call returns false.
bool PgEngine::Step() {
    if (!result_ || row_ + 1 >= PQntuples(result_))
        return false;
    ++row_;
    return true;
}

void PgEngine::Release() noexcept {
    if (result_)
        PQclear(result_);
    result_ = nullptr;
    row_ = -1;
}

// The view points into result_: it survives Step, but not Release or the next Execute.
std::optional<std::string_view> PgEngine::Text(int column) const {
    if (PQgetisnull(result_, row_, column))
        return std::nullopt;
    return std::string_view(PQgetvalue(result_, row_, column),
                            static_cast<size_t>(PQgetlength(result_, row_, column)));
}

std::optional<double> PgEngine::Number(int column) const {
    auto t = Text(column);
    if (!t)
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), v);
    // The whole text must be the number: "12.50" gives 12.5, while "12abc" or an empty text
    // throws.
    if (ec != std::errc() || end != t->data() + t->size())
        throw EDbError("not a number: " + std::string(*t));
    return v;
}

long long PgEngine::Integer(int column) const {
    auto t = Text(column);
    // NULL reads as 0 here; a caller that must tell them apart asks Text or Number.
    if (!t)
        return 0;
    long long v = 0;
    auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), v);
    if (ec != std::errc() || end != t->data() + t->size())
        throw EDbError("not an integer: " + std::string(*t));
    return v;
}

int PgEngine::Columns() const {
    return result_ ? PQnfields(result_) : 0;
}

std::string_view PgEngine::ColumnName(int column) const {
    const char* name = result_ ? PQfname(result_, column) : nullptr;
    return name ? std::string_view(name) : std::string_view();
}

ColumnType PgEngine::TypeOf(int column) const {
    // By the type's fixed object id (pg_type.h): the integers, the numbers
    // with a fraction, the dates and times; anything else as its text.
    switch (result_ ? PQftype(result_, column) : 0) {
        case 20:  // int8
        case 21:  // int2
        case 23:  // int4
        case 26:  // oid
            return ColumnType::Integer;
        case 700:   // float4
        case 701:   // float8
        case 1700:  // numeric
            return ColumnType::Float;
        case 1082:  // date
        case 1114:  // timestamp
        case 1184:  // timestamptz
            return ColumnType::DateTime;
        default:
            return ColumnType::Text;
    }
}

}  // namespace orcev::db
