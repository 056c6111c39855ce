#include "framework/adoibquery.h"

#include <soci/soci.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include "data/field.h"
#include "data/packet.h"
#include "db/session.h"
#include "framework/blocking.h"
#include "framework/context.h"
#include "framework/preparedquery_p.h"
#include "rtl/datetime.h"
#include "rtl/formats.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out.push_back('\n');
        out += lines[i];
    }
    return out;
}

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

// One column value as it came from the database.
Variant ColumnValue(const soci::row& r, std::size_t i) {
    if (r.get_indicator(i) == soci::i_null)
        return Variant();
    switch (r.get_properties(i).get_data_type()) {
        case soci::dt_string:
            return Variant(r.get<std::string>(i));
        case soci::dt_double:
            return Variant(r.get<double>(i));
        case soci::dt_integer:
            return Variant(static_cast<int64_t>(r.get<int>(i)));
        case soci::dt_long_long:
            return Variant(static_cast<int64_t>(r.get<long long>(i)));
        case soci::dt_unsigned_long_long:
            return Variant(static_cast<int64_t>(r.get<unsigned long long>(i)));
        case soci::dt_date: {
            std::tm t = r.get<std::tm>(i);
            return Variant(EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                          t.tm_min, t.tm_sec, 0));
        }
        default:
            return Variant(r.get<std::string>(i));
    }
}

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
    if (v.IsNull())
        return v;
    switch (f.Type) {
        case TFieldType::String:
        case TFieldType::FixedChar: {
            std::string s = AsText(v);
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

TParsedSql ParseSqlParams(std::string_view text) {
    TParsedSql out;
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '\'' || c == '"') {  // a quoted text or name, doubled quotes inside
            size_t j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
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
            out.Text.append("::");
            i += 2;
        } else if (c == ':' && i + 1 < n && IsNameStart(text[i + 1])) {
            size_t j = i + 1;
            while (j < n && IsNameChar(text[j])) ++j;
            out.Names.emplace_back(text.substr(i + 1, j - i - 1));
            out.Text += ":p" + std::to_string(out.Names.size());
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
    return Joined(own && HasText(*own) ? *own : SQL);
}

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

std::vector<TQueryParam*> TADOIBQuery::Params() {
    SyncParams(TextFor(Connection ? Connection->Dialect() : TDbDialect::Generic));
    std::vector<TQueryParam*> out;
    for (TQueryParam& p : params_) out.push_back(&p);
    return out;
}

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
    const TParsedSql parsed = SyncParams(text);

    // The bound values, one per appearance of a parameter.
    std::vector<std::string> values(parsed.Names.size());
    std::vector<soci::indicator> inds(parsed.Names.size(), soci::i_ok);
    for (size_t k = 0; k < parsed.Names.size(); ++k) {
        const TQueryParam* p = nullptr;
        for (const TQueryParam& q : params_)
            if (SameText(q.Name(), parsed.Names[k]))
                p = &q;
        std::optional<std::string> v = p ? BindText(p->Value()) : std::nullopt;
        if (v)
            values[k] = std::move(*v);
        else
            inds[k] = soci::i_null;
    }

    // The fixed field list, or none (every column then becomes a text field).
    std::vector<TPacketField> declared;
    for (int f = 0; f < FieldCount(); ++f) {
        TField* field = Field(f);
        if (field->Calculated())
            continue;
        declared.push_back({field->FieldName(), field->DataType(), field->Size()});
    }

    // The host context belongs to this thread; the worker gets a copy.
    const std::string url = HostContext().DatabaseUrl;
    std::shared_ptr<TDataPacket> packet;
    RunBlocking([&] {
        auto lock = Connection->Lock();
        db::Session& session = Connection->Session(url);
        std::vector<int> columnOf;  // per packet field, the column it takes
        std::vector<TPacketField> fields = declared;
        std::vector<std::vector<Variant>> rows;
        const bool autoFields = declared.empty();
        const std::string who = Name.empty() ? std::string("Consulta") : Name;
        // One row of the result into the packet's rows.
        auto take = [&](const soci::row& row) {
            if (columnOf.empty() && !(fields.empty() && row.size() == 0)) {
                if (autoFields)
                    for (std::size_t c = 0; c < row.size(); ++c)
                        fields.push_back(
                            {UpperCase(row.get_properties(c).get_name()), TFieldType::String, 1});
                for (const TPacketField& f : fields) {
                    int at = -1;
                    for (std::size_t c = 0; c < row.size() && at < 0; ++c)
                        if (SameText(row.get_properties(c).get_name(), f.Name))
                            at = static_cast<int>(c);
                    if (at < 0)
                        throw EDatabaseError(who + ": campo " + f.Name +
                                             " não encontrado no resultado.");
                    columnOf.push_back(at);
                }
            }
            std::vector<Variant> out;
            out.reserve(fields.size());
            for (size_t f = 0; f < fields.size(); ++f) {
                Variant v = ColumnValue(row, static_cast<std::size_t>(columnOf[f]));
                if (autoFields) {
                    std::string s = v.IsNull() ? std::string() : AsText(v);
                    fields[f].Size = std::max(fields[f].Size, static_cast<int>(Utf8Length(s)));
                    out.push_back(v.IsNull() ? v : Variant(std::move(s)));
                } else {
                    out.push_back(FitValue(v, fields[f]));
                }
            }
            rows.push_back(std::move(out));
        };
        try {
            if (TPreparedQuery* q = Connection->Prepared(parsed.Text, values.size())) {
                // The kept statement, run again with this run's values.
                q->values = values;
                q->inds = inds;
                try {
                    for (bool got = q->statement.execute(true); got; got = q->statement.fetch())
                        take(q->row);
                } catch (...) {
                    Connection->Forget(parsed.Text);
                    throw;
                }
            } else {
                auto prepared = (session.sql().prepare << parsed.Text);
                for (size_t k = 0; k < values.size(); ++k) prepared, soci::use(values[k], inds[k]);
                soci::rowset<soci::row> rs(prepared);
                for (const soci::row& row : rs) take(row);
            }
            packet = std::make_shared<TDataPacket>(fields);
            packet->Reserve(rows.size());
            for (const auto& r : rows) packet->AppendRow(r);
        } catch (const Exception&) {
            throw;
        } catch (const std::exception& e) {
            throw EDatabaseError(who + ": " + e.what());
        }
    });
    if (FieldCount() == 0) {
        for (const TPacketField& f : packet->Fields())
            AddField<TStringField>(f.Name, std::max(f.Size, 1));
    }
    LoadPacket(packet);
}

}  // namespace orcev
