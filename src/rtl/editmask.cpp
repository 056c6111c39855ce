/*
 * Turns an edit mask string into a flat list of elements, one for each shown character, and does
 * all later work on that list. Parsing fills the elements and, beside them, an ascending index of
 * the positions that take input. Laying a stored value into the mask, testing a typed character
 * and moving the caret all read these two lists and change neither. Shown text is kept by the
 * caller: editing calls take it as UTF-8, bring it to mask length as code points, change it and
 * write it back. A small per-thread store of parsed masks serves the free formatting functions.
 */
#include "rtl/editmask.h"

#include <algorithm>

#include "rtl/formats.h"
#include "rtl/utf8.h"

namespace orcev {

namespace {

bool IsSlotKind(char32_t c) {
    switch (c) {
        case U'L':
        case U'l':
        case U'A':
        case U'a':
        case U'C':
        case U'c':
        case U'0':
        case U'9':
        case U'#':
            return true;
        default:
            return false;
    }
}

bool IsRequiredKind(char k) {
    return k == 'L' || k == 'A' || k == 'C' || k == '0';
}

// The mask part, the save-literals field and the blank field of an edit
// mask: split at the first two ';' that no '\' escapes.
struct MaskFields {
    std::string_view mask;
    std::optional<std::string_view> save;
    std::optional<std::string_view> blank;
};

// A backslash skips the character after it, so an escaped ';' stays in the mask part: "99\;99;0;_"
// gives mask "99\;99", save "0" and blank "_". The views point into the caller's string and must
// not outlive it.
MaskFields SplitMask(std::string_view editMask) {
    MaskFields f;
    size_t first = std::string_view::npos;
    for (size_t i = 0; i < editMask.size(); ++i) {
        if (editMask[i] == '\\') {
            ++i;
        } else if (editMask[i] == ';') {
            first = i;
            break;
        }
    }
    if (first == std::string_view::npos) {
        f.mask = editMask;
        return f;
    }
    f.mask = editMask.substr(0, first);
    std::string_view rest = editMask.substr(first + 1);
    // From here on a backslash has no special meaning. Without a second ';' the save field takes
    // the whole rest, and any further ';' belongs to the blank field.
    size_t second = rest.find(';');
    f.save = rest.substr(0, second);
    if (second != std::string_view::npos)
        f.blank = rest.substr(second + 1);
    return f;
}

}  // namespace

TEditMask::TEditMask(std::string_view editMask) : TEditMask(editMask, FormatSettings()) {}

// The separators are read once, here, and become plain literals; changing the settings later does
// not alter a mask already built.
TEditMask::TEditMask(std::string_view editMask, const TFormatSettings& fs) : editMask_(editMask) {
    Parse(editMask, fs);
}

// Appends to the element and slot lists without clearing them, so it relies on running once, on a
// fresh object.
void TEditMask::Parse(std::string_view editMask, const TFormatSettings& fs) {
    MaskFields f = SplitMask(editMask);
    saveLiterals_ = !(f.save && !f.save->empty() && f.save->front() == '0');
    // An absent or empty blank field leaves the member's default in place.
    if (f.blank && !f.blank->empty()) {
        size_t p = 0;
        blank_ = Utf8Decode(*f.blank, p);
    }
    CaseMode mode = CaseMode::None;
    std::u32string m = Utf8ToUtf32(f.mask);
    auto literal = [&](char32_t ch) { elements_.push_back({0, ch, CaseMode::None}); };
    for (size_t i = 0; i < m.size(); ++i) {
        char32_t c = m[i];
        if (c == U'\\') {
            if (i + 1 < m.size())
                literal(m[++i]);
        } else if (c == U'>') {
            mode = CaseMode::Upper;
        } else if (c == U'<') {
            // Needs the lookahead: taken one at a time, "<>" would set lower case and then upper
            // case instead of ending the case change.
            if (i + 1 < m.size() && m[i + 1] == U'>') {
                mode = CaseMode::None;
                ++i;
            } else {
                mode = CaseMode::Lower;
            }
        } else if (c == U'!') {
            fillFromRight_ = true;
        } else if (c == U':') {
            // Going through unsigned char keeps a separator byte above 0x7F from being
            // sign-extended into a huge code point.
            literal(static_cast<unsigned char>(fs.TimeSeparator));
        } else if (c == U'/') {
            literal(static_cast<unsigned char>(fs.DateSeparator));
        } else if (c == U'_') {
            literal(U' ');
        } else if (IsSlotKind(c)) {
            // The size before the push is the new element's own position. Positions are therefore
            // added in ascending order, which the binary searches in NextSlot and PrevSlot depend
            // on.
            slots_.push_back(elements_.size());
            elements_.push_back({static_cast<char>(c), 0, mode});
        } else {
            literal(c);
        }
    }
}

size_t TEditMask::SlotPosition(size_t slot) const {
    return slot < slots_.size() ? slots_[slot] : Length();
}

bool TEditMask::IsSlot(size_t pos) const {
    return pos < elements_.size() && elements_[pos].kind != 0;
}

bool TEditMask::IsRequired(size_t pos) const {
    return pos < elements_.size() && IsRequiredKind(elements_[pos].kind);
}

std::optional<char32_t> TEditMask::TestChar(size_t pos, char32_t c) const {
    // Control characters are refused first, because the "C" and "c" kinds below accept whatever
    // reaches them.
    if (!IsSlot(pos) || c < 0x20 || c == 0x7F)
        return std::nullopt;
    const Element& e = elements_[pos];
    // A space is settled before the kind tests, which would refuse it for digits and letters. It
    // means "empty this slot", so "L", "A" and "0" refuse it.
    if (c == U' ') {
        bool anyChar = e.kind == 'C' || e.kind == 'c';
        if (anyChar || !IsRequiredKind(e.kind))
            return U' ';
        return std::nullopt;
    }
    bool ok = false;
    switch (e.kind) {
        case 'L':
        case 'l':
            ok = IsLetterChar(c);
            break;
        case 'A':
        case 'a':
            ok = IsLetterChar(c) || IsDigitChar(c);
            break;
        case 'C':
        case 'c':
            ok = true;
            break;
        case '0':
        case '9':
            ok = IsDigitChar(c);
            break;
        case '#':
            ok = IsDigitChar(c) || c == U'+' || c == U'-';
            break;
    }
    if (!ok)
        return std::nullopt;
    if (e.caseMode == CaseMode::Upper)
        return UpperChar(c);
    if (e.caseMode == CaseMode::Lower)
        return LowerChar(c);
    return c;
}

std::string TEditMask::EmptyText() const {
    std::string out;
    for (const Element& e : elements_) Utf8Append(out, e.kind ? blank_ : e.ch);
    return out;
}

namespace {

// Lays `value` into the elements: slots take the value's characters in turn;
// with save-literals a literal that the value holds at that point is stepped
// over. `reverse` works from the right. Returns the characters beyond the
// mask in `extra`.
template <typename Element, typename SlotChar>
std::u32string Lay(const std::vector<Element>& elements, std::u32string v, bool saveLiterals,
                   bool reverse, char32_t blank, SlotChar slotChar, std::u32string& extra) {
    // Works on a copy, so that reversing leaves the mask's own elements in order.
    std::vector<Element> els = elements;
    if (reverse) {
        std::reverse(els.begin(), els.end());
        std::reverse(v.begin(), v.end());
    }
    std::u32string out;
    size_t vi = 0;
    for (const Element& e : els) {
        if (e.kind == 0) {
            out += e.ch;
            // A literal missing from the value is still shown but uses up nothing: with "99.99",
            // both "01.01" and "0101" come out as "01.01".
            if (saveLiterals && vi < v.size() && v[vi] == e.ch)
                ++vi;
        } else if (vi < v.size()) {
            out += slotChar(e, v[vi++]);
        } else {
            out += blank;
        }
    }
    extra = v.substr(std::min(vi, v.size()));
    // Both results were built back to front. For "!999" and "12" the loop reads "21", builds '2',
    // '1', blank, and this turns it into blank, '1', '2'.
    if (reverse) {
        std::reverse(out.begin(), out.end());
        std::reverse(extra.begin(), extra.end());
    }
    return out;
}

}  // namespace

std::string TEditMask::ShownText(std::string_view value) const {
    if (!IsMasked())
        return std::string(value);
    std::u32string extra;
    std::u32string t = Lay(
        elements_, Utf8ToUtf32(value), saveLiterals_, fillFromRight_, blank_,
        [&](const Element& e, char32_t c) -> char32_t {
            // A stored space stands for an empty slot, so it shows as the mask's blank.
            if (c == U' ')
                return blank_;
            if (e.caseMode == CaseMode::Upper)
                return UpperChar(c);
            if (e.caseMode == CaseMode::Lower)
                return LowerChar(c);
            return c;
        },
        extra);
    return Utf32ToUtf8(t);
}

std::string TEditMask::FormatText(std::string_view value) const {
    if (!IsMasked())
        return std::string(value);
    std::u32string extra;
    std::u32string t = Lay(
        elements_, Utf8ToUtf32(value), saveLiterals_, fillFromRight_, U' ',
        [](const Element&, char32_t c) { return c; }, extra);
    // The surplus goes on the side where filling ended: "!99" with "123" lays "23" and puts "1" in
    // front.
    return Utf32ToUtf8(fillFromRight_ ? extra + t : t + extra);
}

// Gives exactly one character per element, so callers can index the result with any slot position
// without a range check.
std::u32string TEditMask::Normalize(std::string_view shown) const {
    std::u32string t = Utf8ToUtf32(shown);
    if (t.size() > elements_.size())
        t.resize(elements_.size());
    for (size_t i = t.size(); i < elements_.size(); ++i)
        t += elements_[i].kind ? blank_ : elements_[i].ch;
    return t;
}

void TEditMask::Blank(std::u32string& text, size_t from, size_t to) const {
    for (size_t i = from; i < std::min(to, text.size()); ++i)
        if (IsSlot(i))
            text[i] = blank_;
}

std::string TEditMask::StoredText(std::string_view shown) const {
    if (!IsMasked())
        return std::string(shown);
    // Must come before the loop: with save-literals an untouched text would otherwise store its
    // bare literals.
    if (IsEmpty(shown))
        return {};
    std::u32string t = Normalize(shown);
    std::u32string out;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const Element& e = elements_[i];
        // Inner gaps are kept as spaces so that later characters return to their own slots:
        // "_1.__" under "99.99;0;_" stores " 1", which ShownText lays out as "_1.__" again.
        if (e.kind)
            out += IsEmptyChar(t[i]) ? U' ' : t[i];
        else if (saveLiterals_)
            out += e.ch;
    }
    // Some slot is filled at this point, so both searches find a character that is not a space.
    if (fillFromRight_)
        out.erase(0, out.find_first_not_of(U' '));
    else
        out.erase(out.find_last_not_of(U' ') + 1);
    return Utf32ToUtf8(out);
}

