/*
 * Runs an SQL query with named parameters and loads its result as a data packet. Open picks the
 * text for the connection's dialect, SyncParams turns its :name markers into numbered ones and
 * keeps the parameter values, and BindText writes those values as text. A blocking call then takes
 * the connection's lock, binds, runs and fetches; each row passes through ColumnValue and, for
 * declared fields, FitValue. The dataset receives its packet only after that call has returned.
 * Parameter values must be set before Open, which copies them before the work starts.
 */
#include "framework/adoibquery.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include "data/field.h"
#include "data/packet.h"
#include "db/session.h"
#include "db/statement.h"
#include "framework/blocking.h"
#include "framework/context.h"
#include "rtl/datetime.h"
#include "rtl/formats.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

// A digit cannot start a name, so the colon in an unquoted 1:2 stays plain text in ParseSqlParams.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// The line breaks must stay: ParseSqlParams ends a "--" comment at the next one, and without it
// the following lines would become part of the comment.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out.push_back('\n');
        out += lines[i];
    }
    return out;
}

// Lines of blanks alone count as no text, so TextFor falls back to the common SQL for them.
bool HasText(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (!Trim(l).empty())
            return true;
    return false;
}

// A parameter's value as the text bound to the statement: numbers in the
// C form ("1.5"), dates in ISO form. Both databases convert a bound text to
// the column's type where it is compared.
std::optional<std::string> BindText(const Variant& v) {
    switch (v.Type()) {
        case TVarType::Null:
            return std::nullopt;
        case TVarType::Boolean:
            return std::string(v.AsBoolean() ? "1" : "0");
        case TVarType::Integer:
            return std::to_string(v.AsInteger());
        case TVarType::Float:
            return FloatToCText(v.AsFloat());
        case TVarType::Date: {
            TDateTime d = v.AsDateTime();
            // The "no date" value is bound as NULL, just like an empty parameter, and not as a
            // real date.
            if (d == TDateTime::NoDate())
                return std::nullopt;
            return DateTimeToISO(d);
        }
        case TVarType::String:
            return v.AsString();
        default:
            throw EDatabaseError(std::string("Tipo de parâmetro não suportado: ") +
                                 VarTypeName(v.Type()));
    }
}

// One column value as it came from the database. Its type is asked before
// its value: reading the value may change what SQLite says of an
// expression's type.
Variant ColumnValue(const db::Rows& r, int i) {
    const db::ColumnType type = r.TypeOf(i);
    const std::optional<std::string_view> text = r.Text(i);
    if (!text)
        return Variant();
    switch (type) {
        case db::ColumnType::Integer:
            return Variant(static_cast<int64_t>(r.Integer(i)));
        case db::ColumnType::Float:
            return Variant(r.Number(i).value_or(0));
        case db::ColumnType::DateTime:
            try {
                return Variant(ISOToDateTime(*text));
            } catch (const EConvertError&) {
                return Variant(std::string(*text));  // a zone or era it does not read
            }
        case db::ColumnType::Text:
            break;
    }
    return Variant(std::string(*text));
}

// Dates keep their ISO form, but floats go through FloatToStr here while BindText uses
// FloatToCText, so the two functions are not interchangeable.
std::string AsText(const Variant& v) {
    switch (v.Type()) {
        case TVarType::Float:
            return FloatToStr(v.AsFloat());
        case TVarType::Date:
            return DateTimeToISO(v.AsDateTime());
        default:
            return v.AsString();
    }
}

// A column value made to fit its declared field.
Variant FitValue(const Variant& v, const TPacketField& f) {
    // NULL stays NULL for every field type; the conversions below can count on a value.
    if (v.IsNull())
        return v;
    switch (f.Type) {
        case TFieldType::String:
        case TFieldType::FixedChar: {
            std::string s = AsText(v);
            // Size counts characters, not bytes: with Size 3, "ação" becomes "açã". A Size of 0
            // means no limit.
            if (f.Size > 0 && Utf8Length(s) > static_cast<size_t>(f.Size))
                s = Utf8Left(s, static_cast<size_t>(f.Size));
            return Variant(std::move(s));
        }
        case TFieldType::Float:
            if (v.Type() == TVarType::String) {
                double d = 0;
                if (!TryCTextToFloat(v.AsString(), d))
                    throw EDatabaseError("Valor não numérico em " + f.Name + ": " + v.AsString());
                return Variant(d);
            }
            return Variant(v.AsFloat());
        case TFieldType::Integer:
            if (v.Type() == TVarType::String)
                return Variant(StrToInt64(v.AsString()));
            return Variant(v.AsInteger());
        case TFieldType::Boolean:
            // For a text, only 1, T, TRUE and S, in either case, mean true; any other text, an
            // empty one included, is false.
            if (v.Type() == TVarType::String) {
                std::string s = UpperCase(v.AsString());
                return Variant(s == "1" || s == "T" || s == "TRUE" || s == "S");
            }
            return Variant(v.AsInteger() != 0);
        case TFieldType::DateTime:
            if (v.Type() == TVarType::String)
                return Variant(ISOToDateTime(v.AsString()));
            return Variant(v.AsDateTime());
    }
    return v;
}

}  // namespace

