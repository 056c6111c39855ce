/*
 * Checks the UTF-8 text helpers, whose positions, lengths and widths count characters and not
 * bytes. Accented Portuguese letters take two bytes each, so most cases would fail if a helper
 * counted bytes or cut inside a sequence. Malformed input is covered throughout: a stray byte
 * counts as one character and survives copying, case mapping and editing, while decoding reports
 * it as U+FFFD. The last tests cover text that arrives as Windows-1252 and the deletion step of a
 * text editor.
 */
#include "rtl/utf8.h"

#include <gtest/gtest.h>

namespace orcev {
namespace {

// The expected cut is 61 bytes long: 59 letters of one byte and one "ç" of two.
TEST(Utf8, SixtyCharacterCutKeepsWholeAccentedCharacters) {
    // 59 plain letters then accented ones: byte 60 falls inside "ç".
    std::string text = std::string(59, 'a') + "çãé fim";
    std::string cut = Utf8Left(text, 60);
    EXPECT_EQ(cut, std::string(59, 'a') + "ç");
    EXPECT_EQ(Utf8Length(cut), 60u);
    EXPECT_TRUE(Utf8IsValid(cut));

    // Every character two bytes wide: 60 characters are 120 bytes.
    std::string wide;
    for (int i = 0; i < 70; ++i) wide += "ã";
    EXPECT_EQ(Utf8Left(wide, 60).size(), 120u);
    EXPECT_EQ(Utf8Left("Mão", 60), "Mão");  // shorter text unchanged
}

// The start counts from 1, so 8 and 3 on "Manutenção" give "ção". Start and count are signed, and
// a start of 0 still yields three characters rather than two. In the last case 0xC3 announces a
// two-byte character but "z" cannot continue it, so the byte stands alone.
TEST(Utf8, LengthAndCopyCountCharacters) {
    struct Case {
        const char* s;
        size_t length;
        ptrdiff_t start, count;
        const char* copy;
    };
    const Case cases[] = {
        {"", 0, 1, 5, ""},
        {"abc", 3, 2, 1, "b"},
        {"Manutenção", 10, 8, 3, "ção"},
        {"Manutenção", 10, 0, 3, "Man"},                      // start below 1 reads as 1
        {"Manutenção", 10, 11, 3, ""},                        // past the end
        {"Manutenção", 10, 9, 100, "ão"},                     // count past the end
        {"€ 1,00", 6, 1, 1, "€"},                             // three-byte character
        {"a\xF0\x9F\x98\x80z", 3, 2, 1, "\xF0\x9F\x98\x80"},  // four-byte character
        {"a\xC3z", 3, 2, 1, "\xC3"},                          // a stray byte is one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(Utf8Length(c.s), c.length);
        EXPECT_EQ(Utf8Copy(c.s, c.start, c.count), c.copy);
    }
}

TEST(Utf8, CaseMappingIncludesAccentedLetters) {
    struct Case {
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"ç", "Ç"},
        {"ã", "Ã"},
        {"mão de obra extra", "MÃO DE OBRA EXTRA"},
        {"ação ôíúàü", "AÇÃO ÔÍÚÀÜ"},
        {"0001-ab/9", "0001-AB/9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        EXPECT_EQ(UpperCase(c.lower), c.upper);
        EXPECT_EQ(LowerCase(c.upper), c.lower);
    }
    EXPECT_EQ(UpperCase("straße"), "STRAßE");  // no one-character capital
    EXPECT_EQ(UpperCase("a\xFFz"), "A\xFFZ");  // a stray byte passes unchanged
}

// Case is ignored but accents are not: "ç" equals "Ç" and differs from "c". Only the sign of the
// comparison matters, and when one text begins with the other the longer one is greater.
TEST(Utf8, CaseInsensitiveComparison) {
    EXPECT_TRUE(SameText("Orçamento", "ORÇAMENTO"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("Orçamento", "Orcamento"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    EXPECT_EQ(CompareText("Mão", "MÃO"), 0);
}

TEST(Utf8, TrimAndPad) {
    EXPECT_EQ(Trim(" \t\r\n Mão \x01"), "Mão");
    EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(TrimRight("  a b  "), "  a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xC2\xA0x"), "\xC2\xA0x");  // only bytes up to the blank are dropped

    EXPECT_EQ(PadLeft("12", 4, U'0'), "0012");
    EXPECT_EQ(PadLeft("çã", 4), "  çã");  // width counts characters
    EXPECT_EQ(PadLeft("12345", 4, U'0'), "12345");
    EXPECT_EQ(PadRight("ã", 3, U'_'), "ã__");
}

TEST(Utf8, EncodeDecodeAndValidity) {
    // These points encode to one, two, three, four and four bytes; 0x10FFFF is the last valid one.
    const char32_t points[] = {U'A', 0xE7, 0x20AC, 0x1F600, 0x10FFFF};
    for (char32_t cp : points) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        std::string s = Utf8Encode(cp);
        size_t pos = 0;
        EXPECT_EQ(Utf8Decode(s, pos), cp);
        EXPECT_EQ(pos, s.size());
    }
    EXPECT_EQ(Utf8Encode(0xD800), "\xEF\xBF\xBD");  // a surrogate becomes U+FFFD
    EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32("Ação €")), "Ação €");

