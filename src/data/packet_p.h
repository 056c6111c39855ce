#pragma once

// Internal to the data library: the column store behind TDataPacket, read
// directly by the client data set and the codec so that a row's text is seen
// without copying it into a Variant.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/packet.h"
#include "rtl/utf8.h"

namespace orcev {

// One column of a packet. Every vector holds one entry per row except
// `chars`, which holds the texts end to end; `ends[i]` is the end of row i's
// text in it (its start is the end of row i-1).
struct TPacketColumn {
    TFieldType Type = TFieldType::String;
    std::vector<uint8_t> Nulls;  // 1 where the value is Null
    std::vector<double> Nums;    // Float and DateTime
    std::vector<int64_t> Ints;   // Integer
    std::vector<uint8_t> Bools;  // Boolean
    std::vector<uint32_t> Ends;  // String and FixedChar
    std::string Chars;

    bool IsText() const { return Type == TFieldType::String || Type == TFieldType::FixedChar; }
    std::string_view Text(size_t row) const {
        uint32_t b = row == 0 ? 0 : Ends[row - 1];
        return std::string_view(Chars).substr(b, Ends[row] - b);
    }
};

struct TDataPacket::Impl {
    std::vector<TPacketField> Fields;
    std::vector<TPacketColumn> Columns;
    size_t Rows = 0;

    void Reserve(size_t rows);
    void ShrinkToFit();
    // Appenders used by the decoders; each appends one value to column c.
    // The caller appends exactly one value to every column, then EndRow.
    void AppendNull(size_t c);
    void AppendText(size_t c, std::string_view text);
    void AppendNumber(size_t c, double v);
    void AppendInteger(size_t c, int64_t v);
    void AppendBoolean(size_t c, bool v);
    void EndRow() { ++Rows; }
    // Drops what columns 0 to count-1 hold past the last whole row.
    void DropPartialRow(size_t count);
};

struct TPacketAccess {
    using Store = TDataPacket::Impl;
    static const Store& Of(const TDataPacket& p) { return *p.impl_; }
    static Store& Of(TDataPacket& p) { return *p.impl_; }
};
using TPacketStore = TPacketAccess::Store;

// Whether `value` may be stored in a field of `field`'s type and size;
// otherwise the reason ("expected text", "longer than 10 characters").
bool ValueFits(const TPacketField& field, const Variant& value, std::string& why);

// "row 3, field NRTURNO" style place names for errors (rows count from 1).
std::string PlaceText(size_t row, const std::string& field);

}  // namespace orcev
