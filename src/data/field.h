#pragma once

// Fields of a data set: a fixed list declared in code before the data set
// opens (TDataSet::AddField). A field reads and writes the value of its data
// set's current row; the data set owns its fields and destroys them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/packet.h"
#include "rtl/exceptions.h"
#include "rtl/variant.h"

namespace orcev {

class TDataSet;

// A data set operation that is not allowed now (not in edit state, a field
// that does not exist, a value that does not fit its field). The message
// names the data set and field.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

enum class TFieldKind { fkData, fkCalculated };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TField {
public:
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    TFieldKind FieldKind() const { return kind_; }
    bool Calculated() const { return kind_ == TFieldKind::fkCalculated; }
    int Index() const { return index_; }  // position in the data set's field list
    int Size() const { return size_; }    // characters, for text fields

    // Display properties. Changing one tells the data set's controls (a
    // layout change); setting the value it already has tells nothing.
    const std::string& DisplayLabel() const { return label_.empty() ? name_ : label_; }
    void SetDisplayLabel(std::string label);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    int DisplayWidth() const { return displayWidth_; }
    void SetDisplayWidth(int width);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    const std::string& EditMask() const { return editMask_; }
    void SetEditMask(std::string mask);
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(std::string format);

    bool Required = false;  // a post with this field Null fails, naming it
    bool ReadOnly = false;  // writes fail, naming the field

    // The value of the current row (of the row being edited in edit and
    // insert state). Reading needs an open data set with a current row or
    // an edit in progress; an empty data set reads Null.
    Variant AsVariant() const;
    bool IsNull() const { return AsVariant().IsNull(); }
    std::string AsString() const;
    double AsFloat() const;
    int64_t AsInteger() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;

    // Writing needs edit or insert state (or, for a calculated field, the
    // calculating state). A value that does not fit the field (text longer
    // than the size, a text that is no number for a numeric field) throws
    // EDatabaseError naming the field; the value stays as it was.
    void SetAsVariant(const Variant& value);
    void SetAsString(std::string_view value);
    void SetAsFloat(double value);
    void SetAsInteger(int64_t value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);
    void Clear();  // sets Null

    // The edit text (what an edit control shows while typing) and the
    // display text (through the display format or edit mask). When OnGetText
    // is set, it gives both. Text of a Null value is "".
    std::string Text() const;
    std::string DisplayText() const;
    // Parses through the locale: "" clears a numeric or date field, a
    // comma is the decimal separator. OnSetText, when set, replaces this.
    void SetText(std::string_view text);

    // The value the field had before the current edit began, or, for a row
    // changed since the data set was loaded or its change log merged, the
    // value it had then. Null for a row inserted since then.
    Variant OldValue() const;

    // Asks the control that shows this field for the focus.
    void FocusControl();

    // Whether a character typed into a control may be part of this field's
    // text: any for text, dates and booleans; digits and signs for integers;
    // for floats also the locale's decimal separator and the exponent.
    virtual bool IsValidChar(char32_t c) const;

    // Text wanted: `text` starts empty; `displayText` is true for the
    // display text, false for the edit text.
    std::function<void(TField* sender, std::string& text, bool displayText)> OnGetText;
    std::function<void(TField* sender, std::string_view text)> OnSetText;
    // After a value was written.
    std::function<void(TField* sender)> OnChange;
    // Before a value is written; may throw to refuse it.
    std::function<void(TField* sender)> OnValidate;

protected:
    TField(TFieldType type, int size);
    // The value converted to what this field stores, or an EDatabaseError.
    virtual Variant Coerce(const Variant& value) const;
    virtual std::string FormatText(const Variant& value, bool display) const;
    virtual Variant ParseText(std::string_view text) const;
    [[noreturn]] void Fail(const std::string& what) const;
    // "'value' não é <what> para o campo 'Label'": a value this field cannot
    // take; `what` is the phrase with its article ("um número válido").
    [[noreturn]] void FailValue(const std::string& value, const char* what) const;

private:
    friend class TDataSet;
    void LayoutChanged();
    template <typename T>
    void SetProperty(T& property, T value);

    TDataSet* dataSet_ = nullptr;
    std::string name_;
    TFieldType type_;
    TFieldKind kind_ = TFieldKind::fkData;
    int index_ = -1;
    int dataIndex_ = -1;  // position among data fields, or among calculated fields
    int size_ = 0;
    std::string label_;
    bool visible_ = true;
    int displayWidth_ = 0;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    std::string editMask_;
    std::string displayFormat_;
};

// Text of at most Size characters. A longer value is refused for a data
// field and cut to Size for a calculated one.
class TStringField : public TField {
public:
    TStringField(int size = 20) : TStringField(TFieldType::String, size) {}

protected:
    TStringField(TFieldType type, int size);
    Variant Coerce(const Variant& value) const override;
    std::string FormatText(const Variant& value, bool display) const override;
    Variant ParseText(std::string_view text) const override;
};

// Text padded with blanks to exactly Size characters.
class TFixedCharField : public TStringField {
public:
    TFixedCharField(int size = 1) : TStringField(TFieldType::FixedChar, size) {}

protected:
    Variant Coerce(const Variant& value) const override;
};

class TNumericField : public TField {
public:
    bool IsValidChar(char32_t c) const override;
    // Format of the edit text ("" gives the shortest exact text).
    const std::string& EditFormat() const { return editFormat_; }
    void SetEditFormat(std::string format) { editFormat_ = std::move(format); }

protected:
    TNumericField(TFieldType type);
    std::string FormatText(const Variant& value, bool display) const override;
    Variant ParseText(std::string_view text) const override;

private:
    std::string editFormat_;
};

class TFloatField : public TNumericField {
public:
    TFloatField() : TNumericField(TFieldType::Float) {}
    bool IsValidChar(char32_t c) const override;

protected:
    Variant Coerce(const Variant& value) const override;
};

class TIntegerField : public TNumericField {
public:
    TIntegerField() : TNumericField(TFieldType::Integer) {}

protected:
    Variant Coerce(const Variant& value) const override;
    Variant ParseText(std::string_view text) const override;
};

class TBooleanField : public TField {
public:
    TBooleanField() : TField(TFieldType::Boolean, 0) {}

protected:
    Variant Coerce(const Variant& value) const override;
    std::string FormatText(const Variant& value, bool display) const override;
    Variant ParseText(std::string_view text) const override;
};

class TDateTimeField : public TField {
public:
    TDateTimeField() : TField(TFieldType::DateTime, 0) {}

protected:
    Variant Coerce(const Variant& value) const override;
    std::string FormatText(const Variant& value, bool display) const override;
    Variant ParseText(std::string_view text) const override;
};

}  // namespace orcev