bool TEditMask::IsComplete(std::string_view shown) const {
    std::u32string t = Normalize(shown);
    for (size_t pos : slots_)
        if (IsRequiredKind(elements_[pos].kind) && IsEmptyChar(t[pos]))
            return false;
    return true;
}

// A mask made only of literals has no slot to fail the test, so it counts as empty, and as
// complete in IsComplete.
bool TEditMask::IsEmpty(std::string_view shown) const {
    std::u32string t = Normalize(shown);
    for (size_t pos : slots_)
        if (!IsEmptyChar(t[pos]))
            return false;
    return true;
}

size_t TEditMask::NextSlot(size_t pos) const {
    auto it = std::lower_bound(slots_.begin(), slots_.end(), pos);
    return it == slots_.end() ? Length() : *it;
}

// The search finds the first slot at or after the position, so the entry before it is the nearest
// one strictly before.
size_t TEditMask::PrevSlot(size_t pos) const {
    auto it = std::lower_bound(slots_.begin(), slots_.end(), pos);
    return it == slots_.begin() ? std::string::npos : *(it - 1);
}

bool TEditMask::TypeChar(std::string& shown, size_t& caret, size_t selLength, char32_t c) const {
    if (!IsMasked())
        return false;
    const size_t len = Length();
    size_t pos = std::min(caret, len);
    // Skipped when there is a selection, since the typed character then has to replace it.
    if (selLength == 0 && pos < len && !IsSlot(pos) && elements_[pos].ch == c) {
        // The literal at the caret, typed: step over it.
        caret = NextSlot(pos + 1);
        return true;
    }
    // The character is tested before anything is written, so a refusal leaves text, caret and
    // selection as they were.
    size_t target = NextSlot(pos);
    std::optional<char32_t> accepted = target < len ? TestChar(target, c) : std::nullopt;
    if (!accepted) {
        // The literal that the caret has just been moved past, typed anyway
        // ("01." in a "99.99" mask): nothing to do.
        if (selLength == 0 && pos > 0 && !IsSlot(pos - 1) && elements_[pos - 1].ch == c)
            return true;
        return false;
    }
    std::u32string t = Normalize(shown);
    // The selection is emptied before the write because the target slot may lie inside it; the
    // other order would wipe the new character.
    Blank(t, pos, pos + selLength);
    t[target] = *accepted == U' ' ? blank_ : *accepted;
    shown = Utf32ToUtf8(t);
    caret = NextSlot(target + 1);
    return true;
}

