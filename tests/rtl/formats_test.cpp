/*
 * Checks the conversions between numbers and text: display formats, the shortest form, the C form,
 * and the reading back of each kind of text. Most cases are rows of literal texts held in plain
 * Check functions, so that the same rows run in the process's own locale and again under each
 * comma-writing locale that can be set. Two tests compare with a second route instead: the fast
 * formatting path with the general one, and the fifteen digits with std::to_chars. Where no
 * settings are passed, the expected texts use a decimal comma and a dot between thousands.
 */
#include "rtl/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "rtl/digits15.h"
#include "rtl/exceptions.h"
#include "support/locale/hostile_locale.h"

namespace orcev {
namespace {

// Covers rounding, optional digits, literals, sections and exponents with the default settings.
// The section is chosen by the rounded value: -0.001 under three sections shows as "zero", and
// under two it falls back to the first section, without a sign.
void CheckDisplayFormats() {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // In the rounding rows the double nearest to 1.005 lies slightly below it, so rounding the
    // binary value would give 1,00. Its fifteen digits are 1.00500000000000, and the half then
    // rounds away from zero to 1,01.
    const Case cases[] = {
        // the formats of the labour screen
        {"#,##0.00", 1234.5, "1.234,50"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -1234567.891, "-1.234.567,89"},
        {"#,##0.00", 999999999, "999.999.999,00"},
        {"#,##0", 1234567, "1.234.567"},
        {"#,##0", 999.5, "1.000"},
        {"#,##0", 12, "12"},
        {"0.00", 3.14159, "3,14"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},  // half away from zero, not to even
        // rounding works on the decimal value
        {"0.00", 0.005, "0,01"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 2.675, "2,68"},
        {"0.00", 9.995, "10,00"},
        // a value that shows as zero has no sign
        {"0.00", -0.001, "0,00"},
        {"0.00", -0.0, "0,00"},
        // optional digits
        {"0.##", 1.5, "1,5"},
        {"0.##", 1, "1"},
        {"0.0#", 1.5, "1,5"},
        {"0.0#", 1.256, "1,26"},
        {"#.##", 0.5, ",5"},
        {"#", 0, ""},
        {"000", 7, "007"},
        {".00", 12.5, "12,50"},
        {"0.00", 1e20, "100000000000000000000,00"},
        {"0.000", 1e-10, "0,000"},
        // literals
        {"\"R$ \"#,##0.00", 1234.5, "R$ 1.234,50"},
        {"#,##0.00 'kg'", 2, "2,00 kg"},
        {"0.0%", 12.34, "12,3%"},
        {"00-00", 1234, "12-34"},
        {"\"a;b\"0", 5, "a;b5"},  // a quoted ';' does not split
        // sections
        {"0.00;(0.00)", -5, "(5,00)"},
        {"0.00;(0.00)", 5, "5,00"},
        {"0.00;(0.00);\"zero\"", 0, "zero"},
        {"0.00;(0.00);\"zero\"", -0.001, "zero"},
        {"0.00;(0.00)", -0.001, "0,00"},
        {"0.00;;\"nada\"", -5, "-5,00"},  // empty negative section: the first with a sign
        {"0.00;;\"nada\"", 0, "nada"},
        {"\"sem valor\"", 3, "sem valor"},
        // exponent
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00E-00", 1234.5, "1,23E03"},
        {"0.00E+00", 0.00012345, "1,23E-04"},
        {"0.00e+0", 9.999, "1,00e+1"},
        {"0.00E+00", 0, "0,00E+00"},
        {"00.0E+0", 1234.5, "12,3E+2"},
        // the empty format is FloatToStr
        {"", 1234.5, "1234,5"},
    };
    // Twice: the same texts whether the format is parsed again or kept.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            // The value is traced with seventeen digits, so a failing row shows the exact double
            // and not a rounded form of it.
            SCOPED_TRACE(std::string(c.format) + " " + FloatToCText(c.value));
            EXPECT_EQ(FormatFloat(c.format, c.value), c.text);
        }
}

TEST(FormatFloat, DisplayFormatsTable) {
    CheckDisplayFormats();
}

// The plain formats take a fast path; it writes what the general path
// writes, in either settings.
TEST(FormatFloat, PlainFormatsMatchTheGeneralPath) {
    // These settings swap the two default separators, so a path that wrote a fixed comma or dot
    // would differ in one of the two rounds.
    TFormatSettings us;
    us.DecimalSeparator = '.';
    us.ThousandSeparator = ',';
    // Only digit placeholders, the grouping comma and the point appear here: no literals, sections
    // or exponents.
    const char* const formats[] = {"0.00", "#,##0.00", "##0.00", "0",      "#,##0",
                                   "#.00", ".00",      "0000.0", "#0.000", "000,000.0"};
    // The values aim at the edges: halves at the last shown digit, negatives that round to zero
    // and must lose their sign, and carries that lengthen the number, as 999.995 becoming 1.000,00
    // gains a thousands separator. The extremes run from the smallest subnormal to a number of 301
    // digits.
    const double values[] = {0,           -0.0,
                             -0.001,      0.001,
                             0.005,       -0.005,
                             0.004999,    0.125,
                             1.005,       2.675,
                             -2.675,      0.5,
                             -0.5,        1.5,
                             9.995,       99.995,
                             999.995,     -999.995,
                             1234.5,      -1234.5,
                             1234567.891, 999999.999,
                             1e15,        -1e15,
                             1.5e20,      123456789012345678.0,
                             1e300,       -1e-300,
                             5e-324,      0.045};
    for (const TFormatSettings& fs : {TFormatSettings{}, us})
        for (const char* f : formats)
            for (double v : values) {
                SCOPED_TRACE(std::string(f) + " " + FloatToCText(v));
                EXPECT_EQ(FormatFloat(f, v, fs), FormatFloatGeneral(f, v, fs));
            }
    // The loop proves only that both paths agree, and they could be wrong alike; these literal
    // texts pin the result itself.
    EXPECT_EQ(FormatFloat("#,##0.00", -1234567.005), "-1.234.567,01");
    EXPECT_EQ(FormatFloat("0.00", -0.001), "0,00");
    EXPECT_EQ(FormatFloat("#.00", 0.5), ",50");
}

// The 15 digits every rounding works on: the shortest text's when it is
// short enough, as printf's "%.14e" writes them.
TEST(FormatFloat, FifteenDigitsAsTheExactRounding) {
    // A fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    std::mt19937_64 gen(31);
    std::uniform_int_distribution<uint64_t> bits;
    std::uniform_int_distribution<int> cents(-10000000, 10000000);
    for (int i = 0; i < 200000; ++i) {
        double v = 0;
        // Odd rounds take any 64-bit pattern as a double, which reaches the whole exponent range;
        // infinities and NaNs are passed over. Even rounds take amounts in cents, the values whose
        // shortest text is short.
        if (i % 2) {
            const uint64_t b = bits(gen);
            std::memcpy(&v, &b, sizeof v);
            if (!std::isfinite(v))
                continue;
        } else {
            // Every third of these is multiplied by 7, so that the product can carry binary noise
            // in its last digits.
            v = cents(gen) / 100.0 * (i % 3 ? 1.0 : 7.0);
        }
        char digits[15];
        int exp = 0;
        Digits15(v, digits, exp);
        char want[40];
        // Precision 14 gives one digit, a point and fourteen more, rounded from the exact binary
        // value and whatever the locale. The absolute value is used because the digits carry no
        // sign.
        const char* end =
            std::to_chars(want, want + sizeof want, std::fabs(v), std::chars_format::scientific, 14)
                .ptr;
        // For 1234.5 the text is "1.23450000000000e+03": the first character, then the fourteen
        // after the point, make the fifteen digits.
        std::string expected(want, 1);
        expected.append(want + 2, 14);
        int wantExp = 0;
        const char* e = std::find(static_cast<const char*>(want), end, 'e') + 1;
        // from_chars reads a minus but refuses a plus, so the plus is stepped over: "+03" is read
        // from "03" and gives 3.
        std::from_chars(*e == '+' ? e + 1 : e, end, wantExp);
        if (v == 0)
            expected.assign(15, '0');
        // The length is passed because the array has no terminating zero. An assertion ends the
        // test at the first mismatch instead of reporting thousands.
        ASSERT_EQ(std::string(digits, 15), expected) << FloatToCText(v);
        ASSERT_EQ(exp, wantExp) << FloatToCText(v);
    }
}

// The comma and point inside a format are placeholders, not separators: the same "#,##0.00" serves
// both settings, and only the output changes. On reading, the comma is now the thousands separator
// and is refused.
void CheckOtherSettings() {
    TFormatSettings us;
    us.DecimalSeparator = '.';
    us.ThousandSeparator = ',';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, us), "1,234.50");
    EXPECT_EQ(FloatToStr(1234.5, us), "1234.5");
    EXPECT_EQ(StrToFloat("1234.5", us), 1234.5);
    EXPECT_THROW(StrToFloat("1234,5", us), EConvertError);
}

