#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"
#include "framework/dbgeral.h"
#include "rtl/variant.h"

namespace orcev {

// A parameter of a query, marked in its text by a colon before its name
// (":P_CDFILIAL"). Its value is always bound to the statement, never put
// into the text.
class TQueryParam {
public:
    explicit TQueryParam(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    const Variant& Value() const { return value_; }
    void SetValue(const Variant& v) { value_ = v; }
    void SetAsString(std::string_view v) { value_ = Variant(v); }
    void SetAsFloat(double v) { value_ = Variant(v); }
    void SetAsInteger(int64_t v) { value_ = Variant(v); }
    void SetAsDateTime(TDateTime v) { value_ = Variant(v); }
    void Clear() { value_ = Variant(); }
    std::string AsString() const { return value_.AsString(); }
    bool IsNull() const { return value_.IsNull(); }

private:
    std::string name_;
    Variant value_;
};

// The parameters of a statement: the text with each ":NAME" replaced by a
// placeholder "$1", "$2", ... in order of appearance, and the names in
// that order (one entry per appearance). Colons inside quoted texts,
// quoted names and comments, and "::" casts, are left alone.
struct TParsedSql {
    std::string Text;
    std::vector<std::string> Names;
};
TParsedSql ParseSqlParams(std::string_view text);

// A read-only query on the shared data module dtmDBGeral, whose rows land
// in the client data set it is, so grids and searches show it like any
// other list.
//
// It holds a generic SQL text and may hold one text per dialect. The
// dialect rule: on an Oracle, MS SQL Server or InterBase database the text
// of that dialect runs when it has any non-blank line, and the generic text
// otherwise; every other database (SQLite and PostgreSQL, which this system
// runs on) runs the generic text.
//
// Declare the fields before the first Open (the fixed field list): a
// declared field takes the column of its name (letter case not counted); a
// column that no field takes is ignored; a declared data field without a
// column is an error naming it. Texts longer than their field are cut to
// its size, as a fixed field list shows them. A query with no declared
// fields takes every column, as text fields sized to the longest value.
//
// Open runs through the UI driver's RunBlocking; errors of the database come
// out as EDatabaseError with the database's reason.
class TADOIBQuery : public TClientDataSet {
public:
    TADOIBQuery();
    ~TADOIBQuery() override;

    // Lines of the texts; the lines are joined with line breaks.
    std::vector<std::string> SQL;
    std::vector<std::string> SQLOracle;
    std::vector<std::string> SQLMSSQL;
    std::vector<std::string> SQLInterBase;

    // The data module it runs on (dtmDBGeral unless set).
    TdtmDBGeral* Connection = dtmDBGeral;

    // The text that runs on a database of this dialect.
    std::string TextFor(TDbDialect dialect) const;

    // The parameters of the text that runs, in order of first appearance.
    // Values survive a change of the text for parameters of the same name.
    std::vector<TQueryParam*> Params();
    // The parameter of that name (letter case not counted); throws
    // EDatabaseError naming it when the text has none.
    TQueryParam* ParamByName(std::string_view name);

    // Runs the text with the parameters bound and loads the rows. A query
    // that is open already stays as it is (Close it first to run again).
    void Open();
    // Close, IsEmpty, fields by name: those of the data set.

private:
    // The parameters of `text`, and the text with its placeholders.
    const TParsedSql& SyncParams(const std::string& text);
    std::vector<TQueryParam> params_;
    std::optional<std::string> parsedFor_;  // the text parsed last
    TParsedSql parsed_;
};

}  // namespace orcev
