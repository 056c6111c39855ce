#pragma once

// The data packet and the change log: what the server sends for a query and
// what a client data set gives back for saving. Both travel as JSON
// (DESIGN.md section 6); the codec is below.
//
// This header is the contract that the data library, the wire protocol and
// the server share. Additions are fine; the declarations here stay.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/variant.h"

namespace orcev {

enum class TFieldType { String, FixedChar, Float, Integer, Boolean, DateTime };

// "string", "fixedchar", "float", "integer", "boolean", "datetime".
const char* FieldTypeWireName(TFieldType type);

struct TPacketField {
    std::string Name;
    TFieldType Type = TFieldType::String;
    int Size = 0;  // characters, for String and FixedChar; 0 otherwise
};

// A malformed packet or change log, or one that does not fit what it is
// loaded into. The message names the place (row, field) at fault.
class EPacketError : public Exception {
public:
    using Exception::Exception;
};

// Rows of values under a fixed field list. A value is Null or of the kind
// its field's type gives (text for String and FixedChar, a number for Float
// and Integer, a boolean, a TDateTime).
class TDataPacket {
public:
    explicit TDataPacket(std::vector<TPacketField> fields);
    ~TDataPacket();
    TDataPacket(TDataPacket&&) noexcept;
    TDataPacket& operator=(TDataPacket&&) noexcept;

    const std::vector<TPacketField>& Fields() const;
    int FieldIndex(std::string_view name) const;  // -1 when absent
    size_t RowCount() const;
    Variant Value(size_t row, size_t field) const;

    // REQUIRES: one value per field. Throws EPacketError for a value that
    // does not fit its field.
    void AppendRow(std::initializer_list<Variant> values);
    void AppendRow(const std::vector<Variant>& values);
    void Reserve(size_t rows);

    // Bytes held by the rows (for memory accounting).
    size_t ByteSize() const;

    // One row written value by value in field order, straight into the
    // packet, for a producer that reads its source a value at a time (a
    // database cursor) and would otherwise build a row of Variants. Each
    // value is checked as AppendRow checks it and throws EPacketError when it
    // does not fit. Give every field one value, then End(); a row not ended
    // (an exception on the way) is dropped when the writer goes.
    class TRowWriter {
    public:
        explicit TRowWriter(TDataPacket& packet);
        ~TRowWriter();
        TRowWriter(const TRowWriter&) = delete;
        TRowWriter& operator=(const TRowWriter&) = delete;

        void Null();
        void Text(std::string_view text);  // String and FixedChar; not UTF-8: Windows-1252
        void Number(double value);         // Float
        void Date(TDateTime value);        // DateTime
        void End();

    private:
        size_t Next(const char* kind);
        [[noreturn]] void Refuse(size_t field, const std::string& why);
        TDataPacket& packet_;
        size_t next_ = 0;
        bool ended_ = false;
    };

private:
    friend struct TPacketAccess;  // the data library's direct view of the rows
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The pending changes of a data set, in the order they were made, with whole
// rows: an insert carries its new row, an update its original and new rows,
// a delete its original row.
class TDeltaPacket {
public:
    enum class TOp { Insert, Update, Delete };
    struct TChange {
        TOp Op = TOp::Insert;
        std::vector<Variant> Old;  // empty for an insert
        std::vector<Variant> New;  // empty for a delete
    };

    explicit TDeltaPacket(std::vector<TPacketField> fields);

    const std::vector<TPacketField>& Fields() const { return fields_; }
    int FieldIndex(std::string_view name) const;
    const std::vector<TChange>& Changes() const { return changes_; }
    size_t ChangeCount() const { return changes_.size(); }
    // Throws EPacketError when a row has the wrong number of values.
    void Add(TChange change);

private:
    std::vector<TPacketField> fields_;
    std::vector<TChange> changes_;
};

// Codec of the inner objects: {"fields":[...],"rows":[[...],...]} and
// {"fields":[...],"changes":[...]} (without the "$packet" / "$delta"
// wrapper). Decoding is strict: any shape that is not exactly this is an
// EPacketError with a precise text, never a crash.
void EncodePacket(const TDataPacket& packet, std::string& out);
std::string EncodePacket(const TDataPacket& packet);
std::shared_ptr<TDataPacket> DecodePacket(std::string_view json);

void EncodeDelta(const TDeltaPacket& delta, std::string& out);
std::string EncodeDelta(const TDeltaPacket& delta);
std::shared_ptr<TDeltaPacket> DecodeDelta(std::string_view json);

}  // namespace orcev
