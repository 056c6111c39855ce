#include "framework/text.h"

#include <gtest/gtest.h>

namespace orcev {
namespace {

TEST(EmptyString, EmptyAndBlankTextsAreEmpty) {
    struct Case {
        const char* text;
        bool empty;
    } cases[] = {
        {"", true},   {" ", true},    {"    ", true}, {"\t \r\n", true},
        {"0", false}, {" a ", false}, {"_", false},   {"ã", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EmptyString(c.text), c.empty) << '"' << c.text << '"';
}

TEST(Ajusta, DigitsArePaddedWithZerosOtherCodesKept) {
    struct Case {
        const char* text;
        int width;
        const char* want;
    } cases[] = {
        {"1", 4, "0001"},             // branch code
        {"12345", 10, "0000012345"},  // budget number
        {"0001", 4, "0001"},          // already at width
        {"123456", 4, "123456"},      // over the width: never cut
        {" 12 ", 4, "0012"},          // a masked edit's blanks dropped
        {"", 4, ""},                  // nothing to adjust
        {"   ", 10, ""},              //
        {"A1", 4, "A1"},              // letters: left as they are
        {"1A", 4, "1A"},              //
        {"1 2", 4, "1 2"},            // inner blank: not a number
        {"-12", 4, "-12"},            // signs are not digits
        {"12", 0, "12"},              //
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ajusta(c.text, c.width), c.want) << '"' << c.text << "\" " << c.width;
}

TEST(PictPess, PersonAndCompanyMasks) {
    EXPECT_EQ(PictPess("F"), "999.999.999-99;0;_");
    EXPECT_EQ(PictPess("J"), "99.999.999/9999-99;0;_");
    EXPECT_EQ(PictPess(" j"), "99.999.999/9999-99;0;_");
    EXPECT_EQ(PictPess(""), "");
    EXPECT_EQ(PictPess("X"), "");
}

}  // namespace
}  // namespace orcev
