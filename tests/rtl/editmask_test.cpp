#include "rtl/editmask.h"

#include <gtest/gtest.h>

#include "rtl/formats.h"

namespace orcev {
namespace {

// Types `keys` one by one from the caret at 0 into an empty text and returns
// the shown text, with a '!' after each refused key.
std::string Type(const TEditMask& mask, std::u32string_view keys) {
    std::string shown = mask.EmptyText();
    size_t caret = 0;
    std::string refused;
    for (char32_t k : keys)
        if (!mask.TypeChar(shown, caret, 0, k))
            refused += '!';
    return shown + refused;
}

TEST(EditMask, BranchCodeMaskTurnsLettersUpperAndRefusesTheRest) {
    TEditMask mask(">aaaa;0; ");
    EXPECT_FALSE(mask.SaveLiterals());
    EXPECT_EQ(mask.BlankChar(), U' ');
    EXPECT_EQ(mask.Length(), 4u);

    std::string shown = mask.EmptyText();
    size_t caret = 0;
    for (char32_t k : std::u32string_view(U"ab1x")) ASSERT_TRUE(mask.TypeChar(shown, caret, 0, k));
    EXPECT_EQ(shown, "AB1X");
    EXPECT_EQ(mask.StoredText(shown), "AB1X");
    EXPECT_EQ(caret, 4u);
    EXPECT_FALSE(mask.TypeChar(shown, caret, 0, U'y'));  // a fifth character
    EXPECT_EQ(shown, "AB1X");

    EXPECT_EQ(mask.TestChar(4, U'y'), std::nullopt);
    EXPECT_EQ(mask.TestChar(0, U'-'), std::nullopt);
    EXPECT_EQ(mask.TestChar(0, U'ç'), std::optional<char32_t>(U'Ç'));
    EXPECT_EQ(Type(mask, U"a-b"), "AB  !");
    EXPECT_EQ(mask.StoredText("AB  "), "AB");
    EXPECT_EQ(mask.ShownText("0001"), "0001");
    EXPECT_EQ(mask.ShownText("ab"), "AB  ");
}

TEST(EditMask, LabourCodePicture) {
    TEditMask mask("99.99.9999;0;_");
    EXPECT_EQ(mask.Length(), 10u);
    EXPECT_EQ(mask.SlotCount(), 8u);
    EXPECT_EQ(mask.EmptyText(), "__.__.____");
    EXPECT_EQ(Type(mask, U"01010001"), "01.01.0001");
    EXPECT_EQ(Type(mask, U"01.01.0001"), "01.01.0001");  // typed literals are stepped over
    EXPECT_EQ(Type(mask, U"0a1"), "01.__.____!");
    EXPECT_EQ(mask.StoredText("01.01.0001"), "01010001");
    EXPECT_EQ(mask.StoredText("01.0_.____"), "010");
    EXPECT_EQ(mask.StoredText("__.__.____"), "");
    EXPECT_EQ(mask.ShownText("01010001"), "01.01.0001");
    EXPECT_EQ(mask.ShownText("0101"), "01.01.____");
    EXPECT_EQ(FormatMaskText("99.99.9999;0;_", "01010001"), "01.01.0001");
    // Optional digits: a partial code is complete, an empty one empty.
    EXPECT_TRUE(mask.IsComplete("01.__.____"));
    EXPECT_TRUE(mask.IsEmpty("__.__.____"));
    EXPECT_FALSE(mask.IsEmpty("__.__.___1"));
}

TEST(EditMask, FormatMaskTextTable) {
    struct Case {
        const char* mask;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {"99.99.9999;0;_", "01010001", "01.01.0001"},
        {"99.99.9999;0;_", "0101", "01.01.    "},        // missing characters are spaces
        {"99.99.9999;0;_", "010100012", "01.01.00012"},  // extra ones are kept
        {"999.999.999-99;0;_", "12345678901", "123.456.789-01"},
        {"99.999.999/9999-99;0;_", "12345678000195", "12.345.678/0001-95"},
        {"99.99.9999;1;_", "01.01.0001", "01.01.0001"},  // the value holds the literals
        {"99.99.9999;1;_", "01010001", "01.01.0001"},    // or lacks them
        {"!99.99;0;_", "123", " 1.23"},                  // "!" fills from the right
        {">llll;0;_", "ab", "ab  "},                     // no case change, no checks
        {"\\(99\\);0;_", "12", "(12)"},
        {"99_99;0;_", "1234", "12 34"},
        {"", "abc", "abc"},
    };
    // Twice: the same texts whether the mask is parsed again or kept.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.mask) + " " + c.value);
            EXPECT_EQ(FormatMaskText(c.mask, c.value), c.text);
        }
    EXPECT_EQ(TEditMask("!99.99;0;_").StoredText("__.23"), "23");  // leading blanks dropped
}

TEST(EditMask, MaskCharactersTable) {
    struct Case {
        const char* mask;
        const char32_t* keys;
        const char* shown;
    };
    const Case cases[] = {
        {"LL;0;_", U"a1b", "ab!"},
        {"AA;0;_", U"-1x", "1x!"},
        {"CC;0;_", U"-#", "-#"},
        {"00;0;_", U"a12", "12!"},
        {"##;0;_", U"+5", "+5"},
        {"#;0;_", U"x", "_!"},
        {">LL<LL;0;_", U"abCD", "ABcd"},
        {">L<>L;0;_", U"ab", "Ab"},
        {"\\L0;1;_", U"L5", "L5"},  // an escaped mask character is a literal
        {"00/00/0000;1;_", U"18122026", "18/12/2026"},
        {"00:00;1;_", U"1345", "13:45"},
        {"00-0;0;*", U"1", "1*-*"},   // a blank of the mask's own choosing
        {"lll;0; ", U"a b", "a b"},   // a blank typed into an optional slot empties it
        {"LLL;0;_", U"a b", "ab_!"},  // refused in a required one
        {"aa;0;_", U"ão", "ão"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Type(TEditMask(c.mask), c.keys), c.shown);
    }
}

TEST(EditMask, SeparatorsFollowTheLocale) {
    TFormatSettings fs;
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    TEditMask mask("00/00 00:00;1;_", fs);
    EXPECT_EQ(mask.EmptyText(), "__-__ __.__");
    // The same mask with other settings, in turn.
    EXPECT_EQ(FormatMaskText("00/00;0;_", "1812"), "18/12");
    EXPECT_EQ(FormatMaskText("00/00;0;_", "1812", fs), "18-12");
    EXPECT_EQ(FormatMaskText("00/00;0;_", "1812"), "18/12");
}

TEST(EditMask, FieldsOfTheMaskForm) {
    TEditMask noFields("99.99");
    EXPECT_TRUE(noFields.SaveLiterals());  // literals are kept unless the field says "0"
    EXPECT_EQ(noFields.BlankChar(), U'_');
    EXPECT_EQ(noFields.StoredText("01.0_"), "01.0");

    TEditMask emptyBlank("99;0;");
    EXPECT_EQ(emptyBlank.BlankChar(), U'_');
    EXPECT_TRUE(TEditMask("99;1;_").SaveLiterals());

    TEditMask none("");
    EXPECT_FALSE(none.IsMasked());
    EXPECT_EQ(none.ShownText("abc"), "abc");
    EXPECT_EQ(none.StoredText("abc"), "abc");
    EXPECT_FALSE(TEditMask(";0;_").IsMasked());

    TEditMask escapedSemicolon("9\\;9;0;_");
    EXPECT_EQ(escapedSemicolon.EmptyText(), "_;_");
    EXPECT_FALSE(escapedSemicolon.SaveLiterals());
}

TEST(EditMask, RequiredSlotsAndCompleteness) {
    TEditMask mask("00-99;0;_");
    EXPECT_TRUE(mask.IsRequired(0));
    EXPECT_FALSE(mask.IsRequired(2));  // the literal
    EXPECT_FALSE(mask.IsRequired(3));
    EXPECT_FALSE(mask.IsComplete("1_-__"));
    EXPECT_TRUE(mask.IsComplete("12-__"));
    EXPECT_TRUE(mask.IsComplete("12-34"));
    EXPECT_FALSE(mask.IsComplete(""));  // a short text reads as blanks
    EXPECT_EQ(mask.SlotPosition(2), 3u);
    EXPECT_EQ(mask.SlotPosition(9), mask.Length());
}

TEST(EditMask, CaretEditing) {
    TEditMask mask("99.99.9999;0;_");
    std::string shown = mask.ShownText("01020003");  // "01.02.0003"
    size_t caret = 3;

    // Overwrite at the caret; the caret skips the literal after the field.
    ASSERT_TRUE(mask.TypeChar(shown, caret, 0, U'7'));
    EXPECT_EQ(shown, "01.72.0003");
    EXPECT_EQ(caret, 4u);
    ASSERT_TRUE(mask.TypeChar(shown, caret, 0, U'8'));
    EXPECT_EQ(shown, "01.78.0003");
    EXPECT_EQ(caret, 6u);

    // A caret on a literal types into the next slot.
    caret = 2;
    ASSERT_TRUE(mask.TypeChar(shown, caret, 0, U'5'));
    EXPECT_EQ(shown, "01.58.0003");
    EXPECT_EQ(caret, 4u);

    // Backspace empties the slot before the caret, stepping over literals.
    caret = 6;
    mask.Backspace(shown, caret, 0);
    EXPECT_EQ(shown, "01.5_.0003");
    EXPECT_EQ(caret, 4u);
    caret = 0;
    mask.Backspace(shown, caret, 0);  // nothing before
    EXPECT_EQ(shown, "01.5_.0003");

    // Delete empties the slot at the caret; the caret stays.
    caret = 5;
    mask.Delete(shown, caret, 0);
    EXPECT_EQ(shown, "01.5_._003");
    EXPECT_EQ(caret, 5u);

    // A selection is emptied before the typed character goes in.
    caret = 0;
    ASSERT_TRUE(mask.TypeChar(shown, caret, 5, U'9'));
    EXPECT_EQ(shown, "9_.__._003");
    EXPECT_EQ(caret, 1u);

    // A refused character changes nothing, not even the selection.
    caret = 0;
    EXPECT_FALSE(mask.TypeChar(shown, caret, 10, U'x'));
    EXPECT_EQ(shown, "9_.__._003");
    EXPECT_EQ(caret, 0u);

    caret = 0;
    mask.Delete(shown, caret, 10);
    EXPECT_EQ(shown, mask.EmptyText());
    EXPECT_EQ(mask.StoredText(shown), "");

    EXPECT_EQ(mask.NextSlot(2), 3u);
    EXPECT_EQ(mask.PrevSlot(3), 1u);
    EXPECT_EQ(mask.PrevSlot(0), std::string::npos);
    EXPECT_EQ(mask.NextSlot(10), 10u);
}

TEST(EditMask, AccentedTextCountsCharacters) {
    TEditMask mask(">cc-cc;1;_");
    std::string shown = mask.EmptyText();
    size_t caret = 0;
    for (char32_t k : std::u32string_view(U"çãéô")) ASSERT_TRUE(mask.TypeChar(shown, caret, 0, k));
    EXPECT_EQ(shown, "ÇÃ-ÉÔ");
    EXPECT_EQ(mask.StoredText(shown), "ÇÃ-ÉÔ");
    EXPECT_EQ(mask.ShownText("ça-éo"), "ÇA-ÉO");
}

}  // namespace
}  // namespace orcev
