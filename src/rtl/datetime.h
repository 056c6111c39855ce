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

// Throws EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateParts DecodeDateTime(TDateTime value);
bool IsValidDate(int year, int month, int day);
int DayOfWeek(TDateTime value);  // 1 = Sunday ... 7 = Saturday
TDateTime DateOf(TDateTime value);  // the time part dropped
TDateTime Now();
TDateTime Date();

// ISO 8601 "YYYY-MM-DDTHH:MM:SS" (the wire and database form). The parser
// also takes a plain date "YYYY-MM-DD" and a space for the "T"; anything else
// is an EConvertError.
std::string DateTimeToISO(TDateTime value);
TDateTime ISOToDateTime(std::string_view text);

// The locale's short date ("dd/mm/yyyy" by default) and, when the time is not
// midnight, the long time after a blank.
std::string DateToStr(TDateTime value, const TFormatSettings& fs);
std::string DateToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs);
std::string DateTimeToStr(TDateTime value);
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs);
TDateTime StrToDate(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs);

}  // namespace orcev
