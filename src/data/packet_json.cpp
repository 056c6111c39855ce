/*
 * Turns packets and change logs into JSON and back, both as boost documents and as text. The text
 * encoders write directly from the stored values without building a document. DecodePacket first
 * streams the text through TPacketSax into the column store; if that refuses, it parses the same
 * text again into a document, and PacketFromJson either accepts it or throws the exact message.
 * Change logs are decoded through a document alone. FieldsFromJson judges field lists on both
 * routes, and ExactDouble reads their fractional numbers, so the routes agree. Encoders that take
 * `out` append to it, and an exception leaves the part already written there.
 */
#include "data/packet_json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>

#include "data/packet_p.h"
#include "rtl/jsonwriter.h"

namespace orcev {

namespace json = boost::json;

namespace {

// The phrases carry their article because they follow "não" in messages. The three number kinds
// share one phrase, as the difference means nothing to a reader.
const char* KindName(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null:
            return "nulo";
        case json::kind::bool_:
            return "um valor lógico";
        case json::kind::int64:
        case json::kind::uint64:
        case json::kind::double_:
            return "um número";
        case json::kind::string:
            return "um texto";
        case json::kind::array:
            return "uma lista";
        case json::kind::object:
            return "um objeto";
    }
    return "?";
}

[[noreturn]] void Fail(const std::string& what, const std::string& text) {
    throw EPacketError(what + ": " + text);
}

// Compares with the names the encoder writes, case included. A new field type must be added to
// this list, or its packets can be written but not read back. `t` is untouched when nothing
// matches.
bool ParseFieldType(std::string_view s, TFieldType& t) {
    static const TFieldType all[] = {TFieldType::String,  TFieldType::FixedChar,
                                     TFieldType::Float,   TFieldType::Integer,
                                     TFieldType::Boolean, TFieldType::DateTime};
    for (TFieldType x : all)
        if (s == FieldTypeWireName(x)) {
            t = x;
            return true;
        }
    return false;
}

std::vector<TPacketField> FieldsFromJson(const json::value& v, const std::string& what) {
    if (!v.is_array())
        Fail(what, std::string("\"fields\" deve ser uma lista, não ") + KindName(v));
    std::vector<TPacketField> fields;
    const auto& arr = v.get_array();
    fields.reserve(arr.size());
    for (size_t i = 0; i < arr.size(); ++i) {
        // Messages name a field by its position until its "name" has been read, and by that name
        // afterwards. So a bad "type" placed before "name" is reported under "campo 1", and one
        // placed after it under the field's own name.
        std::string at = "campo " + std::to_string(i + 1);
        if (!arr[i].is_object())
            Fail(what, at + " deve ser um objeto, não " + KindName(arr[i]));
        TPacketField f;
        bool hasName = false, hasType = false;
        for (const auto& kv : arr[i].get_object()) {
            std::string_view key = kv.key();
            const json::value& x = kv.value();
            if (key == "name") {
                if (!x.is_string() || x.get_string().empty())
                    Fail(what, at + ": \"name\" deve ser um texto não vazio");
                f.Name = std::string(x.get_string());
                at = "campo " + f.Name;
                hasName = true;
            } else if (key == "type") {
                if (!x.is_string() || !ParseFieldType(x.get_string(), f.Type))
                    Fail(what, at + ": \"type\" deve ser string, fixedchar, float, integer, "
                                    "boolean ou datetime");
                hasType = true;
            } else if (key == "size") {
                if (!x.is_int64() && !x.is_uint64())
                    Fail(what, at + ": \"size\" deve ser um número inteiro");
                // An unsigned value above INT64_MAX is capped there instead of being cast out of
                // range; the check below then refuses it.
                auto n = x.is_int64()
                             ? x.get_int64()
                             : static_cast<int64_t>(std::min<uint64_t>(x.get_uint64(), INT64_MAX));
                if (n < 0 || n > 1000000000)
                    Fail(what, at + ": \"size\" fora do intervalo");
                // The upper bound of 1000000000 fits an int, so the cast loses nothing. A field
                // without "size" keeps 0, which means no limit.
                f.Size = static_cast<int>(n);
            } else {
                Fail(what, at + ": membro desconhecido \"" + std::string(key) + "\"");
            }
        }
        if (!hasName)
            Fail(what, at + " não tem \"name\"");
        if (!hasType)
            Fail(what, at + " não tem \"type\"");
        // The packet and change log constructors refuse duplicates as well, but their message
        // speaks of a data packet in both cases; checking here lets `what` name the right one.
        for (const auto& g : fields)
            if (g.Name == f.Name)
                Fail(what, "campo " + f.Name + " aparece duas vezes");
        fields.push_back(std::move(f));
    }
    return fields;
}

// A value of field f from JSON, checked against the field's type and size.
Variant ValueFromJson(const TPacketField& f, const json::value& x, const std::string& place) {
    // Throws in every case. The Variant return type is there so that callers can write `return
    // wrong(...)`.
    auto wrong = [&](const char* expected) -> Variant {
        throw EPacketError(place + ": esperado " + expected + ", não " + KindName(x));
    };
    // Null is accepted for every field type, so it is settled before the type is looked at.
    if (x.is_null())
        return Variant();
    switch (f.Type) {
        case TFieldType::String:
        case TFieldType::FixedChar: {
            if (!x.is_string())
                return wrong("um texto");
            std::string_view s = x.get_string();
            if (f.Size > 0 && Utf8Length(s) > static_cast<size_t>(f.Size))
                throw EPacketError(place + ": texto com mais de " + std::to_string(f.Size) +
                                   " caracteres");
            return Variant(s);
        }
        case TFieldType::Float:
            // A Float field takes the three number kinds, because WriteDouble writes 1.0 as "1",
            // which parses as an integer. Whole numbers beyond 2^53 are rounded to a double.
            if (x.is_double()) {
                // ExactDouble already keeps infinities out of parsed text; this covers a document
                // built in memory.
                if (!std::isfinite(x.get_double()))
                    throw EPacketError(place + ": número sem valor finito");
                return Variant(x.get_double());
            }
            if (x.is_int64())
                return Variant(static_cast<double>(x.get_int64()));
            if (x.is_uint64())
                return Variant(static_cast<double>(x.get_uint64()));
            return wrong("um número");
        case TFieldType::Integer:
            if (x.is_int64())
                return Variant(x.get_int64());
            // The parser gives this kind to whole numbers too large for int64, such as
            // 9223372036854775808, hence the message about range. A number like 5.0 is a double
            // and gets the other message.
            if (x.is_uint64())
                throw EPacketError(place + ": número inteiro fora do intervalo");
            return wrong("um número inteiro");
        case TFieldType::Boolean:
            if (!x.is_bool())
                return wrong("um valor lógico");
            return Variant(x.get_bool());
        case TFieldType::DateTime: {
            if (!x.is_string())
                return wrong("uma data ISO em texto");
            // The converter's error knows nothing of the packet, so it is replaced by one that
            // names the row and field.
            try {
                return Variant(ISOToDateTime(x.get_string()));
            } catch (const EConvertError&) {
                throw EPacketError(place + ": '" + std::string(x.get_string()) +
                                   "' não é uma data ISO (AAAA-MM-DDTHH:MM:SS)");
            }
        }
    }
    return Variant();
}

std::vector<Variant> RowFromJson(const std::vector<TPacketField>& fields, const json::value& r,
                                 const std::string& what) {
    if (!r.is_array())
        throw EPacketError(what + " deve ser uma lista, não " + KindName(r));
    const auto& a = r.get_array();
    // Must come before the loop, which uses one index for the values and the fields.
    if (a.size() != fields.size())
        throw EPacketError(what + " tem " + std::to_string(a.size()) + " valores para " +
                           std::to_string(fields.size()) + " campos");
    std::vector<Variant> row;
    row.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        row.push_back(ValueFromJson(fields[i], a[i], what + ", campo " + fields[i].Name));
    return row;
}

// A date outside years 1 to 9999 has no text that the decoder takes back.
[[noreturn]] void DateOutOfRange(const std::string& field) {
    throw EPacketError("Campo " + field +
                       ": data fora do intervalo de 01/01/0001 a 31/12/9999, não pode ser enviada");
}

[[noreturn]] void NotUtf8(const std::string& field) {
    throw EPacketError("Campo " + field + ": texto que não é UTF-8 válido não pode ser enviado");
}

// A field's name goes out as JSON text, so it must be UTF-8 as a text
// value must; it is named as the database's text would be shown.
void CheckFieldName(const std::string& name) {
    if (!Utf8IsValid(name))
        throw EPacketError("Campo " + DatabaseTextToUtf8(name) +
                           ": nome que não é UTF-8 válido não pode ser enviado");
}

// The document counterpart of WriteVariant; the two must follow the same rules, or the two forms
// of one packet would differ.
json::value VariantToJson(const TPacketField& f, const Variant& v) {
    if (v.IsNull())
        return nullptr;
    switch (f.Type) {
        case TFieldType::String:
        case TFieldType::FixedChar: {
            std::string text = v.AsString();
            if (!Utf8IsValid(text))
                NotUtf8(f.Name);
            return json::string(text);
        }
        case TFieldType::Float:
            return v.AsFloat();
        case TFieldType::Integer:
            return v.AsInteger();
        case TFieldType::Boolean:
            return v.AsBoolean();
        case TFieldType::DateTime: {
            TDateTime d = v.AsDateTime();
            // A date that stands for "no date" goes out as null and therefore comes back as Null,
            // not as the same special date.
            if (d.IsNoDate())
                return nullptr;
            if (!InDateRange(d))
                DateOutOfRange(f.Name);
            return json::string(DateTimeToISO(d));
        }
    }
    return nullptr;
}

json::array FieldsToJson(const std::vector<TPacketField>& fields) {
    json::array a;
    a.reserve(fields.size());
    for (const auto& f : fields) {
        CheckFieldName(f.Name);
        json::object o;
        o["name"] = f.Name;
        o["type"] = FieldTypeWireName(f.Type);
        // Size has a meaning for text alone, so it is left out for the other types, and the
        // decoder gives those 0.
        if (f.Type == TFieldType::String || f.Type == TFieldType::FixedChar)
            o["size"] = f.Size;
        a.push_back(std::move(o));
    }
    return a;
}

json::array RowToJson(const std::vector<TPacketField>& fields, const std::vector<Variant>& row) {
    json::array a;
    a.reserve(row.size());
    // Relies on the row having no more values than there are fields; TDeltaPacket::Add has made
    // sure that they are equal in number.
    for (size_t i = 0; i < row.size(); ++i) a.push_back(VariantToJson(fields[i], row[i]));
    return a;
}

// ---------------------------------------------------------------------------
// Text writer: the encoders write JSON text straight from the store.

void WriteDouble(std::string& out, double d, const std::string& field) {
    // JSON has no form for NaN or infinity, so such a value stops the encoding with the field's
    // name.
    if (!std::isfinite(d))
        throw EPacketError("Campo " + field + ": um número que não é finito não pode ser enviado");
    if (d == 0 && std::signbit(d)) {
        out.append("-0.0");  // "-0" would read back as the whole number 0
        return;
    }
    // Without a format argument to_chars gives the shortest text that reads back as the same
    // double. That is at most 24 characters, so 32 bytes suffice and the error code need not be
    // tested.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

void WriteText(std::string& out, std::string_view text, const std::string& field) {
    // The JSON writer reports bad UTF-8 without knowing the field, so the error is rethrown as one
    // that names it.
    try {
        AppendJsonString(out, text);
    } catch (const EConvertError&) {
        NotUtf8(field);
    }
}

void WriteInt(std::string& out, int64_t i) {
    // The longest value, -9223372036854775808, takes 20 characters.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
}

void WriteDate(std::string& out, TDateTime d, const std::string& field) {
    // Same rule as in VariantToJson: "no date" is written as null.
    if (d.IsNoDate()) {
        out.append("null");
        return;
    }
    try {
        AppendJsonDate(out, d);
    } catch (const EConvertError&) {
        DateOutOfRange(field);
    }
}

// Writes the member without the enclosing braces; the caller opens the object before and adds
// "rows" or "changes" after. Coming first matters for packets: TPacketSax cannot place row values
// before it knows the columns, and refuses a packet in the other order.
void WriteFields(std::string& out, const std::vector<TPacketField>& fields) {
    out.append("\"fields\":[");
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out.push_back(',');
        // Goes before AppendJsonString, whose own error for bad UTF-8 would not be an
        // EPacketError.
        CheckFieldName(fields[i].Name);
        out.append("{\"name\":");
        AppendJsonString(out, fields[i].Name);
        out.append(",\"type\":\"");
        out.append(FieldTypeWireName(fields[i].Type));
        out.push_back('"');
        if (fields[i].Type == TFieldType::String || fields[i].Type == TFieldType::FixedChar) {
            out.append(",\"size\":");
            WriteInt(out, fields[i].Size);
        }
        out.push_back('}');
    }
    out.push_back(']');
}

void WriteVariant(std::string& out, const TPacketField& f, const Variant& v) {
    if (v.IsNull()) {
        out.append("null");
        return;
    }
    // The field's type picks the form, not the value's, so an integer held for a Float field is
    // written by WriteDouble.
    switch (f.Type) {
        case TFieldType::String:
        case TFieldType::FixedChar:
            WriteText(out, v.AsString(), f.Name);
            break;
        case TFieldType::Float:
            WriteDouble(out, v.AsFloat(), f.Name);
            break;
        case TFieldType::Integer:
            WriteInt(out, v.AsInteger());
            break;
        case TFieldType::Boolean:
            out.append(v.AsBoolean() ? "true" : "false");
            break;
        case TFieldType::DateTime:
            WriteDate(out, v.AsDateTime(), f.Name);
            break;
    }
}

void WriteRow(std::string& out, const std::vector<TPacketField>& fields,
              const std::vector<Variant>& row) {
    out.push_back('[');
    for (size_t i = 0; i < row.size(); ++i) {
        if (i)
            out.push_back(',');
        WriteVariant(out, fields[i], row[i]);
    }
    out.push_back(']');
}

// `what` opens the error message and tells a packet from a change log.
json::value ParseText(std::string_view text, const char* what) {
    boost::system::error_code ec;
    // A packet nests four deep; anything deeper is not one.
    json::value v = ParseJsonExact(text, 16, json::storage_ptr(), ec);
    if (ec)
        throw EPacketError(std::string(what) + ": JSON inválido (" + ec.message() + ")");
    return v;
}

// Whether the text of a JSON number is below 1 in magnitude: of a number that
// is out of a double's range, whether it is too small rather than too large.
bool BelowOne(std::string_view text) {
    // Works out n such that the number lies from 10^(n-1) up to but not including 10^n; it is
    // below 1 when n is 0 or less. For "0.00012e-400" the three zeros after the point give -3, and
    // the exponent makes it -403: too small. For "123e400" three digits plus 400 give 403: too
    // large.
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    // The decimal exponent of the first significant digit, plus one.
    int64_t lead = 0;
    // JSON allows no leading zeros, so a first digit of 0 means the whole part is 0. The zeros
    // right after the point then push the first significant digit down.
    if (i < text.size() && text[i] == '0') {
        ++i;
        if (i < text.size() && text[i] == '.')
            for (++i; i < text.size() && text[i] == '0'; ++i) --lead;
    } else {
        // The number of digits before the point; those after it do not change the magnitude.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++lead;
    }
    while (i < text.size() && text[i] != 'e' && text[i] != 'E') ++i;
    int64_t exponent = 0;
    if (i < text.size()) {
        // Steps over the "e", then notes a minus sign before skipping either sign.
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        // Beyond a billion the magnitude is plain either way.
        for (; i < text.size() && exponent < 1000000000; ++i)
            exponent = exponent * 10 + (text[i] - '0');
        // The loop stops soon after passing 1000000000, so this value stays far inside int64.
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent <= 0;
}

// The number whose text came in `parts` and then `last`, correctly rounded.
// False for a number with no finite value. A number too small for a double
// has one: it reads as a zero of its sign, as the nearest double. `parts` is
// left empty.
bool ExactDouble(std::string& parts, json::string_view last, double& out) {
    std::string_view text(last.data(), last.size());
    // Most numbers arrive in one piece and are read in place; the pieces are joined when there
    // were earlier ones.
    if (!parts.empty()) {
        parts.append(last.data(), last.size());
        text = parts;
    }
    // The entire text must be used up. from_chars leaves `out` unset on a range error, so the test
    // of `err` has to come before isfinite reads it.
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
    bool ok = err == std::errc() && end == text.data() + text.size() && std::isfinite(out);
    // from_chars gives the same error for too large and too small, and BelowOne tells them apart:
    // "1e-400" becomes 0.0, "-1e-400" becomes -0.0, and "1e400" stays a failure.
    if (err == std::errc::result_out_of_range && end == text.data() + text.size() &&
        BelowOne(text)) {
        out = text[0] == '-' ? -0.0 : 0.0;
        ok = true;
    }
    // Comes last because `text` may be a view of `parts`. It has to happen on failure as well, or
    // the old digits would be glued to the next number.
    parts.clear();
    return ok;
}

// Builds the document of ParseJsonExact.
class TExactHandler {
public:
    // basic_parser requires these four limits of its handler; the largest size_t amounts to no
    // limit.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    explicit TExactHandler(json::storage_ptr sp) : sp_(std::move(sp)) {}
    json::value Release() { return stack_.release(); }

    bool on_document_begin(boost::system::error_code&) {
        // Must run before any push, so that the values of the document are allocated from the
        // caller's storage.
        stack_.reset(sp_);
        return true;
    }
    bool on_document_end(boost::system::error_code&) { return true; }
    // Nothing to do when a container opens: its elements are pushed one after another, and the end
    // event gives the count by which they are gathered into one value.
    bool on_object_begin(boost::system::error_code&) { return true; }
    bool on_object_end(std::size_t n, boost::system::error_code&) {
        stack_.push_object(n);
        return true;
    }
    bool on_array_begin(boost::system::error_code&) { return true; }
    bool on_array_end(std::size_t n, boost::system::error_code&) {
        stack_.push_array(n);
        return true;
    }
    // Pieces of a key wait on the stack until on_key brings the last one and completes it. Strings
    // work in the same way.
    bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
        stack_.push_chars(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, boost::system::error_code&) {
        stack_.push_key(s);
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, boost::system::error_code&) {
        stack_.push_chars(s);
        return true;
    }
    bool on_string(json::string_view s, std::size_t, boost::system::error_code&) {
        stack_.push_string(s);
        return true;
    }
    bool on_number_part(json::string_view s, boost::system::error_code&) {
        // Keeps the digits as text, because on_double needs the whole number to round it
        // correctly.
        number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(int64_t i, json::string_view, boost::system::error_code&) {
        // The integer itself arrives complete. Any pieces kept are dropped so that they do not end
        // up in front of a later double.
        number_.clear();
        stack_.push_int64(i);
        return true;
    }
    bool on_uint64(uint64_t u, json::string_view, boost::system::error_code&) {
        number_.clear();
        stack_.push_uint64(u);
        return true;
    }
    // The parser's own double is ignored: its default mode is fast but can be off in the last
    // digits. Returning false with `ec` set stops the parse.
    bool on_double(double, json::string_view s, boost::system::error_code& ec) {
        double d;
        if (!ExactDouble(number_, s, d)) {
            ec = json::error::exponent_overflow;
            return false;
        }
        stack_.push_double(d);
        return true;
    }
    bool on_bool(bool b, boost::system::error_code&) {
        stack_.push_bool(b);
        return true;
    }
    bool on_null(boost::system::error_code&) {
        stack_.push_null();
        return true;
    }
    // Comments are off in the default parse options; the parser type still demands these two
    // methods.
    bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(json::string_view, boost::system::error_code&) { return true; }

private:
    json::storage_ptr sp_;
    json::value_stack stack_;
    std::string number_;
};

}  // namespace

// Returns a null value on failure, which is also what the valid text "null" gives, so callers have
// to test `ec`.
json::value ParseJsonExact(std::string_view text, size_t maxDepth, json::storage_ptr storage,
                           boost::system::error_code& ec) {
    json::parse_options opt;
    opt.max_depth = maxDepth;
    json::basic_parser<TExactHandler> p(opt, std::move(storage));
    // The first argument, false, says that no more text follows, so an unfinished document is an
    // error and not a pause.
    const size_t used = p.write_some(false, text.data(), text.size(), ec);
    if (ec)
        return nullptr;
    // The parser stops after one complete document; what remains, as in "{} x", is turned into an
    // error here.
    if (used != text.size()) {
        ec = json::error::extra_data;
        return nullptr;
    }
    return p.handler().Release();
}

// ---------------------------------------------------------------------------
// Packets

std::shared_ptr<TDataPacket> PacketFromJson(const json::value& v) {
    static const std::string what = "Pacote de dados";
    if (!v.is_object())
        Fail(what, std::string("esperado um objeto, não ") + KindName(v));
    const auto& o = v.get_object();
    // The members are located first and read afterwards, so "rows" may stand before "fields" in
    // the text.
    const json::value* fv = nullptr;
    const json::value* rv = nullptr;
    for (const auto& kv : o) {
        if (kv.key() == "fields")
            fv = &kv.value();
        else if (kv.key() == "rows")
            rv = &kv.value();
        else
            Fail(what, "membro desconhecido \"" + std::string(kv.key()) + "\"");
    }
    if (!fv)
        Fail(what, "sem \"fields\"");
    if (!rv)
        Fail(what, "sem \"rows\"");
    // The field list comes before the rows because it decides the columns that their values go
    // into.
    auto packet = std::make_shared<TDataPacket>(FieldsFromJson(*fv, what));
    if (!rv->is_array())
        Fail(what, std::string("\"rows\" deve ser uma lista, não ") + KindName(*rv));
    const auto& rows = rv->get_array();
    // Gives direct access to the columns, which spares a vector of Variants for each row. The
    // append methods do not check, so the code below has to.
    TPacketStore& store = TPacketAccess::Of(*packet);
    const auto& fields = store.Fields;
    store.Reserve(rows.size());
    // An error in the middle of a row needs no clean-up, since the unfinished packet is local and
    // goes away with the exception.
    for (size_t r = 0; r < rows.size(); ++r) {
        const json::value& row = rows[r];
        if (!row.is_array())
            Fail(what,
                 "linha " + std::to_string(r + 1) + " deve ser uma lista, não " + KindName(row));
        const auto& a = row.get_array();
        // A longer row would run past the last column, and a shorter one would leave the columns
        // with different lengths.
        if (a.size() != fields.size())
            Fail(what, "linha " + std::to_string(r + 1) + " tem " + std::to_string(a.size()) +
                           " valores para " + std::to_string(fields.size()) + " campos");
        for (size_t i = 0; i < a.size(); ++i) {
            const json::value& x = a[i];
            const TPacketField& f = fields[i];
            // The common shapes go straight into the store; everything else
            // (and every error) takes the checked path.
            if (x.is_null()) {
                store.AppendNull(i);
            } else if (f.Type == TFieldType::String || f.Type == TFieldType::FixedChar) {
                // A text with no more bytes than Size cannot have more characters, so counting is
                // skipped. With Size 3, "açã" has 5 bytes and takes the other branch, where
                // ValueFromJson counts 3 characters and accepts it. A value that is not text also
                // goes there, to get its message.
                if (x.is_string() &&
                    (f.Size == 0 || x.get_string().size() <= static_cast<size_t>(f.Size)))
                    store.AppendText(i, x.get_string());
                else
                    store.AppendText(
                        i, ValueFromJson(f, x, what + ": " + PlaceText(r, f.Name)).AsString());
            } else {
                Variant val = ValueFromJson(f, x, what + ": " + PlaceText(r, f.Name));
                switch (f.Type) {
                    case TFieldType::Float:
                        store.AppendNumber(i, val.AsFloat());
                        break;
                    case TFieldType::DateTime:
                        store.AppendNumber(i, val.AsDateTime().Val);
                        break;
                    case TFieldType::Integer:
                        store.AppendInteger(i, val.AsInteger());
                        break;
                    case TFieldType::Boolean:
                        store.AppendBoolean(i, val.AsBoolean());
                        break;
                    // Not reached: text fields were dealt with in the branch above.
                    default:
                        break;
                }
            }
        }
        store.EndRow();
    }
    return packet;
}

json::value PacketToJson(const TDataPacket& packet) {
    const auto& fields = packet.Fields();
    json::object o;
    o["fields"] = FieldsToJson(fields);
    json::array rows;
    rows.reserve(packet.RowCount());
    for (size_t r = 0; r < packet.RowCount(); ++r) {
        json::array a;
        a.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i)
            a.push_back(VariantToJson(fields[i], packet.Value(r, i)));
        rows.push_back(std::move(a));
    }
    o["rows"] = std::move(rows);
    return o;
}

namespace {

// About what a packet's rows take as JSON text, so that the output grows
// once rather than doubling its way up.
size_t EncodedSizeHint(const TPacketStore& s) {
    // Allows 64 bytes for the wrapper and for each field description. A row takes its commas and
    // two brackets, plus the comma to the next row, which makes the number of columns plus 2.
    size_t n = 64 * (s.Fields.size() + 1) + s.Rows * (s.Columns.size() + 2);
    for (const TPacketColumn& c : s.Columns) {
        switch (c.Type) {
            case TFieldType::String:
            case TFieldType::FixedChar:
                // The 2 stands for the quotes; escapes can add more. With one text field, 10 rows
                // and 50 bytes of text the estimate is 128 + 30 + 50 + 20 = 228. If it falls
                // short, the string simply grows.
                n += c.Chars.size() + 2 * s.Rows;
                break;
            case TFieldType::Float:
                n += 12 * s.Rows;
                break;
            case TFieldType::DateTime:
                // 19 characters for YYYY-MM-DDTHH:MM:SS and two quotes.
                n += 21 * s.Rows;
                break;
            case TFieldType::Integer:
                n += 8 * s.Rows;
                break;
            case TFieldType::Boolean:
                // The length of "false", the longer of the two words.
                n += 5 * s.Rows;
                break;
        }
    }
    return n;
}

}  // namespace

void EncodePacket(const TDataPacket& packet, std::string& out) {
    const TPacketStore& s = TPacketAccess::Of(packet);
    // Adds the present length because `out` may already hold text that the packet is appended to.
    out.reserve(out.size() + EncodedSizeHint(s));
    out.push_back('{');
    WriteFields(out, s.Fields);
    out.append(",\"rows\":[");
    for (size_t r = 0; r < s.Rows; ++r) {
        if (r)
            out.push_back(',');
        out.push_back('[');
        for (size_t i = 0; i < s.Columns.size(); ++i) {
            if (i)
                out.push_back(',');
            const TPacketColumn& c = s.Columns[i];
            // Tested before the value is read: the slot of a null holds a placeholder that would
            // go out as 0, false or an empty text.
            if (c.Nulls[r]) {
                out.append("null");
                continue;
            }
            switch (c.Type) {
                case TFieldType::String:
                case TFieldType::FixedChar:
                    WriteText(out, c.Text(r), s.Fields[i].Name);
                    break;
                case TFieldType::Float:
                    WriteDouble(out, c.Nums[r], s.Fields[i].Name);
                    break;
                case TFieldType::DateTime:
                    WriteDate(out, TDateTime(c.Nums[r]), s.Fields[i].Name);
                    break;
                case TFieldType::Integer:
                    WriteInt(out, c.Ints[r]);
                    break;
                case TFieldType::Boolean:
                    out.append(c.Bools[r] ? "true" : "false");
                    break;
            }
        }
        out.push_back(']');
    }
    out.append("]}");
}

std::string EncodePacket(const TDataPacket& packet) {
    std::string out;
    EncodePacket(packet, out);
    return out;
}

namespace {

// Streams the common shape of a packet, {"fields":[...],"rows":[[...],...]}
// with the fields first, straight into the column store, without building a
// document. Anything else, every error included, is refused here and taken
// by the document path, which gives the precise error text; so both paths
// accept exactly the same packets.
class TPacketSax {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    // Set as soon as the field list is complete, before any row is read, so it must not be used
    // unless Done() is true.
    std::shared_ptr<TDataPacket> Packet;
    bool Done() const { return state_ == TState::Done; }

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }

    bool on_object_begin(boost::system::error_code& ec) {
        // An object is expected in two places, as the packet itself and inside the field list. One
        // in a row is refused, since no field type is written as an object.
        switch (state_) {
            case TState::Start:
                state_ = TState::TopKey;
                return true;
            case TState::Fields:
                ++depth_;
                return true;
            default:
                return Refuse(ec);
        }
    }
    bool on_object_end(std::size_t n, boost::system::error_code& ec) {
        if (state_ == TState::Fields) {
            fields_.push_object(n);
            return Close(ec);
        }
        // The packet may close once both members were seen. Otherwise the document path runs and
        // reports which one is missing.
        if (state_ == TState::TopKey && packet_ && rowsSeen_) {
            state_ = TState::Done;
            // The number of rows is unknown while streaming, so nothing was reserved and the
            // columns may have grown well beyond their need.
            store_->ShrinkToFit();
            return true;
        }
        return Refuse(ec);
    }
    bool on_array_begin(boost::system::error_code& ec) {
        // Two levels of arrays lead into a row: the first bracket after "rows" moves to Rows, the
        // next to Row. A bracket inside a row falls to the default and is refused.
        switch (state_) {
            case TState::Fields:
                ++depth_;
                return true;
            case TState::RowsBegin:
                state_ = TState::Rows;
                return true;
            case TState::Rows:
                state_ = TState::Row;
                col_ = 0;
                return true;
            default:
                return Refuse(ec);
        }
    }
    bool on_array_end(std::size_t n, boost::system::error_code& ec) {
        switch (state_) {
            case TState::Fields:
                fields_.push_array(n);
                return Close(ec);
            case TState::Rows:
                state_ = TState::TopKey;
                return true;
            case TState::Row:
                // Catches a row with too few values; one with too many is already stopped at its
                // first extra value by the column check.
                if (col_ != store_->Columns.size())
                    return Refuse(ec);
                store_->EndRow();
                state_ = TState::Rows;
                return true;
            default:
                return Refuse(ec);
        }
    }

    bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
        // Keys inside the field list belong to the small document being built there, and top-level
        // keys to key_, where on_key compares them.
        if (state_ == TState::Fields)
            fields_.push_chars(s);
        else
            key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, boost::system::error_code& ec) {
        if (state_ == TState::Fields) {
            fields_.push_key(s);
            return true;
        }
        if (state_ != TState::TopKey)
            return Refuse(ec);
        key_.append(s.data(), s.size());
        bool ok = true;
        // "fields" is taken once, and "rows" once and after it. Any other order, repetition or
        // name is left to the document path, which accepts a reversed order.
        if (key_ == "fields" && !packet_) {
            state_ = TState::Fields;
            depth_ = 0;
            // Readies the stack for the value of "fields", which is collected as a document until
            // Finish takes it.
            fields_.reset();
        } else if (key_ == "rows" && packet_ && !rowsSeen_) {
            state_ = TState::RowsBegin;
            rowsSeen_ = true;
        } else {
            ok = false;
        }
        key_.clear();
        return ok ? true : Refuse(ec);
    }

    bool on_string_part(json::string_view s, std::size_t, boost::system::error_code& ec) {
        if (state_ == TState::Fields) {
            fields_.push_chars(s);
            return true;
        }
        // The state is tested first because store_ is null until the field list has been read.
        if (state_ != TState::Row || col_ >= store_->Columns.size())
            return Refuse(ec);
        TPacketColumn& c = store_->Columns[col_];
        if (c.IsText()) {
            // Text goes to the end of the column buffer piece by piece. The first piece records
            // where the value starts, so that on_string can measure the whole of it.
            if (!inText_) {
                inText_ = true;
                textStart_ = c.Chars.size();
            }
            c.Chars.append(s.data(), s.size());
        } else if (c.Type == TFieldType::DateTime) {
            // A date cannot be converted until its text is complete, so its pieces wait in buf_.
            buf_.append(s.data(), s.size());
        } else {
            return Refuse(ec);
        }
        return true;
    }
    bool on_string(json::string_view s, std::size_t n, boost::system::error_code& ec) {
        if (state_ == TState::Fields) {
            fields_.push_string(s);
            return Scalar(ec);
        }
        // The last piece takes the same route as the earlier ones, so a string that comes in one
        // piece, even an empty one, also gets its start recorded.
        if (!on_string_part(s, n, ec))
            return false;
        TPacketColumn& c = store_->Columns[col_];
        if (c.IsText()) {
            inText_ = false;
            size_t size = static_cast<size_t>(store_->Fields[col_].Size);
            std::string_view t = std::string_view(c.Chars).substr(textStart_);
            // Bytes are compared first because that is cheap; characters are counted when the
            // bytes exceed the size.
            if (size > 0 && t.size() > size && Utf8Length(t) > size)
                return Refuse(ec);
            // The text is already in the buffer, but a refusal discards the entire packet, so
            // nothing has to be taken back.
            if (c.Chars.size() > std::numeric_limits<uint32_t>::max())
                return Refuse(ec);
            // Does what AppendText does after its own append; calling it here would store the text
            // a second time.
            c.Nulls.push_back(0);
            c.Ends.push_back(static_cast<uint32_t>(c.Chars.size()));
        } else {
            TDateTime d;
            try {
                d = ISOToDateTime(buf_);
            } catch (const EConvertError&) {
                return Refuse(ec);
            }
            buf_.clear();
            store_->AppendNumber(col_, d.Val);
        }
        // Advances after the value is stored, so col_ is the number of values the row has so far.
        ++col_;
        return true;
    }