void TEditMask::Backspace(std::string& shown, size_t& caret, size_t selLength) const {
    if (!IsMasked())
        return;
    std::u32string t = Normalize(shown);
    caret = std::min(caret, Length());
    if (selLength > 0) {
        Blank(t, caret, caret + selLength);
    } else {
        // Nothing shifts left: in "12.3_" with the caret at 3, the slot before is 1, giving
        // "1_.3_" and caret 1.
        size_t p = PrevSlot(caret);
        if (p == std::string::npos)
            return;
        t[p] = blank_;
        caret = p;
    }
    shown = Utf32ToUtf8(t);
}

void TEditMask::Delete(std::string& shown, size_t& caret, size_t selLength) const {
    if (!IsMasked())
        return;
    std::u32string t = Normalize(shown);
    caret = std::min(caret, Length());
    if (selLength > 0) {
        Blank(t, caret, caret + selLength);
    } else {
        // Later characters keep their places: in "12.3_" with the caret at 2, slot 3 is emptied,
        // giving "12.__".
        size_t p = NextSlot(caret);
        if (p >= Length())
            return;
        t[p] = blank_;
    }
    shown = Utf32ToUtf8(t);
}

std::string FormatMaskText(std::string_view editMask, std::string_view value) {
    return FormatMaskText(editMask, value, FormatSettings());
}