TEST(FormatFloat, FollowsTheSettingsGiven) {
    CheckOtherSettings();
}

// Pins where the plain form gives way to the exponent: 0.0001 and 123456789012345 stay plain,
// while 0.00001 and 1e15, which would need a sixteenth digit, do not.
void CheckShortestForms() {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1234.5, "1234,5"},
        {-1234.5, "-1234,5"},
        {999999999, "999999999"},
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"},  // 15 significant digits hide the binary noise
        {1.0 / 3, "0,333333333333333"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {0.000015, "1,5E-5"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1,5E20"},
        {-2.5e-300, "-2,5E-300"},
        // fifteen digits would round the largest doubles past the largest
        {DBL_MAX, "1,79769313486231E308"},
        {-DBL_MAX, "-1,79769313486231E308"},
        {1.797693134862315e308, "1,79769313486231E308"},
        {1.79769313486231e308, "1,79769313486231E308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.value), c.text);
    }
}

TEST(FloatToStr, ShortestFormTable) {
    CheckShortestForms();
}

// Equality is not asked for, since fifteen digits do not identify every double: 0.1 + 0.2 reads
// back as 0.3. What must hold is that the text is accepted and stays finite; DBL_MAX rounded up to
// 1,79769313486232E308 would overflow.
TEST(FloatToStr, EveryFiniteTextReadsBack) {
    const double values[] = {DBL_MAX, -DBL_MAX,     std::nextafter(DBL_MAX, 0.0),
                             DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                             1e308,   0.1 + 0.2,    -1234.5};
    for (double v : values) {
        SCOPED_TRACE(FloatToStr(v));
        double back = 0;
        EXPECT_TRUE(TryStrToFloat(FloatToStr(v), back));
        EXPECT_TRUE(std::isfinite(back));
    }
}

void CheckStrToFloat() {
    struct Case {
        const char* text;
        double value;
    };
    const Case accepted[] = {
        {"1234,5", 1234.5}, {" -1,5e3 ", -1500},
        {"+2", 2},          {"0", 0},
        {",5", 0.5},        {"5,", 5},
        {"1E2", 100},       {"1e-2", 0.01},
        {"\t42\t", 42},     {"0000012345", 12345},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToFloat(c.text), c.value);
    }
    // Several of these are texts that C's strtod accepts, such as "0x10", "inf" and "nan". "1.5"
    // fails because the default decimal separator is the comma, and "1e999" because it overflows.
    const char* refused[] = {
        "1.234,5",  // thousands separators are not part of the conversion
        "1.5",     "1,2,3", "",    " ",   "-",    ",",   "1e",  "1e+",   "e5",
        "abc",     "12a",   "1 2", "--1", "0x10", "inf", "nan", "1e999",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StrToFloat(text), EConvertError);
        double v = -7;
        EXPECT_FALSE(TryStrToFloat(text, v));
        EXPECT_EQ(v, -7);  // untouched on failure
    }
}