// Copies the text in one pass and replaces each :name with the next number. A repeated name gets a
// new number every time: "a = :x or b = :X" gives "a = $1 or b = $2" with the names x and X.
// Quoted texts and comments are copied whole, so a colon inside them never makes a parameter.
TParsedSql ParseSqlParams(std::string_view text) {
    TParsedSql out;
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '\'' || c == '"') {  // a quoted text or name, doubled quotes inside
            size_t j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    // A doubled quote is part of the text, as in 'it''s', so both characters are
                    // skipped and the search for the closing one goes on.
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote; when there is none, j is already n and the limit keeps
            // it there.
            j = std::min(j + 1, n);
            out.Text.append(text.substr(i, j - i));
            i = j;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            size_t j = text.find('\n', i);
            if (j == std::string_view::npos)
                j = n;
            out.Text.append(text.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t j = text.find("*/", i + 2);
            j = j == std::string_view::npos ? n : j + 2;
            out.Text.append(text.substr(i, j - i));
            i = j;
        } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
            // Both colons are taken together. Otherwise the second colon of "x::date" would start
            // a parameter called date.
            out.Text.append("::");
            i += 2;
        } else if (c == ':' && i + 1 < n && IsNameStart(text[i + 1])) {
            size_t j = i + 1;
            while (j < n && IsNameChar(text[j])) ++j;
            out.Names.emplace_back(text.substr(i + 1, j - i - 1));
            // The name is already in the list, so its size is the number, starting at 1 as the
            // binding positions in Open do.
            out.Text += "$" + std::to_string(out.Names.size());
            i = j;
        } else {
            out.Text.push_back(c);
            ++i;
        }
    }
    return out;
}

TADOIBQuery::TADOIBQuery() = default;
TADOIBQuery::~TADOIBQuery() = default;

std::string TADOIBQuery::TextFor(TDbDialect dialect) const {
    const std::vector<std::string>* own = nullptr;
    switch (dialect) {
        case TDbDialect::Oracle:
            own = &SQLOracle;
            break;
        case TDbDialect::MSSQL:
            own = &SQLMSSQL;
            break;
        case TDbDialect::InterBase:
            own = &SQLInterBase;
            break;
        case TDbDialect::Generic:
            break;
    }
    // A dialect's own text replaces the common one entirely; the two are never merged.
    return Joined(own && HasText(*own) ? *own : SQL);
}

// Keeps params_ in step with the text: one entry per distinct name, ignoring case, in order of
// first appearance. A changed text replaces the whole vector, which ends the life of pointers
// given out by Params, and the returned reference then shows the new parse.
const TParsedSql& TADOIBQuery::SyncParams(const std::string& text) {
    // The same text as last time: its parameters are those already there.
    if (parsedFor_ && *parsedFor_ == text)
        return parsed_;
    TParsedSql parsed = ParseSqlParams(text);
    std::vector<TQueryParam> next;
    for (const std::string& name : parsed.Names) {
        bool seen = std::any_of(next.begin(), next.end(),
                                [&](const TQueryParam& p) { return SameText(p.Name(), name); });
        if (seen)
            continue;
        TQueryParam p(name);
        // A value set earlier survives a change of text as long as the name is still used;
        // parameters no longer named are dropped.
        for (const TQueryParam& old : params_)
            if (SameText(old.Name(), name))
                p.SetValue(old.Value());
        next.push_back(std::move(p));
    }
    params_ = std::move(next);
    parsed_ = std::move(parsed);
    parsedFor_ = text;
    return parsed_;
}

// The pointers lead into params_ and hold only until a different text is parsed, for instance
// after the SQL or the connection's dialect changes.
std::vector<TQueryParam*> TADOIBQuery::Params() {
    SyncParams(TextFor(Connection ? Connection->Dialect() : TDbDialect::Generic));
    std::vector<TQueryParam*> out;
    for (TQueryParam& p : params_) out.push_back(&p);
    return out;
}

// Parses the current text first, so a parameter can be found and given its value before the query
// has ever been opened.
TQueryParam* TADOIBQuery::ParamByName(std::string_view name) {
    for (TQueryParam* p : Params())
        if (SameText(p->Name(), name))
            return p;
    throw EDatabaseError((Name.empty() ? std::string("Consulta") : Name) + ": parâmetro " +
                         std::string(name) + " não encontrado.");
}