    bool on_number_part(json::string_view s, boost::system::error_code&) {
        number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(int64_t i, json::string_view, boost::system::error_code& ec) {
        number_.clear();
        if (state_ == TState::Fields) {
            fields_.push_int64(i);
            return Scalar(ec);
        }
        TPacketColumn* c = Cell(ec);
        if (!c)
            return false;
        // Same rule as ValueFromJson: a whole number suits an Integer field, and a Float field
        // after widening.
        if (c->Type == TFieldType::Integer)
            store_->AppendInteger(col_, i);
        else if (c->Type == TFieldType::Float)
            store_->AppendNumber(col_, static_cast<double>(i));
        else
            return Refuse(ec);
        ++col_;
        return true;
    }
    bool on_uint64(uint64_t u, json::string_view, boost::system::error_code& ec) {
        number_.clear();
        if (state_ == TState::Fields) {
            fields_.push_uint64(u);
            return Scalar(ec);
        }
        TPacketColumn* c = Cell(ec);
        if (!c)
            return false;
        // Too large for an Integer field; the document path reports it as out of range.
        if (c->Type != TFieldType::Float)
            return Refuse(ec);
        store_->AppendNumber(col_, static_cast<double>(u));
        ++col_;
        return true;
    }
    bool on_double(double, json::string_view s, boost::system::error_code& ec) {
        double d;
        if (!ExactDouble(number_, s, d))
            return Refuse(ec);  // 1e400: the checked path says why
        // Such a number in the field list is kept for now. FieldsFromJson refuses it as a "size",
        // which must be whole.
        if (state_ == TState::Fields) {
            fields_.push_double(d);
            return Scalar(ec);
        }
        TPacketColumn* c = Cell(ec);
        if (!c)
            return false;
        if (c->Type != TFieldType::Float)
            return Refuse(ec);
        store_->AppendNumber(col_, d);
        ++col_;
        return true;
    }
    bool on_bool(bool b, boost::system::error_code& ec) {
        if (state_ == TState::Fields) {
            fields_.push_bool(b);
            return Scalar(ec);
        }
        TPacketColumn* c = Cell(ec);
        if (!c)
            return false;
        if (c->Type != TFieldType::Boolean)
            return Refuse(ec);
        store_->AppendBoolean(col_, b);
        ++col_;
        return true;
    }
    bool on_null(boost::system::error_code& ec) {
        if (state_ == TState::Fields) {
            fields_.push_null();
            return Scalar(ec);
        }
        // Checks the position alone, as null is allowed in a column of any type.
        if (!Cell(ec))
            return false;
        store_->AppendNull(col_);
        ++col_;
        return true;
    }
    bool on_comment_part(json::string_view, boost::system::error_code& ec) { return Refuse(ec); }
    bool on_comment(json::string_view, boost::system::error_code& ec) { return Refuse(ec); }

private:
    // The accepted path is Start, TopKey, Fields, TopKey, RowsBegin, Rows, then Row and Rows in
    // turn for each row, TopKey and Done. RowsBegin covers the gap between the key "rows" and its
    // opening bracket. Refused is final.
    enum class TState { Start, TopKey, Fields, RowsBegin, Rows, Row, Done, Refused };

    // The error code merely stops the parser. DecodePacket does not report it and parses the text
    // again instead.
    bool Refuse(boost::system::error_code& ec) {
        state_ = TState::Refused;
        ec = json::error::syntax;
        return false;
    }

    // The column for the next value, or null after refusing when the parser is not in a row or the
    // row already has a value for each column.
    TPacketColumn* Cell(boost::system::error_code& ec) {
        if (state_ != TState::Row || col_ >= store_->Columns.size()) {
            Refuse(ec);
            return nullptr;
        }
        return &store_->Columns[col_];
    }

    // A scalar or a closed container inside "fields": done at depth 0.
    bool Scalar(boost::system::error_code& ec) { return depth_ == 0 ? Finish(ec) : true; }
    // For [{"name":"A"}] the depth goes 1, 2, stays 2 at the string, then 1 and 0, which ends the
    // list. A bare 5 in its place is complete at depth 0 at once, and FieldsFromJson then rejects
    // it.
    bool Close(boost::system::error_code& ec) { return --depth_ == 0 ? Finish(ec) : true; }

    bool Finish(boost::system::error_code& ec) {
        // An error caught here becomes a refusal, because the document path will find it again and
        // word it.
        try {
            json::value v = fields_.release();
            packet_ = std::make_shared<TDataPacket>(FieldsFromJson(v, "Pacote de dados"));
        } catch (const std::exception&) {
            return Refuse(ec);
        }
        Packet = packet_;
        // Points into the packet that packet_ keeps alive. Values of rows cannot arrive earlier,
        // as "rows" is refused while packet_ is null.
        store_ = &TPacketAccess::Of(*packet_);
        state_ = TState::TopKey;
        return true;
    }

    TState state_ = TState::Start;
    // Open containers inside "fields"; not used for the rows.
    int depth_ = 0;
    json::value_stack fields_;
    std::shared_ptr<TDataPacket> packet_;
    TPacketStore* store_ = nullptr;
    bool rowsSeen_ = false;
    size_t col_ = 0;
    std::string key_;
    std::string buf_;
    bool inText_ = false;
    // Offset in the column's Chars where the current text begins; it has a meaning while inText_
    // is set and in the size check just after.
    size_t textStart_ = 0;
    std::string number_;  // a number's text that came in parts
};

}  // namespace

