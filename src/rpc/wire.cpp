/*
 * Translates between Variant and JSON: AppendValue writes text straight onto the caller's string,
 * and ValueFromJson takes a value that Boost.JSON has already parsed. Kinds that JSON lacks travel
 * as an object with a single member whose name starts with '$', and the reader picks the kind by
 * that name. Packets and deltas are handed to their own encoders and decoders.
 */
#include "rpc/wire.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/json/value.hpp>

#include "data/packet.h"
#include "data/packet_json.h"
#include "rtl/datetime.h"

namespace orcev::rpc {

namespace json = boost::json;

namespace {

void AppendFloat(std::string& out, double v) {
    if (!std::isfinite(v))
        throw EWireError("um número que não é finito não tem forma JSON");
    char buf[32];
    // to_chars without a precision gives the shortest text that reads back as the same double, at
    // most 24 characters, so buf is large enough. 1e22 comes out as "1e+22" and needs no ".0".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, end - buf);
    out += text;
    // Keep the kind: 1.0 goes as "1.0", so it reads back as a float.
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

void AppendInteger(std::string& out, int64_t v) {
    // The longest int64_t, -9223372036854775808, takes 20 characters.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end - buf);
}

}  // namespace

void AppendValue(std::string& out, const Variant& value) {
    switch (value.Type()) {
        case TVarType::Null:
            out += "null";
            return;
        case TVarType::Boolean:
            out += value.AsBoolean() ? "true" : "false";
            return;
        case TVarType::Integer:
            AppendInteger(out, value.AsInteger());
            return;
        case TVarType::Float:
            AppendFloat(out, value.AsFloat());
            return;
        case TVarType::String:
            try {
                AppendJsonString(out, value.AsString());
            } catch (const EConvertError& e) {
                // Changed to EWireError so that callers meet the same type for text that cannot be
                // encoded as for other values without a JSON form.
                throw EWireError(e.Message());
            }
            return;
        case TVarType::Date: {
            TDateTime d = value.AsDateTime();
            // The kind is lost here: a date with no value reads back as a Null Variant, not as a
            // Date.
            if (d.IsNoDate()) {
                out += "null";
                return;
            }
            out += "{\"$date\":";
            AppendJsonDate(out, d);
            out += '}';
            return;
        }
        case TVarType::Packet:
            out += "{\"$packet\":";
            EncodePacket(*value.AsPacket(), out);
            out += '}';
            return;
        case TVarType::Delta:
            out += "{\"$delta\":";
            EncodeDelta(*value.AsDelta(), out);
            out += '}';
            return;
        case TVarType::Error:
            throw EWireError("um valor de erro não pode ser enviado como valor");
    }
    // Reached only when Type() matches none of the cases above; they all return or throw.
    throw EWireError("um valor de tipo desconhecido não pode ser enviado");
}

Variant ValueFromJson(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null:
            return Variant();
        case json::kind::bool_:
            return Variant(v.get_bool());
        case json::kind::int64:
            return Variant(v.get_int64());
        case json::kind::uint64: {
            uint64_t u = v.get_uint64();
            // Unsigned values that fit stay Integer. Above 9223372036854775807 the value becomes a
            // Float and may be rounded: 18446744073709551615 turns into 18446744073709551616.0.
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return Variant(static_cast<int64_t>(u));
            return Variant(static_cast<double>(u));
        }
        case json::kind::double_:
            // The parser reads 1e400 as infinity: a number with no finite value is none.
            if (!std::isfinite(v.get_double()))
                throw EWireError("número sem valor finito");
            return Variant(v.get_double());
        case json::kind::string: {
            const json::string& s = v.get_string();
            return Variant(std::string(s.data(), s.size()));
        }
        case json::kind::array:
            throw EWireError("uma lista não é um valor");
        case json::kind::object:
            break;
    }
    const json::object& o = v.get_object();
    // Exactly one member is required, which also makes begin() valid below: {} is refused, and so
    // is a "$date" with a second member beside it.
    if (o.size() != 1)
        throw EWireError(
            "um objeto só é um valor quando é uma data, um pacote ou um registro de alterações");
    const auto& [key, inner] = *o.begin();
    if (key == "$date") {
        if (!inner.is_string())
            throw EWireError("$date deve ser um texto ISO 8601");
        const json::string& s = inner.get_string();
        try {
            return Variant(ISOToDateTime(std::string_view(s.data(), s.size())));
        } catch (const EConvertError& e) {
            throw EWireError(e.Message());
        }
    }
    // One handler serves both decoders. A key that is neither of the two leaves the try block and
    // ends in the throw at the bottom.
    try {
        if (key == "$packet")
            return Variant(std::shared_ptr<const TDataPacket>(PacketFromJson(inner)));
        if (key == "$delta")
            return Variant(std::shared_ptr<const TDeltaPacket>(DeltaFromJson(inner)));
    } catch (const EPacketError& e) {
        throw EWireError(e.Message());
    }
    throw EWireError("um objeto com o membro \"" + std::string(key) + "\" não é um valor");
}

}  // namespace orcev::rpc
