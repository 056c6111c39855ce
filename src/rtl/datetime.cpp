/*
 * Converts dates and times between a day count held in a double, calendar parts, ISO 8601 text and
 * text in the locale's format. The encoders check the parts and go through DaysFromCivil;
 * DecodeDateTime goes back through CivilFromDays, and the formatters work from its parts, so they
 * round a time in the same way. The parsers come in pairs: the Try form returns false and leaves
 * the result as it was, and the other wraps it and throws EConvertError. Overloads without
 * settings pass FormatSettings().
 */
#include "rtl/datetime.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rtl/exceptions.h"
#include "rtl/formats.h"

namespace orcev {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, so the leap day falls at the end of the year and needs no
    // special case. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 is the number of days before the nth month from March: 0, 31, 61, 92 and
    // so on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March years and 400-year eras of 146097 days. Day 0
// gives doe 135080, yoe 369, doy 306 and mp 10, which is January 1; the last line then adds the
// year back for January and February, giving 1970.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365; a plain division would run into the next
    // year too early near the end of an era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as days since 1899-12-30

}  // namespace

bool IsValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2024 are leap years, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= max;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (!IsValidDate(year, month, day))
        return false;
    // 1970-01-01 is day 0 for DaysFromCivil and 25569 here.
    result = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Argumento inválido para compor uma data");
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // Checked before the date, and a second of 60 is refused, so callers that may hold a leap
    // second have to clamp it first.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw EConvertError("Argumento inválido para compor uma hora");
    TDateTime d = EncodeDate(year, month, day);
    // 1899-12-29 is day -1, so 06:00 on it is -1.25 and 18:00 is -1.75.
    double t = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    // Before day 0 the fraction counts away from zero, as the class library does.
    return TDateTime(d.Val >= 0 ? d.Val + t : d.Val - t);
}

TDateParts DecodeDateTime(TDateTime value) {
    TDateParts p;
    // Such values give all zeros, and Year 0 is how InDateRange and the ISO writer recognise them.
    // The limit also keeps the conversion to whole days within range.
    if (value.IsNoDate() || !std::isfinite(value.Val) || std::fabs(value.Val) > 3.0e6)
        return p;
    double whole = std::trunc(value.Val);
    // trunc and fabs undo the sign rule of EncodeDateTime: -1.25 splits into day -1 and a quarter
    // of a day.
    double frac = std::fabs(value.Val - whole);
    // Rounded, not cut, because most times have no exact binary fraction and would otherwise come
    // out one millisecond short.
    int64_t ms = std::llround(frac * 86400000.0);
    // A time can round up to a full day, which would decode as hour 24. 1.999999999 gives 86400000
    // ms and becomes day 2 at 00:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += value.Val >= 0 ? 1 : -1;
    }
    CivilFromDays(static_cast<int64_t>(whole) - kUnixEpochDay, p.Year, p.Month, p.Day);
    // 3661001 ms splits into 1 h, 1 min, 1 s and 1 ms.
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

bool InDateRange(TDateTime value) {
    // Decoded, so that a time that rounds into 10000-01-01 is outside too.
    const TDateParts p = DecodeDateTime(value);
    return p.Year >= 1 && p.Year <= 9999;
}

int DayOfWeek(TDateTime value) {
    // The remainder of a negative day is negative in C++, hence the + 7 below. Day -1 gives (-1 +
    // 7 + 6) % 7 = 5, so the result is 6, a Friday.
    int64_t day = static_cast<int64_t>(std::trunc(value.Val));
    // Day 0 (1899-12-30) was a Saturday.
    int r = static_cast<int>(((day % 7) + 7 + 6) % 7);
    return r + 1;
}

