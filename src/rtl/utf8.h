#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orcev {

// Text is UTF-8 everywhere. Every count and position below is in characters
// (code points), never bytes, and no function splits a character. A byte that
// does not start a well-formed sequence counts as one character of its own and
// passes through unchanged, so a damaged text is never made worse.

// Number of characters in s.
size_t Utf8Length(std::string_view s);

// Byte offset where the character with 0-based index `chars` starts; s.size()
// when s has that many characters or fewer.
size_t Utf8Offset(std::string_view s, size_t chars);

// The first `count` characters of s (all of s when it is shorter).
std::string Utf8Left(std::string_view s, size_t count);

// `count` characters of s from the character at 1-based position `start`, as
// the class library's Copy counts: start 1 is the first character; a start
// below 1 reads as 1; past the end gives "".
std::string Utf8Copy(std::string_view s, ptrdiff_t start, ptrdiff_t count);

// Decodes the character at byte offset `pos` and moves `pos` past it. A
// malformed or truncated sequence yields U+FFFD and moves one byte.
// REQUIRES: pos < s.size().
char32_t Utf8Decode(std::string_view s, size_t& pos);

// The UTF-8 bytes of one code point; a surrogate or a value above U+10FFFF
// is written as U+FFFD.
std::string Utf8Encode(char32_t c);
void Utf8Append(std::string& out, char32_t c);

std::u32string Utf8ToUtf32(std::string_view s);
std::string Utf32ToUtf8(std::u32string_view s);

// Editing at a caret, counted in characters: deletes the `selLength`
// characters from `caret` or, with none selected, the one before the caret
// (`back`) or after it. `caret` becomes the new caret. Returns false, with
// nothing changed, when there is nothing to delete.
bool Utf8DeleteAtCaret(std::string& text, size_t& caret, size_t selLength, bool back);

// True when s is well-formed UTF-8: no stray continuation bytes, no truncated
// or overlong sequences, no surrogates, nothing above U+10FFFF.
bool Utf8IsValid(std::string_view s);

// A text in the Windows-1252 code page (as databases that came from the
// original application hold it) as UTF-8: every byte is one character; the
// five bytes the code page leaves undefined become the control characters of
// the same number, as Windows converts them.
std::string Windows1252ToUtf8(std::string_view s);

// A text read from a database, as UTF-8: itself when it is UTF-8, otherwise
// read as Windows-1252 (Windows1252ToUtf8).
std::string DatabaseTextToUtf8(std::string_view s);

// Case mapping of whole texts and single characters, accented letters
// included ("ç" <-> "Ç", "ã" <-> "Ã"). Simple one-to-one mapping: a character
// with no single-character counterpart ("ß") stays as it is.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);

// Character classes of the edit masks and key filters.
bool IsLetterChar(char32_t c);
bool IsDigitChar(char32_t c);  // '0'..'9' only

// Case-insensitive comparison, character by character on the upper-case
// forms: CompareText < 0, 0 or > 0 as a sorts before, equal to or after b.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Drop blanks and control characters (every byte up to ' ') at the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// s brought to `width` characters by putting `fill` before (PadLeft) or after
// (PadRight) it; a longer text comes back unchanged.
std::string PadLeft(std::string_view s, size_t width, char32_t fill = U' ');
std::string PadRight(std::string_view s, size_t width, char32_t fill = U' ');

}  // namespace orcev
