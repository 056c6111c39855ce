#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orcev {

struct TFormatSettings;

// A point in time as days since 1899-12-30 (day 0); the fraction is the time
// of day. NoDate() is the date with no value (an empty date edit).
struct TDateTime {
    double Val = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Val(v) {}

    static constexpr TDateTime NoDate() { return TDateTime(kNoDateValue); }
    constexpr bool IsNoDate() const { return Val == kNoDateValue; }

    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.Val == b.Val; }
    friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.Val <=> b.Val; }

    // Far before any date the class library can encode (year 1 is -693593).
    static constexpr double kNoDateValue = -1.0e9;
};

struct TDateParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Throws EConvertError for a date or time that does not exist. Years run
// from 1 to 9999. DecodeDateTime of NoDate() gives all zeros.
// InDateRange: the value's date lies in years 1 to 9999, the one range that
// encoding, the ISO text and its parser share (NoDate() does not).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateParts DecodeDateTime(TDateTime value);
bool IsValidDate(int year, int month, int day);
bool InDateRange(TDateTime value);
int DayOfWeek(TDateTime value);     // 1 = Sunday ... 7 = Saturday
TDateTime DateOf(TDateTime value);  // the time part dropped
TDateTime Now();                    // local time
TDateTime Date();                   // today, local

// ISO 8601 "YYYY-MM-DDTHH:MM:SS" (the wire and database form), with ".mmm"
// only when the value has milliseconds. The parser also takes a plain date
// "YYYY-MM-DD", a space for the "T" and one to six digits of fraction;
// anything else is an EConvertError. NoDate() has no ISO text: it writes ""
// (a date with no value travels as null), and "" does not parse. A value
// outside InDateRange has no ISO text either: DateTimeToISO refuses it with
// EConvertError rather than write a text the parser would refuse.
std::string DateTimeToISO(TDateTime value);
// Appends the same text to `out`, without formatting calls (the encoders
// write many dates). Appends nothing for NoDate().
void AppendDateTimeISO(std::string& out, TDateTime value);
TDateTime ISOToDateTime(std::string_view text);

// Date and time text by a format of the class library's kind:
//   d dd       day, dd with two digits       m mm   month
//   yy yyyy    year with two or four digits  h hh   hour (24 hours)
//   n nn       minute ("m" right after an hour means minute too)
//   s ss       second                        z zzz  milliseconds
//   /  :       the locale's date and time separators
//   "x" 'x'    literal text; any other character is literal too
// Day and month names are not supported: "ddd" and "mmm" read as dd and mm.
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs);
std::string FormatDateTime(std::string_view format, TDateTime value);

// The locale's short date ("dd/mm/yyyy" by default) and, when the time is not
// midnight, the long time after a blank. NoDate() gives "".
std::string DateToStr(TDateTime value, const TFormatSettings& fs);
std::string DateToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs);
std::string DateTimeToStr(TDateTime value);

// Reads a date in the order of day, month and year of the short date format,
// the parts split by the date separator, blanks around allowed. A year of one
// or two digits means 2000 and later ("18/12/26" is 2026). A date that does
// not exist (31/02/2026) is refused: EConvertError, or false.
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs);
TDateTime StrToDate(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs);

// A date as above, then optionally a blank and a time "hh:nn" or "hh:nn:ss"
// with the locale's time separator.
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs);
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs);

}  // namespace orcev