std::shared_ptr<TDataPacket> DecodePacket(std::string_view text) {
    json::parse_options opt;
    // The same depth limit as in ParseText, so nesting is judged alike on both paths.
    opt.max_depth = 16;
    {
        // The block ends the parser's life before the second parse, so a refused, half-filled
        // packet does not take up memory beside the document.
        json::basic_parser<TPacketSax> p(opt);
        boost::system::error_code ec;
        size_t used = p.write_some(false, text.data(), text.size(), ec);
        // Needs a parse without error, no text left over and a packet that was closed properly.
        if (!ec && used == text.size() && p.handler().Done())
            return p.handler().Packet;
    }
    // Starts again from the first character. Valid packets of a less common shape are accepted
    // here, and the rest get their message.
    return PacketFromJson(ParseText(text, "Pacote de dados"));
}

// ---------------------------------------------------------------------------
// Change logs

std::shared_ptr<TDeltaPacket> DeltaFromJson(const json::value& v) {
    static const std::string what = "Registro de alterações";
    if (!v.is_object())
        Fail(what, std::string("esperado um objeto, não ") + KindName(v));
    const json::value* fv = nullptr;
    const json::value* cv = nullptr;
    for (const auto& kv : v.get_object()) {
        if (kv.key() == "fields")
            fv = &kv.value();
        else if (kv.key() == "changes")
            cv = &kv.value();
        else
            Fail(what, "membro desconhecido \"" + std::string(kv.key()) + "\"");
    }
    if (!fv)
        Fail(what, "sem \"fields\"");
    if (!cv)
        Fail(what, "sem \"changes\"");
    auto delta = std::make_shared<TDeltaPacket>(FieldsFromJson(*fv, what));
    if (!cv->is_array())
        Fail(what, std::string("\"changes\" deve ser uma lista, não ") + KindName(*cv));
    const auto& fields = delta->Fields();
    const auto& changes = cv->get_array();
    for (size_t k = 0; k < changes.size(); ++k) {
        std::string at = "alteração " + std::to_string(k + 1);
        const json::value& c = changes[k];
        if (!c.is_object())
            Fail(what, at + " deve ser um objeto, não " + KindName(c));
        // Pointers record which members are present, whatever their order. One that is present
        // with the value null still counts, so an insert with "old": null is refused.
        const json::value* op = nullptr;
        const json::value* oldv = nullptr;
        const json::value* newv = nullptr;
        for (const auto& kv : c.get_object()) {
            if (kv.key() == "op")
                op = &kv.value();
            else if (kv.key() == "old")
                oldv = &kv.value();
            else if (kv.key() == "new")
                newv = &kv.value();
            else
                Fail(what, at + ": membro desconhecido \"" + std::string(kv.key()) + "\"");
        }
        if (!op)
            Fail(what, at + " não tem \"op\"");
        TDeltaPacket::TChange ch;
        std::string_view ops = op->is_string() ? std::string_view(op->get_string()) : "";
        if (ops == "insert")
            ch.Op = TDeltaPacket::TOp::Insert;
        else if (ops == "update")
            ch.Op = TDeltaPacket::TOp::Update;
        else if (ops == "delete")
            ch.Op = TDeltaPacket::TOp::Delete;
        else
            Fail(what, at + ": \"op\" deve ser \"insert\", \"update\" ou \"delete\"");
        // An insert wants the new row alone, a delete the old row alone, and an update both.
        bool wantOld = ch.Op != TDeltaPacket::TOp::Insert;
        bool wantNew = ch.Op != TDeltaPacket::TOp::Delete;
        if (wantOld && !oldv)
            Fail(what, at + " (" + std::string(ops) + ") não tem a linha \"old\"");
        if (wantNew && !newv)
            Fail(what, at + " (" + std::string(ops) + ") não tem a linha \"new\"");
        if (!wantOld && oldv)
            Fail(what, at + " (insert) não pode trazer a linha \"old\"");
        if (!wantNew && newv)
            Fail(what, at + " (delete) não pode trazer a linha \"new\"");
        // After the four checks above a row is present exactly when the operation wants it, so
        // presence is enough to decide here.
        if (oldv)
            ch.Old = RowFromJson(fields, *oldv, what + ": " + at + ", linha antiga");
        if (newv)
            ch.New = RowFromJson(fields, *newv, what + ": " + at + ", linha nova");
        // Add checks both rows again, as it does for changes that do not come from JSON.
        delta->Add(std::move(ch));
    }
    return delta;
}

