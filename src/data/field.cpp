/*
 * Converts between the values a data set stores and the numbers, dates and text that code and
 * controls work with. Reads and writes of a value go through the owning data set, so a field must
 * belong to one before its value is touched. On the way in, Coerce checks typed values and
 * ParseText checks text, and each field type overrides them to decide what it accepts. On the way
 * out, FormatText builds the text unless an OnGetText handler supplies it. A refused value ends in
 * an EDatabaseError whose message carries the field's display label.
 */
#include "data/field.h"

#include <cmath>

#include "data/dataset.h"
#include "rtl/editmask.h"
#include "rtl/formats.h"
#include "rtl/utf8.h"

namespace orcev {

// Only text types take their width from the size; numeric fields pass size 0 and need a fixed
// width. A type without a case keeps the member defaults.
TField::TField(TFieldType type, int size) : type_(type), size_(size) {
    switch (type) {
        case TFieldType::String:
        case TFieldType::FixedChar:
            displayWidth_ = size;
            break;
        case TFieldType::Float:
        case TFieldType::Integer:
            displayWidth_ = 10;
            alignment_ = TAlignment::taRightJustify;
            break;
        case TFieldType::Boolean:
            displayWidth_ = 5;
            break;
        case TFieldType::DateTime:
            displayWidth_ = 18;
            break;
    }
}

TField::~TField() = default;

// A value the field refuses reaches the user in a message box: it names the
// field as the grids and labels show it, with no data set's name before it.
void TField::Fail(const std::string& what) const {
    throw EDatabaseError(what);
}

// Builds messages such as "'abc' não é um número válido para o campo 'Total'". Callers rely on it
// never returning: the typed getters have no return statement after it.
void TField::FailValue(const std::string& value, const char* what) const {
    Fail("'" + value + "' não é " + what + " para o campo '" + DisplayLabel() + "'");
}

void TField::LayoutChanged() {
    // Display properties may be set before the field is registered, when there is no data set to
    // tell.
    if (dataSet_)
        dataSet_->DataEvent(TDataEvent::deLayoutChange);
}

// A display property set to the value it has is no change: the controls
// are told nothing (an activation or a calculation may set the same mask
// again and again while the user types).
template <typename T>
void TField::SetProperty(T& property, T value) {
    if (property == value)
        return;
    // The new value is stored before the controls are told, so a control that reads the property
    // during the notification sees it.
    property = std::move(value);
    LayoutChanged();
}

void TField::SetDisplayLabel(std::string label) {
    SetProperty(label_, std::move(label));
}
void TField::SetVisible(bool visible) {
    SetProperty(visible_, visible);
}
void TField::SetDisplayWidth(int width) {
    SetProperty(displayWidth_, width);
}
void TField::SetAlignment(TAlignment alignment) {
    SetProperty(alignment_, alignment);
}
void TField::SetEditMask(std::string mask) {
    SetProperty(editMask_, std::move(mask));
}
void TField::SetDisplayFormat(std::string format) {
    SetProperty(displayFormat_, std::move(format));
}

Variant TField::AsVariant() const {
    return dataSet_->ReadField(this);
}

// The value's own text, whatever the formats: FloatToStr for numbers, the
// locale's date (and time), "True"/"False".
std::string TField::AsString() const {
    return AsVariant().AsString();
}

double TField::AsFloat() const {
    // The value is read outside the try block: an error from the data set passes on unchanged, and
    // the handler still has the value to quote in its message.
    Variant v = AsVariant();
    try {
        return v.AsFloat();
    } catch (const EConvertError&) {
        FailValue(v.AsString(), "um número válido");
    }
}

int64_t TField::AsInteger() const {
    Variant v = AsVariant();
    try {
        return v.AsInteger();
    } catch (const EConvertError&) {
        FailValue(v.AsString(), "um número inteiro válido");
    }
}

TDateTime TField::AsDateTime() const {
    Variant v = AsVariant();
    try {
        return v.AsDateTime();
    } catch (const EConvertError&) {
        FailValue(v.AsString(), "uma data e hora válida");
    }
}

bool TField::AsBoolean() const {
    Variant v = AsVariant();
    try {
        return v.AsBoolean();
    } catch (const EConvertError&) {
        FailValue(v.AsString(), "um valor lógico válido");
    }
}

void TField::SetAsVariant(const Variant& value) {
    // Null skips Coerce, since there is nothing to convert, and clears the field whatever its
    // type.
    dataSet_->WriteField(this, value.IsNull() ? value : Coerce(value));
}
// Non-text fields parse the string, so blank text makes a number, date or boolean null. Unlike
// SetText, this does not run OnSetText.
void TField::SetAsString(std::string_view value) {
    if (type_ == TFieldType::String || type_ == TFieldType::FixedChar)
        SetAsVariant(Variant(value));
    else
        dataSet_->WriteField(this, ParseText(value));
}
void TField::SetAsFloat(double value) {
    SetAsVariant(Variant(value));
}
void TField::SetAsInteger(int64_t value) {
    SetAsVariant(Variant(value));
}
void TField::SetAsDateTime(TDateTime value) {
    SetAsVariant(Variant(value));
}
void TField::SetAsBoolean(bool value) {
    SetAsVariant(Variant(value));
}
void TField::Clear() {
    dataSet_->WriteField(this, Variant());
}

std::string TField::Text() const {
    // A handler replaces the formatting altogether and runs for null values too; a text it leaves
    // untouched stays empty. The false flag asks for the edit text, where DisplayText passes true.
    if (OnGetText) {
        std::string t;
        OnGetText(const_cast<TField*>(this), t, false);
        return t;
    }
    Variant v = AsVariant();
    return v.IsNull() ? std::string() : FormatText(v, false);
}

std::string TField::DisplayText() const {
    if (OnGetText) {
        std::string t;
        OnGetText(const_cast<TField*>(this), t, true);
        return t;
    }
    Variant v = AsVariant();
    // Null is answered here, so the FormatText overrides can convert the value without testing for
    // it.
    return v.IsNull() ? std::string() : FormatText(v, true);
}

void TField::SetText(std::string_view text) {
    // A handler takes over the whole write: unless it stores a value itself, for instance through
    // SetAsString, the field keeps its old one.
    if (OnSetText) {
        OnSetText(this, text);
        return;
    }
    dataSet_->WriteField(this, ParseText(text));
}

Variant TField::OldValue() const {
    return dataSet_->ReadOldValue(this);
}

void TField::FocusControl() {
    if (dataSet_)
        dataSet_->FieldFocus(this);
}

bool TField::IsValidChar(char32_t) const {
    return true;
}

Variant TField::Coerce(const Variant& value) const {
    return value;
}

std::string TField::FormatText(const Variant& value, bool) const {
    return value.AsString();
}

Variant TField::ParseText(std::string_view text) const {
    return Coerce(Variant(text));
}

// ---------------------------------------------------------------------------
// Text fields

TStringField::TStringField(TFieldType type, int size) : TField(type, size) {}

// A size of 0 switches off both length checks. With size 5, "Brasil" becomes "Brasi" in a
// calculated field and throws in a stored one.
Variant TStringField::Coerce(const Variant& value) const {
    std::string s;
    try {
        s = value.AsString();
    } catch (const Exception&) {
        // The value could not be turned into text, so the message cannot quote it.
        Fail("Valor inválido para o campo '" + DisplayLabel() + "'");
    }
    // A calculated text (a caption) is cut to its size; a stored value that
    // does not fit is refused, so that no data is lost unnoticed.
    if (Calculated() && Size() > 0)
        return Variant(Utf8Left(s, static_cast<size_t>(Size())));
    if (Size() > 0 && Utf8Length(s) > static_cast<size_t>(Size()))
        Fail("O valor '" + s + "' é longo demais para o campo '" + DisplayLabel() +
             "' (no máximo " + std::to_string(Size()) + " caracteres)");
    return Variant(std::move(s));
}

std::string TStringField::FormatText(const Variant& value, bool display) const {
    // The display text lays the stored value into the edit mask; the edit
    // text is the value itself (the masked edit applies the mask).
    if (display && !EditMask().empty())
        return FormatMaskText(EditMask(), value.AsString());
    return value.AsString();
}

Variant TStringField::ParseText(std::string_view text) const {
    return Coerce(Variant(text));
}

// Stored as written; reads pad it to the size (TDataSet::ReadField).
Variant TFixedCharField::Coerce(const Variant& value) const {
    return TStringField::Coerce(value);
}

// ---------------------------------------------------------------------------
// Numbers

TNumericField::TNumericField(TFieldType type) : TField(type, 0) {}

// Judges one character at a time, so "1-2+" gets through here; ParseText refuses it as a whole.
bool TNumericField::IsValidChar(char32_t c) const {
    return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-';
}

// Adds the locale's decimal separator and the exponent letters, as in 1E5.
bool TFloatField::IsValidChar(char32_t c) const {
    return TNumericField::IsValidChar(c) ||
           c == static_cast<char32_t>(FormatSettings().DecimalSeparator) || c == U'E' || c == U'e';
}

std::string TNumericField::FormatText(const Variant& value, bool display) const {
    const std::string& fmt = display ? DisplayFormat() : editFormat_;
    double d = value.AsFloat();
    if (!fmt.empty())
        return FormatFloat(fmt, d);
    // The integer is read again instead of printing d, because a double holds whole numbers
    // exactly only up to 2^53.
    if (DataType() == TFieldType::Integer)
        return IntToStr(value.AsInteger());
    return FloatToStr(d);
}

Variant TNumericField::ParseText(std::string_view text) const {
    std::string t = Trim(text);
    // Blank text means no value, not zero.
    if (t.empty())
        return Variant();
    double d;
    if (!TryStrToFloat(t, d))
        FailValue(std::string(text), "um número válido");
    return Coerce(Variant(d));
}

Variant TFloatField::Coerce(const Variant& value) const {
    try {
        double d = value.AsFloat();
        // Infinity and NaN are thrown as a conversion error so that the handler below reports them
        // like any other bad number.
        if (!std::isfinite(d))
            throw EConvertError("not finite");
        return Variant(d);
    } catch (const EConvertError&) {
        FailValue(value.AsString(), "um número válido");
    } catch (const EServerError&) {
        Fail("Valor inválido para o campo '" + DisplayLabel() + "'");
    }
}

Variant TIntegerField::Coerce(const Variant& value) const {
    try {
        // A fraction is refused, not rounded: 3.0 is stored as 3, while 3.5 throws.
        if (value.Type() == TVarType::Float) {
            double d = value.AsFloat();
            if (d != std::floor(d))
                throw EConvertError("fraction");
        }
        return Variant(value.AsInteger());
    } catch (const EConvertError&) {
        FailValue(value.AsString(), "um número inteiro válido");
    } catch (const EServerError&) {
        Fail("Valor inválido para o campo '" + DisplayLabel() + "'");
    }
}

// Parses straight to 64 bits instead of going through a double as the inherited version does,
// which would turn 9007199254740993 into 9007199254740992.
Variant TIntegerField::ParseText(std::string_view text) const {
    std::string t = Trim(text);
    if (t.empty())
        return Variant();
    int64_t i;
    if (!TryStrToInt64(t, i))
        FailValue(std::string(text), "um número inteiro válido");
    return Variant(i);
}

// ---------------------------------------------------------------------------
// Booleans and dates

Variant TBooleanField::Coerce(const Variant& value) const {
    try {
        return Variant(value.AsBoolean());
    } catch (const Exception&) {
        FailValue(value.AsString(), "um valor lógico válido");
    }
}

// The display flag is ignored: grid and edit show the same word, which ParseText reads back.
std::string TBooleanField::FormatText(const Variant& value, bool) const {
    return value.AsBoolean() ? "True" : "False";
}

Variant TBooleanField::ParseText(std::string_view text) const {
    std::string t = Trim(text);
    if (t.empty())
        return Variant();
    // Case does not matter for the words. Anything outside these two lists, such as "2" or "Sim",
    // is refused.
    if (SameText(t, "True") || SameText(t, "T") || t == "1")
        return Variant(true);
    if (SameText(t, "False") || SameText(t, "F") || t == "0")
        return Variant(false);
    FailValue(std::string(text), "um valor lógico válido");
}

Variant TDateTimeField::Coerce(const Variant& value) const {
    try {
        return Variant(value.AsDateTime());
    } catch (const Exception&) {
        FailValue(value.AsString(), "uma data e hora válida");
    }
}

std::string TDateTimeField::FormatText(const Variant& value, bool display) const {
    TDateTime d = value.AsDateTime();
    // A value holding no date shows as empty text, just as null does.
    if (d.IsNoDate())
        return {};
    // The display format shapes only the display text; the edit text keeps the DateTimeToStr form.
    if (display && !DisplayFormat().empty())
        return FormatDateTime(DisplayFormat(), d);
    return DateTimeToStr(d);
}

Variant TDateTimeField::ParseText(std::string_view text) const {
    std::string t = Trim(text);
    if (t.empty())
        return Variant();
    TDateTime d;
    // The locale's date form is tried before ISO, so text that fits both is read the locale's way.
    // Only when both fail is the text refused.
    if (TryStrToDate(t, d, FormatSettings()))
        return Variant(d);
    try {
        return Variant(ISOToDateTime(t));
    } catch (const EConvertError&) {
        FailValue(std::string(text), "uma data válida");
    }
}

}  // namespace orcev
