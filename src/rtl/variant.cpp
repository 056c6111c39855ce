/*
 * Holds one dynamically typed value and converts it to the type a caller asks for. The scalar
 * conversions branch on Type() and send what they cannot convert to ThrowCannotConvert. That
 * raises a held error as EServerError before it considers a conversion failure, so a stored error
 * surfaces when the value is used. Float text follows the process-wide format settings, while
 * DebugString writes a Float with a fixed decimal point.
 */
#include "rtl/variant.h"

#include <cmath>
#include <limits>

#include "rtl/exceptions.h"
#include "rtl/formats.h"

namespace orcev {

namespace {

std::string Enclosed(char open, const std::string& text, char close) {
    std::string s;
    s.reserve(text.size() + 2);
    s += open;
    s += text;
    s += close;
    return s;
}

}  // namespace

const char* VarTypeName(TVarType type) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a type is added.
    switch (type) {
        case TVarType::Null:
            return "Null";
        case TVarType::Boolean:
            return "Boolean";
        case TVarType::Integer:
            return "Integer";
        case TVarType::Float:
            return "Float";
        case TVarType::String:
            return "String";
        case TVarType::Date:
            return "Date";
        case TVarType::Packet:
            return "Packet";
        case TVarType::Delta:
            return "Delta";
        case TVarType::Error:
            return "Error";
    }
    return "?";
}

Variant Variant::Error(int code, std::string message) {
    Variant v;
    v.v_ = ErrorValue{code, std::move(message)};
    return v;
}

TVarType Variant::Type() const {
    // TVarType must list its values in the order of the alternatives in v_. Changing one order
    // alone would make the std::get calls below ask for the wrong alternative and throw.
    return static_cast<TVarType>(v_.index());
}

void Variant::ThrowIfError() const {
    if (auto* e = std::get_if<ErrorValue>(&v_))
        throw EServerError(e->code, e->message);
}

void Variant::ThrowCannotConvert(const char* to) const {
    // Comes first so that an Error value reports its own code and message. Either way this
    // function throws, which is why its callers have no return after it.
    ThrowIfError();
    throw EConvertError(std::string("Não foi possível converter um valor do tipo (") +
                        VarTypeName(Type()) + ") para o tipo (" + to + ")");
}

const Variant& Variant::Checked() const {
    ThrowIfError();
    // Returning the value itself lets a caller check and use it in one expression; the reference
    // lasts only as long as this Variant.
    return *this;
}

std::string Variant::AsString() const {
    switch (Type()) {
        case TVarType::Null:
            return {};
        case TVarType::Boolean:
            return std::get<bool>(v_) ? "True" : "False";
        case TVarType::Integer:
            return IntToStr(std::get<int64_t>(v_));
        case TVarType::Float:
            return FloatToStr(std::get<double>(v_));
        case TVarType::String:
            return std::get<std::string>(v_);
        case TVarType::Date: {
            TDateTime d = std::get<TDateTime>(v_);
            return d.IsNoDate() ? std::string() : DateTimeToStr(d);
        }
        default:
            ThrowCannotConvert("String");
    }
}

double Variant::AsFloat() const {
    switch (Type()) {
        case TVarType::Null:
            return 0.0;
        case TVarType::Boolean:
            // True is -1 here and in AsInteger, so both numeric forms agree, and AsBoolean reads
            // any nonzero number back as true.
            return std::get<bool>(v_) ? -1.0 : 0.0;
        case TVarType::Integer:
            return static_cast<double>(std::get<int64_t>(v_));
        case TVarType::Float:
            return std::get<double>(v_);
        case TVarType::String:
            return StrToFloat(std::get<std::string>(v_));
        case TVarType::Date:
            return std::get<TDateTime>(v_).Val;
        default:
            ThrowCannotConvert("Double");
    }
}

int64_t Variant::AsInteger() const {
    switch (Type()) {
        case TVarType::Null:
            return 0;
        case TVarType::Boolean:
            return std::get<bool>(v_) ? -1 : 0;
        case TVarType::Integer:
            return std::get<int64_t>(v_);
        case TVarType::Float:
        case TVarType::String:
        case TVarType::Date: {
            double d;
            if (Type() == TVarType::String) {
                int64_t i;
                // Whole-number text is tried first because a double has 53 bits of precision:
                // "9007199254740993" would come back ending in 2. Text such as "2,5" falls through
                // to StrToFloat and, with the default separator, rounds to 2.
                if (TryStrToInt64(std::get<std::string>(v_), i))
                    return i;
                d = StrToFloat(std::get<std::string>(v_));
            } else {
                d = AsFloat();
            }
            // Rounds half to even, as the class library's variant conversion does.
            double r = std::nearbyint(d);
            // The limit is 2^63, which a double holds exactly while the largest int64_t is not
            // representable. Hence >= above but < below, where -2^63 itself still fits. The test
            // must precede the cast, which is undefined for NaN, infinities and values out of
            // range.
            if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
                throw EConvertError("Valor fora do intervalo de um número inteiro: " + AsString());
            return static_cast<int64_t>(r);
        }
        default:
            ThrowCannotConvert("Int64");
    }
}