namespace {

// The masks of the last calls on this thread, parsed: a grid or a label
// formats the same few masks row after row. A mask reads the separators of
// the settings it was parsed with, so they are part of the key.
const TEditMask& ParsedMask(std::string_view editMask, const TFormatSettings& fs) {
    struct TEntry {
        std::string mask;
        char date, time;
        TEditMask parsed;
    };
    constexpr size_t kKept = 8;
    thread_local std::vector<TEntry> kept;
    thread_local size_t next = 0;
    for (const TEntry& e : kept)
        if (e.mask == editMask && e.date == fs.DateSeparator && e.time == fs.TimeSeparator)
            return e.parsed;
    kept.reserve(kKept);  // what was handed out stays where it is
    // Built in full before the store is touched, so an exception while parsing leaves the kept
    // entries intact.
    TEntry entry{std::string(editMask), fs.DateSeparator, fs.TimeSeparator,
                 TEditMask(editMask, fs)};
    if (kept.size() < kKept) {
        kept.push_back(std::move(entry));
        return kept.back().parsed;
    }
    // Once full, entries are replaced in turn, starting with the oldest; a hit does not extend an
    // entry's stay.
    TEntry& slot = kept[next];
    next = (next + 1) % kKept;
    slot = std::move(entry);
    return slot.parsed;
}

}  // namespace

std::string FormatMaskText(std::string_view editMask, std::string_view value,
                           const TFormatSettings& fs) {
    const TEditMask& mask = ParsedMask(editMask, fs);
    if (!mask.IsMasked())
        return std::string(value);
    return mask.FormatText(value);
}

}  // namespace orcev
