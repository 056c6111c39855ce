/*
 * Walks UTF-8 text character by character. SequenceAt alone judges the bytes, and counting,
 * decoding, validating and case mapping all step through it, so they agree on where a character
 * starts and treat a malformed byte as one character. Character positions are found by scanning
 * from the start of the text, so a later position costs more. Case mapping answers ASCII directly
 * and asks a private locale for the rest.
 */
#include "rtl/utf8.h"

#include <algorithm>

#include <locale.h>
#include <wctype.h>

namespace orcev {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at s[pos], or 0 when the bytes there do
// not start one. `cp` receives the code point.
size_t SequenceAt(std::string_view s, size_t pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    // The smallest code point that needs this length. It exposes overlong forms: E0 80 80 decodes
    // to 0, below 0x800, and is refused.
    char32_t min;
    // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5 and up
    // would pass U+10FFFF, so none of them is a lead byte here.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past the end of a text cut off inside a
    // character.
    if (pos + len > s.size())
        return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A7 starts as 3 and becomes 3 * 64 + 0x27 =
        // 0xE7, "ç".
        cp = (cp << 6) | (b & 0x3F);
    }
    // A valid lead byte can still give a bad value: F4 90 80 80 decodes to 0x110000. On a 0 result
    // cp may be unset or partial, so callers must test the length first.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Bytes taken by the character at s[pos]: its sequence, or one stray byte.
size_t StepAt(std::string_view s, size_t pos) {
    char32_t cp;
    size_t n = SequenceAt(s, pos, cp);
    return n ? n : 1;
}

// The case tables come from glibc's C.UTF-8 locale, made once and never
// installed as the process locale, so nothing else in the process changes.
locale_t TextLocale() {
    // A static local is initialised once, even with several threads calling. It stays null when
    // neither spelling of the name exists, so callers test it before use.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// Stray bytes skip `map`, because decoding them to U+FFFD would lose the original byte.
template <typename Map>
std::string MapText(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        char32_t cp;
        size_t n = SequenceAt(s, pos, cp);
        if (n == 0) {
            out += s[pos++];  // a stray byte passes unchanged
            continue;
        }
        Utf8Append(out, map(cp));
        pos += n;
    }
    return out;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as blanks.
// With it, trimming by bytes cannot cut into a multi-byte character.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

size_t Utf8Length(std::string_view s) {
    size_t count = 0;
    for (size_t pos = 0; pos < s.size(); pos += StepAt(s, pos)) ++count;
    return count;
}

// For "çab" and 2 characters the result is 3: two bytes for "ç" and one for "a".
size_t Utf8Offset(std::string_view s, size_t chars) {
    size_t pos = 0;
    while (chars > 0 && pos < s.size()) {
        pos += StepAt(s, pos);
        --chars;
    }
    return pos;
}

std::string Utf8Left(std::string_view s, size_t count) {
    return std::string(s.substr(0, Utf8Offset(s, count)));
}

std::string Utf8Copy(std::string_view s, ptrdiff_t start, ptrdiff_t count) {
    if (start < 1)
        start = 1;
    // Tested before the cast below, where a negative count would become a huge size_t and take the
    // rest of the text.
    if (count <= 0)
        return {};
    // Copying 2 characters from position 2 of "ação" gives from = 1, then the 4 bytes of "çã".
    size_t from = Utf8Offset(s, static_cast<size_t>(start - 1));
    std::string_view rest = s.substr(from);
    return std::string(rest.substr(0, Utf8Offset(rest, static_cast<size_t>(count))));
}

char32_t Utf8Decode(std::string_view s, size_t& pos) {
    char32_t cp;
    size_t n = SequenceAt(s, pos, cp);
    if (n == 0) {
        // Moving on by one byte keeps the callers' loops advancing on malformed input.
        ++pos;
        return kReplacement;
    }
    pos += n;
    return cp;
}

void Utf8Append(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so the branches below write only sequences that
    // SequenceAt accepts. U+20AC, for instance, takes the three-byte branch and becomes E2 82 AC.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8Encode(char32_t c) {
    std::string out;
    Utf8Append(out, c);
    return out;
}

std::u32string Utf8ToUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // Malformed bytes become U+FFFD here, so a trip through UTF-32 and back does not restore them.
    for (size_t pos = 0; pos < s.size();) out += Utf8Decode(s, pos);
    return out;
}

std::string Utf32ToUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) Utf8Append(out, c);
    return out;
}

