/*
 * Pins down the conversions between calendar fields, the day serial in TDateTime::Val, and text in
 * ISO, short and custom formats. Several tables run a row both ways, so an encoder and its decoder
 * are held to the same fixed value instead of merely agreeing with each other. Refused input is
 * expected to throw EConvertError, while the no-date value has rules of its own. The tests share
 * no state and can run in any order.
 */
#include "rtl/datetime.h"

#include <gtest/gtest.h>

#include <limits>

#include "rtl/exceptions.h"
#include "rtl/formats.h"
#include "rtl/variant.h"

namespace orcev {
namespace {

TEST(DateTime, DaySerialsTable) {
    struct Case {
        int y, m, d;
        double serial;
    };
    // The serial counts days from 1899-12-30 and goes negative before it. 1900-01-01 is 2, and
    // January's 31 days plus February's 28 bring 1900-03-01 to 61; a leap day in 1900 would have
    // made it 62.
    const Case cases[] = {
        {1899, 12, 30, 0},  // day 0
        {1899, 12, 31, 1},   {1899, 12, 29, -1},      {1900, 1, 1, 2},
        {1900, 3, 1, 61},  // 1900 was no leap year
        {1970, 1, 1, 25569}, {2000, 2, 29, 36585},    {2026, 12, 18, 46374},
        {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        // Exact comparison is sound because a double holds whole numbers of this size without
        // rounding.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Val, c.serial);
        TDateParts p = DecodeDateTime(TDateTime(c.serial));
        EXPECT_EQ(p.Year, c.y);
        EXPECT_EQ(p.Month, c.m);
        EXPECT_EQ(p.Day, c.d);
    }
    EXPECT_EQ(DayOfWeek(TDateTime(0)), 7);              // 1899-12-30 was a Saturday
    // 46374 leaves 6 when divided by 7, so this date falls six weekdays after the Saturday of day
    // 0.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 18)), 6);  // a Friday
}

TEST(DateTime, TimeOfDayAndDaysBeforeDayZero) {
    TDateTime t = EncodeDateTime(2026, 12, 18, 13, 45, 30, 250);
    TDateParts p = DecodeDateTime(t);
    EXPECT_EQ(p.Hour, 13);
    EXPECT_EQ(p.Minute, 45);
    EXPECT_EQ(p.Second, 30);
    EXPECT_EQ(p.Millisecond, 250);
    EXPECT_EQ(DateOf(t), EncodeDate(2026, 12, 18));

    // Before day 0 the fraction counts away from zero: -1.25 is 1899-12-29 06:00.
    TDateTime before = EncodeDateTime(1899, 12, 29, 6, 0, 0);
    // 1899-12-29 is day -1 and 06:00 is a quarter of a day, so the time is subtracted: -1 - 0.25 =
    // -1.25. Adding it would give -0.75. Both parts are exact in binary, so equality holds.
    EXPECT_EQ(before.Val, -1.25);
    p = DecodeDateTime(before);
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 6);

    // 23:59:59.9995 rounds into the next day without a 24th hour.
    p = DecodeDateTime(TDateTime(1.0 - 0.0005 / 86400.0));
    // The input lies half a millisecond short of serial 1, which is 1899-12-31. Rounding has to
    // carry into the date as well; carrying only the clock would leave day 30.
    EXPECT_EQ(p.Day, 31);
    EXPECT_EQ(p.Hour, 0);
}

TEST(DateTime, ImpossibleDatesAreRefused) {
    // Covers each field just outside its limits, plus February 29 in an ordinary year and in 1900,
    // a century not divisible by 400. 2000 is divisible by 400 and passes below.
    const int bad[][3] = {{2026, 2, 29}, {2026, 2, 31}, {2026, 4, 31}, {2026, 13, 1}, {2026, 0, 1},
                          {2026, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {1900, 2, 29}};
    for (const auto& b : bad) {
        SCOPED_TRACE(std::to_string(b[0]) + "-" + std::to_string(b[1]) + "-" +
                     std::to_string(b[2]));
        EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError);
    }
    EXPECT_TRUE(IsValidDate(2024, 2, 29));
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    // Hour 24 is refused, not carried into the next day.
    EXPECT_THROW(EncodeDateTime(2026, 1, 1, 24, 0, 0), EConvertError);
}

TEST(DateTime, IsoTextTable) {
    struct Case {
        const char* text;
        TDateTime value;
        const char* written;
    };
    // The written column can differ from the text read: a bare date gains T00:00:00, a blank
    // separator becomes T, and six fraction digits come back as three. Milliseconds are written
    // only when they are not zero.
    const Case cases[] = {
        {"2026-12-18T00:00:00", EncodeDate(2026, 12, 18), "2026-12-18T00:00:00"},
        {"2026-12-18", EncodeDate(2026, 12, 18), "2026-12-18T00:00:00"},
        {"2026-12-18 13:45:30", EncodeDateTime(2026, 12, 18, 13, 45, 30), "2026-12-18T13:45:30"},
        {"2026-12-18T13:45:30.250", EncodeDateTime(2026, 12, 18, 13, 45, 30, 250),
         "2026-12-18T13:45:30.250"},
        {"2026-12-18T13:45:30.123456", EncodeDateTime(2026, 12, 18, 13, 45, 30, 123),
         "2026-12-18T13:45:30.123"},
        {"1899-12-30T00:00:00", TDateTime(0), "1899-12-30T00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ISOToDateTime(c.text), c.value);
        EXPECT_EQ(DateTimeToISO(c.value), c.written);
    }
    // The whole text must match: a time needs its seconds, a fraction needs digits after the
    // point, and a zone suffix or any other trailing character is refused.
    const char* bad[] = {"",
                         "2026-02-31",
                         "2026-12-18T24:00:00",
                         "2026-12-1",
                         "18/12/2026",
                         "2026-12-18T13:45",
                         "2026-12-18x",
                         "2026-12-18T13:45:30Z",
                         "2026-12-18T13:45:30."};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        EXPECT_THROW(ISOToDateTime(b), EConvertError);
    }
}

TEST(DateTime, IsoTextAndItsParserShareOneRange) {
    // Both ends of years 1 to 9999 write a text that reads back.
    const TDateTime ends[] = {EncodeDate(1, 1, 1), EncodeDateTime(1, 1, 1, 12, 0, 0),
                              EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)};
    // Noon on the first day has serial -693593.5, below that day's midnight at -693593, because
    // negative serials subtract the time. A range check that used the midnight serial as its
    // minimum would wrongly refuse it.
    for (TDateTime d : ends) {
        SCOPED_TRACE(d.Val);
        EXPECT_TRUE(InDateRange(d));
        EXPECT_EQ(ISOToDateTime(DateTimeToISO(d)), d);
    }
    // Outside it there is no text, rather than one the parser refuses
    // ("-017-06-18T00:00:00", "0000-00-00T00:00:00").
    const double outside[] = {-700000,
                              5e6,
                              -693594,
                              2958466,
                              2958465.999999995,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    // -693594 and 2958466 are the whole days next to the range. 2958465.999999995 is about 0.43 ms
    // short of midnight, so rounding to milliseconds would carry it into year 10000.
    for (double v : outside) {
        SCOPED_TRACE(v);
        EXPECT_FALSE(InDateRange(TDateTime(v)));
        EXPECT_THROW(DateTimeToISO(TDateTime(v)), EConvertError);
        // The debug text must still be available for values that have no ISO text.
        EXPECT_NO_THROW(Variant(TDateTime(v)).DebugString());
    }
    // The no-date value is out of range too, yet DateTimeToISO answers it with an empty string
    // instead of throwing.
    EXPECT_FALSE(InDateRange(TDateTime::NoDate()));
    EXPECT_THROW(ISOToDateTime("0000-12-31T00:00:00"), EConvertError);
}

TEST(DateTime, ShortDateTextTable) {
    struct Case {
        const char* text;
        int y, m, d;
    };
    const Case accepted[] = {
        {"18/12/2026", 2026, 12, 18}, {"1/2/2026", 2026, 2, 1}, {" 18/12/2026 ", 2026, 12, 18},
        {"18/12/26", 2026, 12, 18},  // two digits mean 2000 and later
        {"29/02/2024", 2024, 2, 29},  {"01/01/0001", 1, 1, 1},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToDate(c.text), EncodeDate(c.y, c.m, c.d));
    }
    // Besides impossible dates, this refuses a missing year, another separator, a five-digit year,
    // a three-digit day, blank fields and a trailing time.
    const char* refused[] = {"31/02/2026", "29/02/2026", "00/01/2026",      "18/13/2026",
                             "18/12",      "18-12-2026", "18/12/20266",     "181/2/2026",
                             "",           "  /  /    ", "18/12/2026 10:00"};
    for (const char* r : refused) {
        SCOPED_TRACE(r);
        EXPECT_THROW(StrToDate(r), EConvertError);
    }