TEST(StrToFloat, LocaleConversionTable) {
    CheckStrToFloat();
}

// The C form for databases and the wire: printf's "%.17g" of the C locale,
// read back whole.
void CheckCText() {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.5, "1.5"},
        {-1234.5, "-1234.5"},
        {0, "0"},
        {0.1, "0.10000000000000001"},
        {1e20, "1e+20"},
        {2.5e-7, "2.4999999999999999e-07"},
        {999999999, "999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToCText(c.value), c.text);
        double back = -7;
        EXPECT_TRUE(TryCTextToFloat(c.text, back));
        // Exact comparison holds here because seventeen significant digits identify every double.
        EXPECT_EQ(back, c.value);
    }
    double v = -7;
    EXPECT_TRUE(TryCTextToFloat(" +12.25 ", v));
    EXPECT_EQ(v, 12.25);
    // "+-1" guards the handling of the plus: skipping it and parsing what follows would yield -1.
    for (const char* bad : {"1,5", "12abc", "", " ", "+", "+-1", "1.5.", "0x10"}) {
        SCOPED_TRACE(bad);
        v = -7;
        EXPECT_FALSE(TryCTextToFloat(bad, v));
        EXPECT_EQ(v, -7);
    }
}

TEST(FloatToCText, Table) {
    CheckCText();
}

