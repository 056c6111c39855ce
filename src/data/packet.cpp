/*
 * Keeps the rows of a query column by column and the rows of a change log as whole Variant rows,
 * checking values against their fields first. A packet column has a null flag for each row plus a
 * value array picked by its type. Rows enter through AppendRow, which checks the whole row before
 * storing, or through TRowWriter, which stores value by value and has its destructor drop an
 * unfinished row. Both use the Impl append methods, which check no types, and both close the row
 * with EndRow. TDeltaPacket::Add puts old and new rows through the same ValueFits.
 */
#include "data/packet.h"

#include <limits>
#include <unordered_set>

#include "data/packet_p.h"

namespace orcev {

// These names go into the JSON, and ParseFieldType in the codec compares against them too, so
// changing one changes what is written and what is accepted together.
const char* FieldTypeWireName(TFieldType type) {
    switch (type) {
        case TFieldType::String:
            return "string";
        case TFieldType::FixedChar:
            return "fixedchar";
        case TFieldType::Float:
            return "float";
        case TFieldType::Integer:
            return "integer";
        case TFieldType::Boolean:
            return "boolean";
        case TFieldType::DateTime:
            return "datetime";
    }
    return "?";
}

// Rows count from 0 in the store and from 1 in messages: row 0 reads "linha 1".
std::string PlaceText(size_t row, const std::string& field) {
    return "linha " + std::to_string(row + 1) + ", campo " + field;
}

// Null fits every field. An Integer value also fits a Float field, but a Float value does not fit
// an Integer one. `why` is set when the result is false and left alone otherwise.
bool ValueFits(const TPacketField& field, const Variant& value, std::string& why) {
    switch (value.Type()) {
        case TVarType::Null:
            return true;
        case TVarType::String:
            if (field.Type != TFieldType::String && field.Type != TFieldType::FixedChar)
                break;
            // The limit counts characters, not bytes, and a Size of 0 means no limit. With Size 3,
            // "ação" is refused for its 4 characters; its 6 bytes do not matter.
            if (field.Size > 0 && Utf8Length(value.AsString()) > static_cast<size_t>(field.Size)) {
                why = "texto com mais de " + std::to_string(field.Size) + " caracteres";
                return false;
            }
            return true;
        case TVarType::Float:
            if (field.Type != TFieldType::Float)
                break;
            return true;
        case TVarType::Integer:
            if (field.Type != TFieldType::Float && field.Type != TFieldType::Integer)
                break;
            return true;
        case TVarType::Boolean:
            if (field.Type != TFieldType::Boolean)
                break;
            return true;
        case TVarType::Date:
            if (field.Type != TFieldType::DateTime)
                break;
            return true;
        default:
            break;
    }
    why = std::string("um valor ") + VarTypeName(value.Type()) + " não cabe em um campo " +
          FieldTypeWireName(field.Type);
    return false;
}

// ---------------------------------------------------------------------------
// Column store

void TDataPacket::Impl::Reserve(size_t rows) {
    // Chars is not reserved, because a row count says nothing about the length of the text.
    for (auto& c : Columns) {
        c.Nulls.reserve(rows);
        switch (c.Type) {
            case TFieldType::String:
            case TFieldType::FixedChar:
                c.Ends.reserve(rows);
                break;
            case TFieldType::Float:
            case TFieldType::DateTime:
                c.Nums.reserve(rows);
                break;
            case TFieldType::Integer:
                c.Ints.reserve(rows);
                break;
            case TFieldType::Boolean:
                c.Bools.reserve(rows);
                break;
        }
    }
}

// The vectors may hold spare capacity after growing, and ByteSize counts capacity, so this lowers
// the reported size as well where the library honours the request.
void TDataPacket::Impl::ShrinkToFit() {
    for (auto& c : Columns) {
        c.Nulls.shrink_to_fit();
        c.Nums.shrink_to_fit();
        c.Ints.shrink_to_fit();
        c.Bools.shrink_to_fit();
        c.Ends.shrink_to_fit();
        c.Chars.shrink_to_fit();
    }
}

// A null still takes a slot in the value array, so that one row index works for the flags and the
// values alike. For text the slot is an end offset equal to the current length: with Ends {2, 4}
// and 4 bytes of text, a null gives {2, 4, 4}, an empty stretch.
void TDataPacket::Impl::AppendNull(size_t ci) {
    TPacketColumn& c = Columns[ci];
    c.Nulls.push_back(1);
    switch (c.Type) {
        case TFieldType::String:
        case TFieldType::FixedChar:
            c.Ends.push_back(static_cast<uint32_t>(c.Chars.size()));
            break;
        case TFieldType::Float:
        case TFieldType::DateTime:
            c.Nums.push_back(0.0);
            break;
        case TFieldType::Integer:
            c.Ints.push_back(0);
            break;
        case TFieldType::Boolean:
            c.Bools.push_back(0);
            break;
    }
}

void TDataPacket::Impl::AppendText(size_t ci, std::string_view text) {
    TPacketColumn& c = Columns[ci];
    // Ends holds 32-bit offsets into the text of the whole column, so the limit is on the column's
    // total and not on one value. Testing before the first push leaves the column as it was when
    // this throws.
    if (c.Chars.size() + text.size() > std::numeric_limits<uint32_t>::max())
        throw EPacketError("Pacote de dados grande demais: o campo " + Fields[ci].Name +
                           " tem mais de 4 GB de texto");
    c.Nulls.push_back(0);
    c.Chars.append(text);
    c.Ends.push_back(static_cast<uint32_t>(c.Chars.size()));
}

// Serves Float and DateTime columns, which share Nums; a date goes in as its Val. The column's
// type is not checked here, so a call for another type would leave that column's own array one
// entry short.
void TDataPacket::Impl::AppendNumber(size_t ci, double v) {
    TPacketColumn& c = Columns[ci];
    c.Nulls.push_back(0);
    c.Nums.push_back(v);
}

void TDataPacket::Impl::AppendInteger(size_t ci, int64_t v) {
    TPacketColumn& c = Columns[ci];
    c.Nulls.push_back(0);
    c.Ints.push_back(v);
}

void TDataPacket::Impl::AppendBoolean(size_t ci, bool v) {
    TPacketColumn& c = Columns[ci];
    c.Nulls.push_back(0);
    c.Bools.push_back(v ? 1 : 0);
}

// Cuts the first `count` columns, those that got a value of the open row, back to Rows entries.
// This relies on EndRow not having run for that row.
void TDataPacket::Impl::DropPartialRow(size_t count) {
    for (size_t ci = 0; ci < count && ci < Columns.size(); ++ci) {
        TPacketColumn& c = Columns[ci];
        c.Nulls.resize(Rows);
        switch (c.Type) {
            case TFieldType::String:
            case TFieldType::FixedChar:
                c.Ends.resize(Rows);
                // The last kept end offset is the length of the kept text. With Rows 2, Ends {3,
                // 7, 12} becomes {3, 7} and Chars goes from 12 bytes to 7. With no rows there is
                // no such offset to read, hence the separate 0.
                c.Chars.resize(Rows == 0 ? 0 : c.Ends[Rows - 1]);
                break;
            case TFieldType::Float:
            case TFieldType::DateTime:
                c.Nums.resize(Rows);
                break;
            case TFieldType::Integer:
                c.Ints.resize(Rows);
                break;
            case TFieldType::Boolean:
                c.Bools.resize(Rows);
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// TDataPacket::TRowWriter

TDataPacket::TRowWriter::TRowWriter(TDataPacket& packet) : packet_(packet) {}

// next_ is the number of columns that received a value, so the later ones are left untouched.
// After a successful End there is nothing to drop.
TDataPacket::TRowWriter::~TRowWriter() {
    if (!ended_)
        packet_.impl_->DropPartialRow(next_);
}

void TDataPacket::TRowWriter::Refuse(size_t field, const std::string& why) {
    Impl& p = *packet_.impl_;
    // Rows does not yet count the row being written, so it is that row's index.
    throw EPacketError("Pacote de dados, " + PlaceText(p.Rows, p.Fields[field].Name) + ": " + why);
}

// The field the next value goes to; kind is what the value is, for the
// message when it has no field.
size_t TDataPacket::TRowWriter::Next(const char* kind) {
    Impl& p = *packet_.impl_;
    // Refuses a value past the last field, and any value after End: a writer serves one row.
    if (ended_ || next_ >= p.Fields.size())
        throw EPacketError("Pacote de dados, linha " + std::to_string(p.Rows + 1) + ": um valor " +
                           kind + " além do último dos seus " + std::to_string(p.Fields.size()) +
                           " campos");
    // The position is not advanced here. Callers do that after the append, so a refused value is
    // not counted among the columns to cut back.
    return next_;
}

void TDataPacket::TRowWriter::Null() {
    size_t f = Next("null");
    packet_.impl_->AppendNull(f);
    ++next_;
}

void TDataPacket::TRowWriter::Text(std::string_view text) {
    // Rows come from the database; a text there that is not UTF-8 is in the
    // Windows-1252 code page of the original application's databases.
    std::string converted;
    // `converted` is declared outside this block because `text` may view it until AppendText has
    // run. The size check below then sees the UTF-8 form, where an accented letter that was one
    // byte takes two but still counts as one character.
    if (!Utf8IsValid(text)) {
        converted = Windows1252ToUtf8(text);
        text = converted;
    }
    size_t f = Next("text");
    Impl& p = *packet_.impl_;
    const TPacketField& field = p.Fields[f];
    if (field.Type != TFieldType::String && field.Type != TFieldType::FixedChar)
        Refuse(f, std::string("um texto não cabe em um campo ") + FieldTypeWireName(field.Type));
    // A text no longer in bytes than the size cannot be longer in characters.
    if (field.Size > 0 && text.size() > static_cast<size_t>(field.Size) &&
        Utf8Length(text) > static_cast<size_t>(field.Size))
        Refuse(f, "texto com mais de " + std::to_string(field.Size) + " caracteres");
    p.AppendText(f, text);
    ++next_;
}

// Takes Float fields alone. The writer has no method for Integer or Boolean, so fields of those
// types can receive nothing but Null through it.
void TDataPacket::TRowWriter::Number(double value) {
    size_t f = Next("float");
    Impl& p = *packet_.impl_;
    if (p.Fields[f].Type != TFieldType::Float)
        Refuse(f, std::string("um número não cabe em um campo ") +
                      FieldTypeWireName(p.Fields[f].Type));
    p.AppendNumber(f, value);
    ++next_;
}

void TDataPacket::TRowWriter::Date(TDateTime value) {
    size_t f = Next("date");
    Impl& p = *packet_.impl_;
    if (p.Fields[f].Type != TFieldType::DateTime)
        Refuse(f,
               std::string("uma data não cabe em um campo ") + FieldTypeWireName(p.Fields[f].Type));
    // Stores the bare day number; Value wraps it in a TDateTime again because the column's type
    // says DateTime.
    p.AppendNumber(f, value.Val);
    ++next_;
}

void TDataPacket::TRowWriter::End() {
    Impl& p = *packet_.impl_;
    // A second End is a no-op, so the row is not counted twice.
    if (ended_)
        return;
    // Throwing here leaves ended_ false, and the destructor then removes the values of the short
    // row.
    if (next_ != p.Fields.size())
        throw EPacketError("Pacote de dados, linha " + std::to_string(p.Rows + 1) + " tem " +
                           std::to_string(next_) + " valores para " +
                           std::to_string(p.Fields.size()) + " campos");
    p.EndRow();
    ended_ = true;
}

// ---------------------------------------------------------------------------
// TDataPacket

static void CheckFieldList(const std::vector<TPacketField>& fields) {
    // Names are compared byte for byte, so "Id" and "ID" are two fields. An empty list passes.
    std::unordered_set<std::string> seen;
    for (const auto& f : fields) {
        if (f.Name.empty())
            throw EPacketError("Pacote de dados: campo sem nome");
        if (!seen.insert(f.Name).second)
            throw EPacketError("Pacote de dados: o campo " + f.Name + " aparece duas vezes");
        if (f.Size < 0)
            throw EPacketError("Pacote de dados: o campo " + f.Name + " tem tamanho negativo");
    }
}

TDataPacket::TDataPacket(std::vector<TPacketField> fields) : impl_(std::make_unique<Impl>()) {
    CheckFieldList(fields);
    impl_->Columns.resize(fields.size());
    // Each column keeps its own copy of the type, which the append and cut methods switch on. The
    // types are read before `fields` is moved from on the next line.
    for (size_t i = 0; i < fields.size(); ++i) impl_->Columns[i].Type = fields[i].Type;
    impl_->Fields = std::move(fields);
}

// Defaulted here, where Impl is a complete type, as unique_ptr needs for deleting it. A moved-from
// packet has no Impl and may only be destroyed or assigned to.
TDataPacket::~TDataPacket() = default;
TDataPacket::TDataPacket(TDataPacket&&) noexcept = default;
TDataPacket& TDataPacket::operator=(TDataPacket&&) noexcept = default;

const std::vector<TPacketField>& TDataPacket::Fields() const {
    return impl_->Fields;
}

int TDataPacket::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < impl_->Fields.size(); ++i)
        if (impl_->Fields[i].Name == name)
            return static_cast<int>(i);
    return -1;
}

size_t TDataPacket::RowCount() const {
    return impl_->Rows;
}

Variant TDataPacket::Value(size_t row, size_t field) const {
    // A bad field index throws std::out_of_range from at(), while a bad row throws EPacketError.
    const TPacketColumn& c = impl_->Columns.at(field);
    if (row >= impl_->Rows)
        throw EPacketError("Pacote de dados: linha " + std::to_string(row + 1) +
                           " fora do intervalo");
    // Must come before any read of the value, since the slot of a null holds a placeholder such as
    // 0.
    if (c.Nulls[row])
        return Variant();
    switch (c.Type) {
        case TFieldType::String:
        case TFieldType::FixedChar:
            return Variant(c.Text(row));
        case TFieldType::Float:
            return Variant(c.Nums[row]);
        case TFieldType::DateTime:
            return Variant(TDateTime(c.Nums[row]));
        case TFieldType::Integer:
            return Variant(c.Ints[row]);
        case TFieldType::Boolean:
            return Variant(c.Bools[row] != 0);
    }
    return Variant();
}

void TDataPacket::AppendRow(std::initializer_list<Variant> values) {
    AppendRow(std::vector<Variant>(values));
}

void TDataPacket::AppendRow(const std::vector<Variant>& values) {
    const auto& fields = impl_->Fields;
    if (values.size() != fields.size())
        throw EPacketError("Pacote de dados, linha " + std::to_string(impl_->Rows + 1) + " tem " +
                           std::to_string(values.size()) + " valores para " +
                           std::to_string(fields.size()) + " campos");
    std::string why;
    // The whole row is checked before anything is stored, so a value that does not fit leaves no
    // half-written row behind.
    for (size_t i = 0; i < values.size(); ++i)
        if (!ValueFits(fields[i], values[i], why))
            throw EPacketError("Pacote de dados, " + PlaceText(impl_->Rows, fields[i].Name) + ": " +
                               why);
    for (size_t i = 0; i < values.size(); ++i) {
        const Variant& v = values[i];
        if (v.IsNull()) {
            impl_->AppendNull(i);
            continue;
        }
        // The choice follows the field's type, not the value's: an Integer 5 in a Float field is
        // stored as the double 5.0.
        switch (fields[i].Type) {
            case TFieldType::String:
            case TFieldType::FixedChar:
                impl_->AppendText(i, v.AsString());
                break;
            case TFieldType::Float:
                impl_->AppendNumber(i, v.AsFloat());
                break;
            case TFieldType::DateTime:
                impl_->AppendNumber(i, v.AsDateTime().Val);
                break;
            case TFieldType::Integer:
                impl_->AppendInteger(i, v.AsInteger());
                break;
            case TFieldType::Boolean:
                impl_->AppendBoolean(i, v.AsBoolean());
                break;
        }
    }
    impl_->EndRow();
}

void TDataPacket::Reserve(size_t rows) {
    impl_->Reserve(rows);
}

size_t TDataPacket::ByteSize() const {
    size_t n = sizeof(Impl);
    // Counts capacity rather than used length. The heap memory of the field names and of the
    // column list itself is not included.
    for (const auto& c : impl_->Columns)
        n += c.Nulls.capacity() + c.Nums.capacity() * sizeof(double) +
             c.Ints.capacity() * sizeof(int64_t) + c.Bools.capacity() +
             c.Ends.capacity() * sizeof(uint32_t) + c.Chars.capacity();
    return n;
}

// ---------------------------------------------------------------------------
// TDeltaPacket

TDeltaPacket::TDeltaPacket(std::vector<TPacketField> fields) : fields_(std::move(fields)) {
    // Checks the member, since the parameter has already been moved from.
    CheckFieldList(fields_);
}

int TDeltaPacket::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name == name)
            return static_cast<int>(i);
    return -1;
}