TDateTime Variant::AsDateTime() const {
    switch (Type()) {
        case TVarType::Null:
            return TDateTime(0.0);
        case TVarType::Integer:
            return TDateTime(static_cast<double>(std::get<int64_t>(v_)));
        case TVarType::Float:
            return TDateTime(std::get<double>(v_));
        case TVarType::Date:
            return std::get<TDateTime>(v_);
        case TVarType::String: {
            const std::string& s = std::get<std::string>(v_);
            TDateTime d;
            // The user's format has priority: ISO is tried only when it does not match, so a text
            // that both could read follows the settings.
            if (TryStrToDateTime(s, d, FormatSettings()))
                return d;
            return ISOToDateTime(s);
        }
        // Boolean ends here too: it converts to a number but not to a date.
        default:
            ThrowCannotConvert("Date");
    }
}

bool Variant::AsBoolean() const {
    switch (Type()) {
        case TVarType::Null:
            return false;
        case TVarType::Boolean:
            return std::get<bool>(v_);
        case TVarType::Integer:
            return std::get<int64_t>(v_) != 0;
        case TVarType::Float:
            return std::get<double>(v_) != 0.0;
        case TVarType::String: {
            const std::string& s = std::get<std::string>(v_);
            // Only these three spellings of each word are accepted; "tRUE" goes on to the number
            // test and throws. Numeric text counts by value, so "0" is false and "-1" is true.
            if (s == "True" || s == "true" || s == "TRUE")
                return true;
            if (s == "False" || s == "false" || s == "FALSE")
                return false;
            double d;
            if (TryStrToFloat(s, d))
                return d != 0.0;
            throw EConvertError("'" + s + "' não é um valor lógico válido");
        }
        default:
            ThrowCannotConvert("Boolean");
    }
}

const std::shared_ptr<const TDataPacket>& Variant::AsPacket() const {
    // The result refers to the pointer stored inside this Variant, so it must not be kept after
    // the Variant is destroyed or assigned. A caller that needs the packet longer copies the
    // shared_ptr.
    if (auto* p = std::get_if<PacketPtr>(&v_))
        return *p;
    ThrowCannotConvert("Packet");
}

const std::shared_ptr<const TDeltaPacket>& Variant::AsDelta() const {
    if (auto* p = std::get_if<DeltaPtr>(&v_))
        return *p;
    ThrowCannotConvert("Delta");
}

int Variant::ErrorCode() const {
    // REQUIRES an Error value: std::get throws std::bad_variant_access for any other type.
    // ErrorMessage has the same rule.
    return std::get<ErrorValue>(v_).code;
}

const std::string& Variant::ErrorMessage() const {
    return std::get<ErrorValue>(v_).message;
}

bool operator==(const Variant& a, const Variant& b) {
    auto numeric = [](TVarType t) { return t == TVarType::Integer || t == TVarType::Float; };
    if (a.Type() != b.Type()) {
        // Integer and Float are the one pair of different types that can be equal: Integer 2
        // equals Float 2.0. Null does not equal Integer 0, nor does the String "1" equal Integer
        // 1.
        if (numeric(a.Type()) && numeric(b.Type())) {
            if (a.Type() == TVarType::Integer)
                return static_cast<double>(std::get<int64_t>(a.v_)) == std::get<double>(b.v_);
            return std::get<double>(a.v_) == static_cast<double>(std::get<int64_t>(b.v_));
        }
        return false;
    }
    if (a.IsError())
        return a.ErrorCode() == b.ErrorCode() && a.ErrorMessage() == b.ErrorMessage();
    // Both sides hold the same type here. Packets and deltas are shared pointers, so they are
    // equal when they point to the same object, not when their contents match.
    return a.v_ == b.v_;
}

std::string Variant::DebugString() const {
    // An Error is shown here rather than thrown, so a failed value can still be printed. The marks
    // keep types apart: the String '1' has quotes, the Integer 1 has none.
    switch (Type()) {
        case TVarType::Null:
            return "Null";
        case TVarType::Boolean:
            return std::get<bool>(v_) ? "True" : "False";
        case TVarType::Integer:
            return IntToStr(std::get<int64_t>(v_));
        case TVarType::Float: {
            // A local copy of the defaults, so the user's settings do not alter the output and the
            // shared ones stay untouched: 1.5 prints with a point.
            TFormatSettings fs;
            fs.DecimalSeparator = '.';
            return FloatToStr(std::get<double>(v_), fs);
        }
        case TVarType::String:
            return Enclosed('\'', std::get<std::string>(v_), '\'');
        case TVarType::Date: {
            // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
            // a literal + std::string here. A date with no ISO text shows
            // its days.
            const TDateTime d = std::get<TDateTime>(v_);
            if (!d.IsNoDate() && !InDateRange(d))
                return Enclosed('#', FloatToStr(d.Val), '#');
            return Enclosed('#', DateTimeToISO(d), '#');
        }
        case TVarType::Packet:
            return "<packet>";
        case TVarType::Delta:
            return "<delta>";
        case TVarType::Error:
            return Enclosed('!', IntToStr(ErrorCode()) + ' ' + ErrorMessage(), '!');
    }
    return "?";
}

}  // namespace orcev