// The desktop's process runs in the user's locale, whose C library writes
// and reads "1,5" for 1.5; the conversions follow their settings alone. Each
// table again under locales of other conventions than C's.
TEST(Formats, TheTablesHoldUnderTheUsersProcessLocale) {
    // Counts the locales really tested, so that a machine with none of them reports a skip and not
    // a pass.
    int ran = 0;
    for (const char* name : {"pt_BR.UTF-8", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
        test::HostileLocale locale(name);
        if (!locale.Ok())
            continue;
        SCOPED_TRACE(name);
        ++ran;
        char c[16];
        // Proves that the C library now writes a comma; without that, the tables below would pass
        // and show nothing about the locale.
        std::snprintf(c, sizeof c, "%.1f", 1.5);
        ASSERT_STREQ(c, "1,5") << "the locale is not the hostile one it should be";
        CheckDisplayFormats();
        CheckOtherSettings();
        CheckShortestForms();
        CheckStrToFloat();
        CheckCText();
    }
    if (ran == 0)
        GTEST_SKIP() << test::HostileLocale("pt_BR.UTF-8").Missing();
}

TEST(StrToFloat, NineHundredNinetyNineMillionIsExact) {
    // The quantity limit of the key filter: the conversion must land exactly
    // on the limit, neither a hair above nor below.
    double v = StrToFloat("999999999");
    // Whole numbers up to 2^53 are exact in a double, so comparing with == is sound here.
    EXPECT_EQ(v, 999999999.0);
    EXPECT_FALSE(v > 999999999);
    EXPECT_TRUE(StrToFloat("9999999990") > 999999999);
    EXPECT_TRUE(StrToFloat("999999999,5") > 999999999);
    EXPECT_EQ(FloatToStr(v), "999999999");
    EXPECT_EQ(StrToFloat(FloatToStr(v)), v);
}

// Leading zeros do not mean octal, a single sign must touch its digits, and one past INT64_MAX is
// refused instead of wrapping.
TEST(StrToInt64, Table) {
    EXPECT_EQ(StrToInt64("0000012345"), 12345);
    EXPECT_EQ(StrToInt64(" -42 "), -42);
    EXPECT_EQ(StrToInt64("+7"), 7);
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    for (const char* bad :
         {"", "1,5", "12a", "9223372036854775808", "+", "- 1", "+-5", "-+5", "++5", "+ 5", "--5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StrToInt64(bad), EConvertError);
    }
    int64_t untouched = 3;
    EXPECT_FALSE(TryStrToInt64("12a", untouched));
    EXPECT_EQ(untouched, 3);
    EXPECT_EQ(IntToStr(-12), "-12");
}

}  // namespace
}  // namespace orcev