void TDeltaPacket::Add(TChange change) {
    const size_t n = fields_.size();
    const size_t k = changes_.size() + 1;
    // An unwanted row must be empty; a wanted one needs a fitting value for each field. `k` is the
    // place the change would take in the log, counted from 1.
    auto check = [&](const std::vector<Variant>& row, bool wanted, const char* which) {
        if (!wanted) {
            if (!row.empty())
                throw EPacketError("Alteração " + std::to_string(k) + " não pode trazer a linha " +
                                   which);
            return;
        }
        if (row.size() != n)
            throw EPacketError("Alteração " + std::to_string(k) + ": a linha " + which + " tem " +
                               std::to_string(row.size()) + " valores para " + std::to_string(n) +
                               " campos");
        std::string why;
        for (size_t i = 0; i < n; ++i)
            if (!ValueFits(fields_[i], row[i], why))
                throw EPacketError("Alteração " + std::to_string(k) + ", linha " + which +
                                   ", campo " + fields_[i].Name + ": " + why);
    };
    // An insert may not carry an old row, nor a delete a new one, and an update needs both. The
    // change is added after both checks, so a refused one leaves the log unchanged.
    check(change.Old, change.Op != TOp::Insert, "antiga");
    check(change.New, change.Op != TOp::Delete, "nova");
    changes_.push_back(std::move(change));
}

}  // namespace orcev
