#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orcev {

struct TFormatSettings;

// An edit mask in the class library's form "mask;save-literals;blank", for
// example ">aaaa;0; " (up to four letters or digits, upper case, blanks shown
// as spaces) or "99.99.9999;0;_" (a labour code).
//
// The mask part, one shown character per element:
//   L l    letter, required / optional
//   A a    letter or digit, required / optional
//   C c    any character, required / optional
//   0 9    digit, required / optional
//   #      digit, "+" or "-", optional
//   :  /   the locale's time and date separators, as literals
//   _      a blank (space) literal
//   \x     x as a literal
//   any other character is a literal.
// Directives, which take no place in the text:
//   >      upper case from here on;  <  lower case;  <>  no case change
//   !      fill from the right: FormatMaskText lays a short value into the
//          last slots and the stored text drops leading rather than trailing
//          blanks. Nothing else changes with it.
// The second field is "0" when the stored text leaves the literals out; any
// other character, or no field, keeps them. The third field is the blank
// shown in an empty slot; "_" when absent.
//
// Positions are 0-based character positions in the shown text; every text is
// UTF-8. The shown text always has Length() characters.
class TEditMask {
public:
    // An empty mask (or one whose mask part is empty) masks nothing:
    // IsMasked() is false and the texts pass through unchanged.
    explicit TEditMask(std::string_view editMask = {});
    TEditMask(std::string_view editMask, const TFormatSettings& fs);

    bool IsMasked() const { return !elements_.empty(); }
    const std::string& EditMask() const { return editMask_; }
    bool SaveLiterals() const { return saveLiterals_; }
    char32_t BlankChar() const { return blank_; }
    bool FillFromRight() const { return fillFromRight_; }

    // Characters of the shown text, and how many of them take input.
    size_t Length() const { return elements_.size(); }
    size_t SlotCount() const { return slots_.size(); }
    // The text position of slot `slot` (0-based, in order); Length() past the last.
    size_t SlotPosition(size_t slot) const;
    bool IsSlot(size_t pos) const;
    bool IsRequired(size_t pos) const;

    // Whether character `c` may stand at text position `pos`, and as what:
    // the character with the slot's case applied, or nothing when refused (a
    // literal position, past the end, the wrong kind). A blank typed into an
    // optional slot (or a "C"/"c" one) is accepted: it empties the slot.
    std::optional<char32_t> TestChar(size_t pos, char32_t c) const;

    // The shown text with every slot empty: literals in place, blanks elsewhere.
    std::string EmptyText() const;

    // The shown text for a value as it is stored: the value's characters go
    // into the slots in order (with save-literals, the value holds the
    // literals too and they are stepped over); the slot's case applies; what
    // the value lacks stays blank and what it has beyond the slots is dropped.
    // Characters are not checked against the slots: a stored value is shown
    // as it is.
    std::string ShownText(std::string_view value) const;

    // The value to store for a shown text. Empty slots read as spaces;
    // without save-literals only the slots' characters are kept. Trailing
    // blanks are dropped (leading ones with "!"), and a text with every slot
    // empty stores "".
    std::string StoredText(std::string_view shown) const;

    // FormatMaskText with this mask (see below).
    std::string FormatText(std::string_view value) const;

    // Every required slot holds a character.
    bool IsComplete(std::string_view shown) const;
    // No slot holds a character.
    bool IsEmpty(std::string_view shown) const;

    // Editing the shown text as a masked edit does, in overwrite mode. The
    // caret is a text position; a selection is [caret, caret + selLength).
    //
    // TypeChar: a character typed at the caret. The selection is emptied
    // first; the character goes into the first slot at or after the caret,
    // and the caret moves past it to the next slot (or the end). Typing the
    // literal that stands at the caret just steps over it. Returns false, and
    // changes nothing, when the character is refused there.
    bool TypeChar(std::string& shown, size_t& caret, size_t selLength, char32_t c) const;
    // Backspace: empties the selection, or else the slot before the caret,
    // and puts the caret there. Literals are stepped over.
    void Backspace(std::string& shown, size_t& caret, size_t selLength) const;
    // Delete: empties the selection, or else the slot at or after the caret.
    // The caret stays.
    void Delete(std::string& shown, size_t& caret, size_t selLength) const;

    // The first slot at or after `pos` (Length() when none), and the last
    // slot before `pos` (npos when none): where a caret lands.
    size_t NextSlot(size_t pos) const;
    size_t PrevSlot(size_t pos) const;

private:
    enum class CaseMode : char { None, Upper, Lower };
    struct Element {
        char kind = 0;    // 0 for a literal, else the mask character ('L', '9', ...)
        char32_t ch = 0;  // the literal's character
        CaseMode caseMode = CaseMode::None;
    };

    void Parse(std::string_view editMask, const TFormatSettings& fs);
    bool IsEmptyChar(char32_t c) const { return c == blank_ || c == U' '; }
    // The shown text as characters, brought to Length() (blanks for what is
    // missing, cut where it is longer).
    std::u32string Normalize(std::string_view shown) const;
    void Blank(std::u32string& text, size_t from, size_t to) const;

    std::string editMask_;
    std::vector<Element> elements_;
    std::vector<size_t> slots_;  // text positions of the slots
    bool saveLiterals_ = true;
    char32_t blank_ = U'_';
    bool fillFromRight_ = false;
};

// The class library's mask formatter: a stored value laid into the mask.
// Without save-literals, the value's characters fill the slots in order and
// the literals are put between them; with save-literals the value already
// holds the literals. Missing characters show as spaces, characters beyond
// the mask are kept at the end; nothing is checked and no case changes.
// With "!" the value fills the slots from the right. An empty mask gives the
// value unchanged. FormatMaskText("99.99.9999;0;_", "01010001") is
// "01.01.0001".
std::string FormatMaskText(std::string_view editMask, std::string_view value);
std::string FormatMaskText(std::string_view editMask, std::string_view value,
                           const TFormatSettings& fs);

}  // namespace orcev