    EXPECT_EQ(DateToStr(EncodeDate(2026, 1, 5)), "05/01/2026");
    // A time of midnight is left out of the text, so a pure date prints as one.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 1, 5)), "05/01/2026");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 1, 5, 8, 3, 9)), "05/01/2026 08:03:09");
    EXPECT_EQ(StrToDateTime("05/01/2026 08:03:09"), EncodeDateTime(2026, 1, 5, 8, 3, 9));
    // Seconds may be missing here, unlike in the ISO parser, but the blank between date and time
    // may not.
    EXPECT_EQ(StrToDateTime("05/01/2026 08:03"), EncodeDateTime(2026, 1, 5, 8, 3, 0));
    EXPECT_EQ(StrToDateTime("05/01/2026"), EncodeDate(2026, 1, 5));
    EXPECT_THROW(StrToDateTime("05/01/2026 25:00"), EConvertError);
    EXPECT_THROW(StrToDateTime("05/01/202608:00"), EConvertError);
}

TEST(DateTime, ShortDateFollowsTheFormatsOrder) {
    TFormatSettings iso;
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = '-';
    EXPECT_EQ(StrToDate("2026-12-18", iso), EncodeDate(2026, 12, 18));
    EXPECT_EQ(DateToStr(EncodeDate(2026, 12, 18), iso), "2026-12-18");

    TFormatSettings us;
    us.ShortDateFormat = "m/d/yyyy";
    EXPECT_EQ(StrToDate("12/18/2026", us), EncodeDate(2026, 12, 18));
    // Month comes first in this format, so 18 is read as a month and refused; the parser must not
    // swap the fields to make them fit.
    EXPECT_THROW(StrToDate("18/12/2026", us), EConvertError);
    EXPECT_EQ(DateToStr(EncodeDate(2026, 2, 3), us), "2/3/2026");

    EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn:ss.zzz", EncodeDateTime(2026, 2, 3, 4, 5, 6, 7)),
              "03/02/26 04:05:06.007");
    // After hh, mm stands for minutes: the result has 05, not the month 02. In the pattern above,
    // mm after dd is the month. Quoted text is copied literally.
    EXPECT_EQ(FormatDateTime("hh:mm 'de' yyyy", EncodeDateTime(2026, 2, 3, 4, 5, 6)),
              "04:05 de 2026");
}

