#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "rtl/datetime.h"

namespace orcev {

// Defined by the data library: a whole packet of rows, and a change log.
// Variants share them read-only.
class TDataPacket;
class TDeltaPacket;

enum class TVarType { Null, Boolean, Integer, Float, String, Date, Packet, Delta, Error };

const char* VarTypeName(TVarType type);

// The late-bound value: what a field holds, what a remote call takes and
// returns. An error Variant carries the server's code and message; reading it
// as any other kind throws EServerError with that message, so a failed call
// can never pass for a value.
class Variant {
public:
    Variant() = default;  // Null
    Variant(bool v) : v_(v) {}
    Variant(int v) : v_(static_cast<int64_t>(v)) {}
    Variant(int64_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(std::string(v)) {}
    Variant(TDateTime v) : v_(v) {}
    Variant(std::shared_ptr<const TDataPacket> v) : v_(std::move(v)) {}
    Variant(std::shared_ptr<const TDeltaPacket> v) : v_(std::move(v)) {}

    static Variant Null() { return Variant(); }
    static Variant Error(int code, std::string message);

    TVarType Type() const;
    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsError() const { return std::holds_alternative<ErrorValue>(v_); }
    bool IsPacket() const { return std::holds_alternative<PacketPtr>(v_); }
    bool IsDelta() const { return std::holds_alternative<DeltaPtr>(v_); }

    // Conversions. Null reads as "", 0, false and day 0. Text converts to a
    // number or date through the locale (StrToFloat, StrToDate); a text that
    // is not one throws EConvertError. Packets and change logs convert to
    // nothing but themselves.
    std::string AsString() const;
    double AsFloat() const;
    int64_t AsInteger() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    const std::shared_ptr<const TDataPacket>& AsPacket() const;
    const std::shared_ptr<const TDeltaPacket>& AsDelta() const;

    // REQUIRES: IsError().
    int ErrorCode() const;
    const std::string& ErrorMessage() const;

    // Throws EServerError when this is an error Variant; returns it otherwise.
    const Variant& Checked() const;

    // Same kind and same value; integers and floats compare by value. Packets
    // compare by identity. Errors compare by code and message.
    friend bool operator==(const Variant& a, const Variant& b);

    // A short readable form for logs and test strings: Null, 'text', 12, 1.5,
    // #2026-12-18T00:00:00#, <packet>, <delta>, !-32002 message!
    std::string DebugString() const;

private:
    struct ErrorValue {
        int code;
        std::string message;
        bool operator==(const ErrorValue&) const = default;
    };
    using PacketPtr = std::shared_ptr<const TDataPacket>;
    using DeltaPtr = std::shared_ptr<const TDeltaPacket>;

    [[noreturn]] void ThrowCannotConvert(const char* to) const;
    void ThrowIfError() const;

    std::variant<std::monostate, bool, int64_t, double, std::string, TDateTime, PacketPtr, DeltaPtr,
                 ErrorValue>
        v_;
};

}  // namespace orcev