json::value DeltaToJson(const TDeltaPacket& delta) {
    const auto& fields = delta.Fields();
    json::object o;
    o["fields"] = FieldsToJson(fields);
    json::array changes;
    for (const auto& c : delta.Changes()) {
        json::object e;
        switch (c.Op) {
            case TDeltaPacket::TOp::Insert:
                e["op"] = "insert";
                break;
            case TDeltaPacket::TOp::Update:
                e["op"] = "update";
                break;
            case TDeltaPacket::TOp::Delete:
                e["op"] = "delete";
                break;
        }
        // The row that the operation lacks is left out rather than written as null, because
        // DeltaFromJson refuses it in either form.
        if (c.Op != TDeltaPacket::TOp::Insert)
            e["old"] = RowToJson(fields, c.Old);
        if (c.Op != TDeltaPacket::TOp::Delete)
            e["new"] = RowToJson(fields, c.New);
        changes.push_back(std::move(e));
    }
    o["changes"] = std::move(changes);
    return o;
}

// Writes the same members as DeltaToJson, as text, and appends to whatever `out` already holds.
void EncodeDelta(const TDeltaPacket& delta, std::string& out) {
    const auto& fields = delta.Fields();
    out.push_back('{');
    WriteFields(out, fields);
    out.append(",\"changes\":[");
    bool first = true;
    for (const auto& c : delta.Changes()) {
        if (!first)
            out.push_back(',');
        first = false;
        switch (c.Op) {
            case TDeltaPacket::TOp::Insert:
                out.append("{\"op\":\"insert\"");
                break;
            case TDeltaPacket::TOp::Update:
                out.append("{\"op\":\"update\"");
                break;
            case TDeltaPacket::TOp::Delete:
                out.append("{\"op\":\"delete\"");
                break;
        }
        if (c.Op != TDeltaPacket::TOp::Insert) {
            out.append(",\"old\":");
            // WriteRow pairs values and fields by index, which Add made possible by requiring one
            // value for each field.
            WriteRow(out, fields, c.Old);
        }
        if (c.Op != TDeltaPacket::TOp::Delete) {
            out.append(",\"new\":");
            WriteRow(out, fields, c.New);
        }
        out.push_back('}');
    }
    out.append("]}");
}

std::string EncodeDelta(const TDeltaPacket& delta) {
    std::string out;
    EncodeDelta(delta, out);
    return out;
}

std::shared_ptr<TDeltaPacket> DecodeDelta(std::string_view text) {
    // There is no streaming path for change logs: the text becomes a document, and errors come
    // straight from it.
    return DeltaFromJson(ParseText(text, "Registro de alterações"));
}

}  // namespace orcev