TDateTime DateOf(TDateTime value) {
    // Cutting toward zero keeps the day on both sides of day 0: -1.25 gives -1, where floor would
    // give -2. NoDate() is a whole number and stays NoDate().
    return TDateTime(std::trunc(value.Val));
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // tm counts years from 1900 and months from 0. tm_sec may be 60 in a leap second, which
    // EncodeDateTime refuses, so it is held at 59.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, std::min(local.tm_sec, 59),
                          static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() {
    return DateOf(Now());
}

std::string DateTimeToISO(TDateTime value) {
    std::string text;
    AppendDateTimeISO(text, value);
    return text;
}

namespace {

// Two digits of v (0 to 99) at p.
char* Digits2(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

}  // namespace

void AppendDateTimeISO(std::string& out, TDateTime value) {
    if (value.IsNoDate())
        return;
    TDateParts p = DecodeDateTime(value);
    // Tested before anything is appended, so out is unchanged when this throws. It also keeps both
    // halves of the year within the two digits that Digits2 can write.
    if (p.Year < 1 || p.Year > 9999)
        throw EConvertError("Data fora do intervalo de 01/01/0001 a 31/12/9999 (" +
                            FloatToStr(value.Val) + " dias desde 30/12/1899)");
    // The longest text, with milliseconds, has 23 characters.
    char buf[32];
    char* c = buf;
    c = Digits2(c, p.Year / 100);
    c = Digits2(c, p.Year % 100);
    *c++ = '-';
    c = Digits2(c, p.Month);
    *c++ = '-';
    c = Digits2(c, p.Day);
    *c++ = 'T';
    c = Digits2(c, p.Hour);
    *c++ = ':';
    c = Digits2(c, p.Minute);
    *c++ = ':';
    c = Digits2(c, p.Second);
    if (p.Millisecond) {
        *c++ = '.';
        *c++ = static_cast<char>('0' + p.Millisecond / 100);
        // The tens and units keep their zeros: 7 ms is written as ".007".
        c = Digits2(c, p.Millisecond % 100);
    }
    out.append(buf, c);
}

TDateTime ISOToDateTime(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    auto bad = [&]() -> TDateTime {
        throw EConvertError("'" + std::string(text) + "' não é uma data ISO 8601 válida");
    };
    // Reads exactly len digits at pos. Signs and blanks are refused, so "2026-+1-05" does not
    // pass, and a field that runs past the end gives false.
    auto num = [&](size_t pos, size_t len, int& out) {
        if (pos + len > text.size())
            return false;
        out = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    // The size test comes first because text[4] and text[7] are read without a check of their own.
    if (!(text.size() >= 10 && num(0, 4, y) && text[4] == '-' && num(5, 2, mo) && text[7] == '-' &&
          num(8, 2, d)))
        return bad();
    if (text.size() == 10) {
        TDateTime r;
        if (!TryEncodeDate(y, mo, d, r))
            return bad();
        return r;
    }
    if (!(text.size() >= 19 && (text[10] == 'T' || text[10] == ' ') && num(11, 2, h) &&
          text[13] == ':' && num(14, 2, mi) && text[16] == ':' && num(17, 2, s)))
        return bad();
    if (text.size() > 19) {
        // A fraction of a second: '.' and one to six digits, kept to the
        // millisecond (rounded down, so it never reaches the next second).
        size_t digits = text.size() - 20;
        if (text[19] != '.' || digits < 1 || digits > 6)
            return bad();
        int frac = 0;
        if (!num(20, digits, frac))
            return bad();
        // Scales the fraction to three digits: ".5" goes 5, 50, 500, and ".123456" goes down to
        // 123.
        for (size_t k = digits; k < 3; ++k) frac *= 10;
        for (size_t k = 3; k < digits; ++k) frac /= 10;
        ms = frac;
    }
    // EncodeDateTime would refuse these too, but its message does not quote the text. The digits
    // cannot give a negative number, so only the upper limits are tested.
    if (!IsValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return bad();
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

namespace {

bool IsDateLetter(char c) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "DD" and "dd" are the same
    // field.
    c = static_cast<char>(c | 0x20);
    return c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 'n' || c == 's' || c == 'z';
}

void AppendNumber(std::string& out, int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
    if (value.IsNoDate())
        return {};
    TDateParts p = DecodeDateTime(value);
    std::string out;
    bool afterHour = false;  // the last field was an hour: "m" then means minute
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        if (c == '"' || c == '\'') {
            size_t end = format.find(c, i + 1);
            // A quote that is never closed takes the rest of the format as literal text; i then
            // lands past the end and stops the loop.
            if (end == std::string_view::npos)
                end = format.size();
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // Separators and literals leave afterHour alone, which is what lets the "mm" of "hh:mm"
        // still count as coming right after the hour.
        if (!IsDateLetter(c)) {
            if (c == '/')
                out += fs.DateSeparator;
            else if (c == ':')
                out += fs.TimeSeparator;
            else
                out += c;
            ++i;
            continue;
        }
        char lower = static_cast<char>(c | 0x20);
        size_t run = 1;
        while (i + run < format.size() && (format[i + run] | 0x20) == lower) ++run;
        i += run;
        const int width = run >= 2 ? 2 : 1;
        switch (lower) {
            case 'd':
                AppendNumber(out, p.Day, width);
                break;
            case 'm':
                AppendNumber(out, afterHour ? p.Minute : p.Month, width);
                break;
            case 'y':
                // One or two letters give 26 for 2026, three or more give the full year.
                if (run <= 2)
                    AppendNumber(out, p.Year % 100, 2);
                else
                    AppendNumber(out, p.Year, 4);
                break;
            case 'h':
                AppendNumber(out, p.Hour, width);
                break;
            case 'n':
                AppendNumber(out, p.Minute, width);
                break;
            case 's':
                AppendNumber(out, p.Second, width);
                break;
            case 'z':
                // 7 ms is "7" for "z" or "zz" and "007" for "zzz".
                AppendNumber(out, p.Millisecond, run >= 3 ? 3 : 1);
                break;
        }
        // In "dd/mm hh:mm" the first "mm" follows a day and is the month; the second follows the
        // hour and is the minute.
        afterHour = lower == 'h';
    }
    return out;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

std::string DateToStr(TDateTime value) {
    return DateToStr(value, FormatSettings());
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    if (value.IsNoDate())
        return {};
    TDateParts p = DecodeDateTime(value);
    std::string s = DateToStr(value, fs);
    // The decoded parts are tested, not the raw fraction, so a time that rounds to midnight shows
    // the date alone.
    if (p.Hour || p.Minute || p.Second || p.Millisecond) {
        s += ' ';
        s += FormatDateTime(fs.LongTimeFormat, value, fs);
    }
    return s;
}

std::string DateTimeToStr(TDateTime value) {
    return DateTimeToStr(value, FormatSettings());
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads `want` numbers split by `sep` from text[pos]; pos moves past them.
// Each number has one to `maxDigits` digits; `digitsOfLast` tells how many
// the last one had.
bool ReadParts(std::string_view text, size_t& pos, char sep, int want, int maxDigits, int* parts,
               int& digitsOfLast) {
    for (int k = 0; k < want; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != sep)
                return false;
            ++pos;
        }
        int digits = 0, value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // The limit refuses a longer number instead of splitting it, and keeps value far from
            // overflow. After a failure pos may already have moved, so callers give up rather than
            // try again from it.
            if (++digits > maxDigits)
                return false;
            value = value * 10 + (text[pos++] - '0');
        }
        if (digits == 0)
            return false;
        parts[k] = value;
        digitsOfLast = digits;
    }
    return true;
}

// Positions of day, month and year in the short date format, as the order in
// which their first letters appear; day-month-year when the format lacks one.
void DateOrder(std::string_view format, int& dayAt, int& monthAt, int& yearAt) {
    // The first appearance of each letter counts: "yyyy-mm-dd" gives year 0, month 1 and day 2.
    dayAt = monthAt = yearAt = -1;
    int next = 0;
    for (char c : format) {
        char l = static_cast<char>(c | 0x20);
        if (l == 'd' && dayAt < 0)
            dayAt = next++;
        if (l == 'm' && monthAt < 0)
            monthAt = next++;
        if (l == 'y' && yearAt < 0)
            yearAt = next++;
    }
    if (next != 3)
        dayAt = 0, monthAt = 1, yearAt = 2;
}

// The date at text[pos]; pos moves past it.
bool ReadDate(std::string_view text, size_t& pos, TDateTime& result, const TFormatSettings& fs) {
    int parts[3] = {0, 0, 0};
    int dayAt, monthAt, yearAt;
    DateOrder(fs.ShortDateFormat, dayAt, monthAt, yearAt);
    // A year has up to four digits; day and month up to two.
    int lastDigits = 0;
    int yearDigits = 0;
    // The parts are read one at a time because their digit limits differ; with want at 1,
    // ReadParts never looks for a separator, so this loop does.
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != fs.DateSeparator)
                return false;
            ++pos;
        }
        if (!ReadParts(text, pos, fs.DateSeparator, 1, k == yearAt ? 4 : 2, &parts[k], lastDigits))
            return false;
        if (k == yearAt)
            yearDigits = lastDigits;
    }
    int year = parts[yearAt];
    // The digits typed decide, not the value: "26" is 2026, while "0026" stays year 26.
    if (yearDigits <= 2)
        year += 2000;
    return TryEncodeDate(year, parts[monthAt], parts[dayAt], result);
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    TDateTime d;
    if (!ReadDate(text, pos, d, fs))
        return false;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    // Leftover text refuses the whole input, so "18/12/2026 10:30" is no date here;
    // TryStrToDateTime takes it.
    if (pos != text.size())
        return false;
    result = d;
    return true;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToDate(text, r, fs))
        throw EConvertError("'" + std::string(text) + "' não é uma data válida");
    return r;
}

