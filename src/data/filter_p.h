#pragma once

// Internal to the data library: filter expressions of a data set, compiled
// once when the filter is switched on and evaluated for each row through
// views of the stored values (no copies of the row's text).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/packet.h"

namespace orcev {

// One value of a row as the filter and Locate see it.
struct TValueView {
    enum class TKind { Null, Text, Number, Boolean };
    TKind Kind = TKind::Null;
    std::string_view Text;
    double Number = 0.0;  // numbers and dates (days)
    bool Bool = false;
    std::string Own;  // backing store of Text when it had to be converted
};

// What a compiled expression needs of the data set: the data fields it may
// name, and a way to read a value of the row under test.
struct TFilterField {
    std::string Name;
    TFieldType Type;
    int Size;
};

class TRowReader {
public:
    virtual ~TRowReader() = default;
    virtual void Read(int dataField, TValueView& out) const = 0;
};

class TFilterExpr {
public:
    struct Node;
    // Throws EDatabaseError with the position and reason for a malformed
    // text or a name that is not a data field.
    TFilterExpr(std::string_view text, const std::vector<TFilterField>& fields,
                bool caseInsensitive, bool noPartialCompare);
    ~TFilterExpr();
    bool Matches(const TRowReader& row) const;
    bool Empty() const { return root_ == nullptr; }

private:
    std::vector<std::unique_ptr<Node>> nodes_;
    const Node* root_ = nullptr;
    bool caseInsensitive_;
    // Scratch values of the comparisons, kept between rows (a data set is
    // used from one thread at a time).
    mutable TValueView left_, right_;
};

// Text comparison of the filter and of Locate: bytes, or the upper-case
// forms when case does not count. FixedChar values compare without their
// trailing blanks.
int CompareValueText(std::string_view a, std::string_view b, bool caseInsensitive);
bool StartsWithText(std::string_view s, std::string_view prefix, bool caseInsensitive);

}  // namespace orcev
