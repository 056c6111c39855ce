/*
 * Chooses the engine once, when a statement is made, and forwards every later call to it through
 * Statement::Engine's virtual methods. Run() executes the query and hands out Rows that point at
 * the same engine, so the Statement must outlive them, and Next() must have returned true before a
 * value is read.
 */
#include "db/statement.h"

#include "db/statement_p.h"

namespace orcev::db {

Statement::Engine::~Engine() = default;

// A gap still counts: "$1, $3" gives 3, so index 2 is accepted as well. A $ without digits after
// it is passed over.
int HighestParam(std::string_view sql) {
    int highest = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '$')
            continue;
        int n = 0;
        size_t j = i + 1;
        for (; j < sql.size() && sql[j] >= '0' && sql[j] <= '9'; ++j) n = n * 10 + (sql[j] - '0');
        if (j > i + 1 && n > highest)
            highest = n;
    }
    return highest;
}

Statement::Statement(Session& session, std::string_view sql) {
    // Any session without an SQLite handle goes to PgEngine, whose constructor throws when its
    // connection is null too.
    if (sqlite3* lite = NativeSqlite(session))
        engine_ = std::make_unique<SqliteEngine>(lite, sql);
    else
        engine_ = std::make_unique<PgEngine>(NativePostgresql(session), sql);
}

// Defined here because the header only declares Engine, and unique_ptr needs the complete type to
// delete it.
Statement::~Statement() = default;

int Statement::Params() const {
    return engine_->Params();
}

void Statement::Bind(int index, std::string_view text) {
    engine_->Bind(index, text);
}

void Statement::Bind(int index, double value) {
    engine_->Bind(index, value);
}

void Statement::Bind(int index, long long value) {
    engine_->Bind(index, value);
}

void Statement::Bind(int index, const std::optional<double>& value) {
    if (value)
        engine_->Bind(index, *value);
    else
        engine_->BindNull(index);
}

void Statement::BindNull(int index) {
    engine_->BindNull(index);
}

void Statement::BindTexts(const std::string* texts) {
    for (int i = 0; i < engine_->Params(); ++i) engine_->Bind(i + 1, std::string_view(texts[i]));
}

Rows Statement::Run() {
    engine_->Execute();
    return Rows(*engine_);
}

Rows::~Rows() {
    // Null after a move, so a moved-from Rows does not release rows the new one still reads.
    if (engine_)
        engine_->Release();
}

bool Rows::Next() {
    return engine_->Step();
}

std::optional<std::string_view> Rows::Text(int column) const {
    return engine_->Text(column);
}

std::optional<double> Rows::Number(int column) const {
    return engine_->Number(column);
}

long long Rows::Integer(int column) const {
    return engine_->Integer(column);
}

bool Rows::IsNull(int column) const {
    return !engine_->Text(column).has_value();
}

int Rows::Columns() const {
    return engine_->Columns();
}

std::string_view Rows::ColumnName(int column) const {
    return engine_->ColumnName(column);
}

ColumnType Rows::TypeOf(int column) const {
    return engine_->TypeOf(column);
}

const char* ForUpdate(Backend backend) {
    return backend == Backend::Postgresql ? " FOR UPDATE" : "";
}

std::optional<std::string> QueryValue(Session& session, std::string_view sql) {
    Statement st(session, sql);
    Rows rows = st.Run();
    if (!rows.Next())
        return std::nullopt;
    auto text = rows.Text(0);
    // Copied into a string because the view points into the engine's buffers, which are released
    // when rows goes.
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

long long QueryInteger(Session& session, std::string_view sql) {
    Statement st(session, sql);
    Rows rows = st.Run();
    // A value of 1.5 reads as 1 on SQLite but throws on PostgreSQL, where the whole text must
    // parse as an integer.
    return rows.Next() ? rows.Integer(0) : 0;
}

}  // namespace orcev::db