    struct Bad {
        const char* name;
        std::string bytes;
    };
    // The overlong cases spell the slash, 0x2F, in more bytes than it needs. The last one would
    // decode to 0x110000, one past the highest code point.
    const Bad bad[] = {
        {"stray continuation", "\x80"}, {"truncated", "\xC3"},
        {"overlong slash", "\xC0\xAF"}, {"overlong three-byte", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},  {"above U+10FFFF", "\xF4\x90\x80\x80"},
    };
    // Decoding a bad sequence yields U+FFFD and moves on by exactly one byte, whatever length the
    // lead byte announced. A loop over malformed text therefore always advances and meets the next
    // good character.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(Utf8IsValid("x" + b.bytes));
        size_t pos = 0;
        EXPECT_EQ(Utf8Decode(b.bytes, pos), char32_t{0xFFFD});
        EXPECT_EQ(pos, 1u);
    }
    EXPECT_TRUE(Utf8IsValid("Manutenção da Mão de Obra"));
}

TEST(Utf8, CharacterClasses) {
    EXPECT_TRUE(IsLetterChar(U'a'));
    EXPECT_TRUE(IsLetterChar(U'Ç'));
    EXPECT_FALSE(IsLetterChar(U'1'));
    EXPECT_FALSE(IsLetterChar(U'-'));
    EXPECT_TRUE(IsDigitChar(U'7'));
    EXPECT_FALSE(IsDigitChar(U'a'));
}

}  // namespace
}  // namespace orcev

namespace orcev {
namespace {

TEST(Utf8, Windows1252TextBecomesUtf8) {
    EXPECT_EQ(Windows1252ToUtf8("Anivers\xE1rio"), "Aniversário");
    EXPECT_EQ(Windows1252ToUtf8("\x80 \x91x\x92 \x9F"), "€ ‘x’ Ÿ");
    EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\xFF"), "\u0081\u008Dÿ");  // undefined: control characters
    EXPECT_EQ(Windows1252ToUtf8("plain"), "plain");
    // Here 0xC3 is followed by 0x28, which is broken UTF-8, yet read as Windows-1252 each byte is
    // a character of its own and the result is valid.
    EXPECT_TRUE(Utf8IsValid(Windows1252ToUtf8("\xC3\x28\xA0\xFE")));
    // A database's text is read as Windows-1252 only when it is not UTF-8.
    EXPECT_EQ(DatabaseTextToUtf8("Aniversário"), "Aniversário");
    // 0xE1 would open a three-byte character but "r" cannot continue it, so the text fails as
    // UTF-8 and is converted.
    EXPECT_EQ(DatabaseTextToUtf8("Anivers\xE1rio"), "Aniversário");
    EXPECT_EQ(DatabaseTextToUtf8(""), "");
}

// Caret and selection length count characters. A selection wins over the direction flag: in "ação"
// with caret 1 and length 2, "çã" goes and the caret stays at 1, though the flag says backspace.
// Without a selection, backspace moves the caret back by one and delete leaves it.
TEST(Utf8Edit, DeleteAtCaretCountsCharacters) {
    struct Case {
        const char* name;
        const char* text;
        size_t caret, sel;
        bool back;
        bool deleted;
        const char* after;
        size_t caretAfter;
    };
    // The literals with stray bytes are split because a hex escape takes every hex digit after it:
    // written together, 0xFF and "bc" would be read as one escape.
    const Case cases[] = {
        {"backspace takes the accented letter before", "Mão", 2, 0, true, true, "Mo", 1},
        {"delete takes the letter after", "Mão", 1, 0, false, true, "Mo", 1},
        {"a selection goes whole", "ação", 1, 2, true, true, "ao", 1},
        {"backspace at the start does nothing", "ç", 0, 0, true, false, "ç", 0},
        {"delete at the end does nothing", "ç", 1, 0, false, false, "ç", 1},
        {"a selection past the end is cut to it", "ab", 1, 9, false, true, "a", 1},
        {"stray bytes elsewhere stay as they are",
         "\x91"
         "a\xFF"
         "bc",
         5, 0, true, true,
         "\x91"
         "a\xFF"
         "b",
         4},
        {"a stray byte is one character of its own",
         "a\x91"
         "b",
         2, 0, true, true, "ab", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        size_t caret = c.caret;
        // The result says whether anything was removed; on false, text and caret must come back
        // unchanged.
        EXPECT_EQ(Utf8DeleteAtCaret(text, caret, c.sel, c.back), c.deleted);
        EXPECT_EQ(text, c.after);
        EXPECT_EQ(caret, c.caretAfter);
    }
}

}  // namespace
}  // namespace orcev