void TADOIBQuery::Open() {
    if (Active())
        return;
    if (!Connection)
        throw EDatabaseError(Name + ": consulta sem conexão.");
    const std::string text = TextFor(Connection->Dialect());
    // A copy, so the work below does not depend on parsed_, which a later SyncParams may replace.
    const TParsedSql parsed = SyncParams(text);

    // The bound values, one per appearance of a parameter (none: NULL).
    std::vector<std::optional<std::string>> values(parsed.Names.size());
    // Names has an entry per appearance but params_ one per name, so a parameter used twice fills
    // two places with the same value.
    for (size_t k = 0; k < parsed.Names.size(); ++k) {
        const TQueryParam* p = nullptr;
        for (const TQueryParam& q : params_)
            if (SameText(q.Name(), parsed.Names[k]))
                p = &q;
        values[k] = p ? BindText(p->Value()) : std::nullopt;
    }

    // The fixed field list, or none (every column then becomes a text field).
    std::vector<TPacketField> declared;
    for (int f = 0; f < FieldCount(); ++f) {
        TField* field = Field(f);
        // A calculated field has no column in the result, and asking for one would fail the lookup
        // by name below.
        if (field->Calculated())
            continue;
        declared.push_back({field->FieldName(), field->DataType(), field->Size()});
    }

    // The host context belongs to this thread; the worker gets a copy.
    const std::string url = HostContext().DatabaseUrl;
    std::shared_ptr<TDataPacket> packet;
    RunBlocking([&] {
        // Held until the last row is read, so opening the session, binding, running and fetching
        // happen as one unit on this connection.
        auto lock = Connection->Lock();
        Connection->Session(url);   // opened, or opened again for a new URL
        std::vector<int> columnOf;  // per packet field, the column it takes
        std::vector<TPacketField> fields = declared;
        std::vector<std::vector<Variant>> rows;
        const bool autoFields = declared.empty();
        const std::string who = Name.empty() ? std::string("Consulta") : Name;
        // One row of the result into the packet's rows.
        auto take = [&](const db::Rows& row) {
            const int columns = row.Columns();
            // The first row fixes which column feeds each field; later rows find columnOf filled
            // and skip the search.
            if (columnOf.empty() && !(fields.empty() && columns == 0)) {
                if (autoFields)
                    for (int c = 0; c < columns; ++c)
                        fields.push_back(
                            {UpperCase(std::string(row.ColumnName(c))), TFieldType::String, 1});
                for (const TPacketField& f : fields) {
                    int at = -1;
                    for (int c = 0; c < columns && at < 0; ++c)
                        if (SameText(row.ColumnName(c), f.Name))
                            at = c;
                    if (at < 0)
                        throw EDatabaseError(who + ": campo " + f.Name +
                                             " não encontrado no resultado.");
                    columnOf.push_back(at);
                }
            }
            std::vector<Variant> out;
            out.reserve(fields.size());
            for (size_t f = 0; f < fields.size(); ++f) {
                Variant v = ColumnValue(row, columnOf[f]);
                if (autoFields) {
                    std::string s = v.IsNull() ? std::string() : AsText(v);
                    // Each automatic field grows to its longest value: texts of 2 and 4 characters
                    // leave a Size of 4. NULL counts as length 0 and is still stored as NULL.
                    fields[f].Size = std::max(fields[f].Size, static_cast<int>(Utf8Length(s)));
                    out.push_back(v.IsNull() ? v : Variant(std::move(s)));
                } else {
                    out.push_back(FitValue(v, fields[f]));
                }
            }
            rows.push_back(std::move(out));
        };
        try {
            // The statement kept with the session, run with this run's
            // values; one that fails is made again next time.
            db::Statement& statement = Connection->Prepared(parsed.Text);
            try {
                for (size_t k = 0; k < values.size(); ++k) {
                    // Positions start at 1, so values[0] goes to $1.
                    const int at = static_cast<int>(k) + 1;
                    if (values[k])
                        statement.Bind(at, std::string_view(*values[k]));
                    else
                        statement.BindNull(at);
                }
                db::Rows result = statement.Run();
                while (result.Next()) take(result);
            } catch (...) {
                // Also reached when a row cannot be taken, such as for a missing field, since take
                // runs inside this block.
                Connection->Forget(parsed.Text);
                throw;
            }
            // Built only after the last row, because the sizes of automatic fields are not final
            // before then.
            packet = std::make_shared<TDataPacket>(fields);
            packet->Reserve(rows.size());
            for (const auto& r : rows) packet->AppendRow(r);
        } catch (const db::EDbError& e) {
            throw EDatabaseError(who + ": " + e.Message());
        } catch (const Exception&) {
            // Errors of this family pass unchanged, while database and other standard errors are
            // reported as EDatabaseError with the query's name in front.
            throw;
        } catch (const std::exception& e) {
            throw EDatabaseError(who + ": " + e.what());
        }
    });
    // Back on the calling thread, where the dataset may be changed; the worker filled only local
    // data.
    if (FieldCount() == 0) {
        for (const TPacketField& f : packet->Fields())
            AddField<TStringField>(f.Name, std::max(f.Size, 1));
    }
    LoadPacket(packet);
}

}  // namespace orcev