bool Utf8IsValid(std::string_view s) {
    char32_t cp;
    for (size_t pos = 0; pos < s.size();) {
        size_t n = SequenceAt(s, pos, cp);
        if (n == 0)
            return false;
        pos += n;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view s) {
    static constexpr char16_t k80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        // Only 0x80 to 0x9F need the table. Any other byte is its own code point: 0xE7 becomes
        // U+00E7, two bytes in UTF-8.
        Utf8Append(out, b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : b);
    }
    return out;
}

std::string DatabaseTextToUtf8(std::string_view s) {
    // The choice covers the whole text: a single malformed sequence makes every byte be read as
    // Windows-1252.
    return Utf8IsValid(s) ? std::string(s) : Windows1252ToUtf8(s);
}

char32_t UpperChar(char32_t c) {
    // ASCII needs no locale, so it maps even when TextLocale() gives null; other characters then
    // stay as they are.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    locale_t l = TextLocale();
    return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

char32_t LowerChar(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    locale_t l = TextLocale();
    return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

bool IsLetterChar(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // U+FFFD is what a malformed byte decodes to, so damaged text never passes as a letter.
    if (c > 0x10FFFF || c == kReplacement)
        return false;
    locale_t l = TextLocale();
    return l && iswalpha_l(static_cast<wint_t>(c), l) != 0;
}

bool IsDigitChar(char32_t c) {
    return c >= '0' && c <= '9';
}

std::string UpperCase(std::string_view s) {
    return MapText(s, UpperChar);
}

std::string LowerCase(std::string_view s) {
    return MapText(s, LowerChar);
}

int CompareText(std::string_view a, std::string_view b) {
    // Two offsets, because equal characters in different case may differ in byte length. The order
    // is by code point, not by dictionary: "Z" sorts before "Á". When one text is a prefix of the
    // other, the shorter sorts first.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = UpperChar(Utf8Decode(a, i));
        char32_t cb = UpperChar(Utf8Decode(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool SameText(std::string_view a, std::string_view b) {
    return CompareText(a, b) == 0;
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n && IsTrimmed(s[i])) ++i;
    while (n > i && IsTrimmed(s[n - 1])) --n;
    return std::string(s.substr(i, n - i));
}

std::string PadLeft(std::string_view s, size_t width, char32_t fill) {
    // Measured in characters: "ç" padded to width 3 gets two fills, although it already has two
    // bytes.
    size_t len = Utf8Length(s);
    if (len >= width)
        return std::string(s);
    std::string out;
    for (size_t k = len; k < width; ++k) Utf8Append(out, fill);
    out += s;
    return out;
}

std::string PadRight(std::string_view s, size_t width, char32_t fill) {
    size_t len = Utf8Length(s);
    std::string out(s);
    for (size_t k = len; k < width; ++k) Utf8Append(out, fill);
    return out;
}

bool Utf8DeleteAtCaret(std::string& text, size_t& caret, size_t selLength, bool back) {
    // Cut the bytes in place, so that stray bytes elsewhere stay as they are.
    const size_t count = Utf8Length(text);
    // A caret past the end is pulled back first; this also keeps count - start below from wrapping
    // around.
    size_t start = std::min(caret, count);
    size_t len = std::min(selLength, count - start);
    // Nothing selected: with `back`, a caret at 3 deletes the character at index 2 and ends at 2.
    // The false returns come before text or caret is written.
    if (len == 0) {
        if (back) {
            if (start == 0)
                return false;
            --start;
        } else if (start >= count) {
            return false;
        }
        len = 1;
    }
    const size_t from = Utf8Offset(text, start);
    const size_t bytes = Utf8Offset(std::string_view(text).substr(from), len);
    text.erase(from, bytes);
    caret = start;
    return true;
}

}  // namespace orcev