TEST(DateTime, NoDateHasNoText) {
    TDateTime none = TDateTime::NoDate();
    EXPECT_TRUE(none.IsNoDate());
    EXPECT_FALSE(TDateTime(0).IsNoDate());
    // Orders before the earliest encodable date.
    EXPECT_LT(none, EncodeDate(1, 1, 1));
    EXPECT_EQ(DateToStr(none), "");
    EXPECT_EQ(DateTimeToStr(none), "");
    EXPECT_EQ(DateTimeToISO(none), "");
    // Year 0 cannot come from a real date, since years start at 1.
    EXPECT_EQ(DecodeDateTime(none).Year, 0);
    EXPECT_EQ(Variant(none).AsString(), "");
}

TEST(DateTime, VariantTextRoundTrip) {
    TDateTime t = EncodeDateTime(2026, 12, 18, 9, 30, 0);
    // The inner Variant writes the date as text and the outer one parses it back. The next lines
    // show that the parser takes both the ISO and the short form.
    EXPECT_EQ(Variant(Variant(t).AsString()).AsDateTime(), t);
    EXPECT_EQ(Variant("2026-12-18T09:30:00").AsDateTime(), t);
    EXPECT_EQ(Variant("18/12/2026").AsDateTime(), EncodeDate(2026, 12, 18));
    EXPECT_THROW((void)Variant("31/02/2026").AsDateTime(), EConvertError);
}

TEST(DateTime, NowIsLocalAndToday) {
    TDateTime today = Date();
    TDateTime now = Now();
    EXPECT_GT(today.Val, EncodeDate(2020, 1, 1).Val);
    EXPECT_EQ(today, DateOf(today));
    EXPECT_GE(now, today);
    // Now() is read after Date(), so midnight may pass between them and put now slightly above
    // today + 1. The bound of 2 days keeps the test from failing then.
    EXPECT_LT(now.Val, today.Val + 2);
}

}  // namespace
}  // namespace orcev