TDateTime StrToDate(std::string_view text) {
    return StrToDate(text, FormatSettings());
}

bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    TDateTime d;
    if (!ReadDate(text, pos, d, fs))
        return false;
    // Remembers where the date ended, to tell whether a blank follows. In "18/12/2026T10:30" none
    // does, so the time is not read and the leftover text is refused at the end. With only blanks
    // after the date, the time is midnight.
    size_t mark = pos;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos < text.size() && pos > mark) {
        int hms[3] = {0, 0, 0};
        int digits = 0;
        // Hour and minute are both required; the seconds may be missing and then stay 0.
        if (!ReadParts(text, pos, fs.TimeSeparator, 2, 2, hms, digits))
            return false;
        if (pos < text.size() && text[pos] == fs.TimeSeparator) {
            ++pos;
            if (!ReadParts(text, pos, fs.TimeSeparator, 1, 2, &hms[2], digits))
                return false;
        }
        // Has to come before EncodeDateTime, which would throw on 24:00 where this function
        // promises false.
        if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59)
            return false;
        TDateParts p = DecodeDateTime(d);
        // Encoded anew from the parts, so that a time before day 0 gets the right sign, which
        // adding a fraction to d would not give.
        d = EncodeDateTime(p.Year, p.Month, p.Day, hms[0], hms[1], hms[2]);
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
    }
    if (pos != text.size())
        return false;
    result = d;
    return true;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToDateTime(text, r, fs))
        throw EConvertError("'" + std::string(text) + "' não é uma data e hora válida");
    return r;
}

TDateTime StrToDateTime(std::string_view text) {
    return StrToDateTime(text, FormatSettings());
}

}  // namespace orcev
