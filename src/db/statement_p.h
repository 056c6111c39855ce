#pragma once

// The engines behind db::Statement. Internal to the db library.
//
// Thread-safety: as db::Statement's.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/native_p.h"
#include "db/statement.h"

namespace orcev::db {

class Statement::Engine {
public:
    virtual ~Engine();
    virtual int Params() const = 0;
    virtual void Bind(int index, std::string_view text) = 0;
    virtual void Bind(int index, double value) = 0;
    virtual void Bind(int index, long long value) = 0;
    virtual void BindNull(int index) = 0;
    // Runs; the cursor stands before the first row.
    virtual void Execute() = 0;
    virtual bool Step() = 0;
    // Lets go of the rows (and of SQLite's read snapshot). Never throws.
    virtual void Release() noexcept = 0;
    virtual std::optional<std::string_view> Text(int column) const = 0;
    virtual std::optional<double> Number(int column) const = 0;
    virtual long long Integer(int column) const = 0;
    virtual int Columns() const = 0;
    virtual std::string_view ColumnName(int column) const = 0;
    virtual ColumnType TypeOf(int column) const = 0;
};

// The highest $n in `sql`. The statements are the program's own text; a $
// inside a quoted literal would count too, and none of ours has one.
int HighestParam(std::string_view sql);

class SqliteEngine final : public Statement::Engine {
public:
    SqliteEngine(sqlite3* conn, std::string_view sql);
    ~SqliteEngine() override;
    int Params() const override { return static_cast<int>(slots_.size()); }
    void Bind(int index, std::string_view text) override;
    void Bind(int index, double value) override;
    void Bind(int index, long long value) override;
    void BindNull(int index) override;
    void Execute() override;
    bool Step() override;
    void Release() noexcept override;
    std::optional<std::string_view> Text(int column) const override;
    std::optional<double> Number(int column) const override;
    long long Integer(int column) const override;
    int Columns() const override;
    std::string_view ColumnName(int column) const override;
    ColumnType TypeOf(int column) const override;

private:
    [[noreturn]] void Fail(const char* what);
    // The statement's own index of $n, for each n (0 when the SQL lacks it).
    int Slot(int index);
    void Unbusy();

    sqlite3_stmt* st_ = nullptr;
    std::vector<int> slots_;
    bool pending_ = false;  // Execute stepped onto a row Step has not given yet
    bool done_ = true;
};

// A query prepared on the PostgreSQL server under a name of its own, run
// with its parameters as text: one round trip per run. Its rows are the
// whole result, which libpq holds.
class PgEngine final : public Statement::Engine {
public:
    PgEngine(PGconn* conn, std::string_view sql);
    ~PgEngine() override;
    int Params() const override { return static_cast<int>(values_.size()); }
    void Bind(int index, std::string_view text) override;
    void Bind(int index, double value) override;
    void Bind(int index, long long value) override;
    void BindNull(int index) override;
    void Execute() override;
    bool Step() override;
    void Release() noexcept override;
    std::optional<std::string_view> Text(int column) const override;
    std::optional<double> Number(int column) const override;
    long long Integer(int column) const override;
    int Columns() const override;
    std::string_view ColumnName(int column) const override;
    ColumnType TypeOf(int column) const override;

    // For sending runs down a PgPipeline.
    const std::string& Name() const { return name_; }
    PGconn* Connection() const { return conn_; }

private:
    std::string& Slot(int index);

    PGconn* conn_;
    std::string name_;
    std::vector<std::string> values_;
    std::vector<bool> null_;
    PGresult* result_ = nullptr;
    int row_ = -1;
};

}  // namespace orcev::db
