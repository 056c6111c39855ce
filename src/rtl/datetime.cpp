#include "rtl/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "rtl/exceptions.h"
#include "rtl/formats.h"

namespace orcev {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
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
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= max;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (!IsValidDate(year, month, day)) return false;
    result = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Invalid argument to date encode");
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    TDateTime d = EncodeDate(year, month, day);
    double t = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    // Before day 0 the fraction counts away from zero, as the class library does.
    return TDateTime(d.Val >= 0 ? d.Val + t : d.Val - t);
}

TDateParts DecodeDateTime(TDateTime value) {
    TDateParts p;
    double whole = std::trunc(value.Val);
    double frac = std::fabs(value.Val - whole);
    int64_t ms = std::llround(frac * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += value.Val >= 0 ? 1 : -1;
    }
    CivilFromDays(static_cast<int64_t>(whole) - kUnixEpochDay, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

int DayOfWeek(TDateTime value) {
    int64_t day = static_cast<int64_t>(std::trunc(value.Val));
    // Day 0 (1899-12-30) was a Saturday.
    int r = static_cast<int>(((day % 7) + 7 + 6) % 7);
    return r + 1;
}

TDateTime DateOf(TDateTime value) { return TDateTime(std::trunc(value.Val)); }

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto days = floor<std::chrono::days>(now);
    year_month_day ymd{days};
    hh_mm_ss hms{floor<milliseconds>(now - days)};
    return EncodeDateTime(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                          int(hms.hours().count()), int(hms.minutes().count()),
                          int(hms.seconds().count()), int(hms.subseconds().count()));
}

TDateTime Date() { return DateOf(Now()); }

std::string DateTimeToISO(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day,
                  p.Hour, p.Minute, p.Second);
    return buf;
}

TDateTime ISOToDateTime(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    auto bad = [&]() -> TDateTime {
        throw EConvertError("'" + std::string(text) + "' is not a valid ISO 8601 date");
    };
    auto num = [&](size_t pos, size_t len, int& out) {
        if (pos + len > text.size()) return false;
        out = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    if (!(num(0, 4, y) && text.size() >= 10 && text[4] == '-' && num(5, 2, mo) && text[7] == '-' &&
          num(8, 2, d)))
        return bad();
    if (text.size() == 10) {
        TDateTime r;
        if (!TryEncodeDate(y, mo, d, r)) return bad();
        return r;
    }
    if (!(text.size() == 19 && (text[10] == 'T' || text[10] == ' ') && num(11, 2, h) &&
          text[13] == ':' && num(14, 2, mi) && text[16] == ':' && num(17, 2, s)))
        return bad();
    if (!IsValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59) return bad();
    return EncodeDateTime(y, mo, d, h, mi, s);
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
    TDateParts p = DecodeDateTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", p.Day, fs.DateSeparator, p.Month,
                  fs.DateSeparator, p.Year);
    return buf;
}

std::string DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    TDateParts p = DecodeDateTime(value);
    std::string s = DateToStr(value, fs);
    if (p.Hour || p.Minute || p.Second) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " %02d%c%02d%c%02d", p.Hour, fs.TimeSeparator, p.Minute,
                      fs.TimeSeparator, p.Second);
        s += buf;
    }
    return s;
}

std::string DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
    int parts[3] = {0, 0, 0};
    int count = 0, digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (count >= 3 || ++digits > 4) return false;
            parts[count] = parts[count] * 10 + (c - '0');
        } else if (c == fs.DateSeparator && digits > 0 && count < 2) {
            ++count;
            digits = 0;
        } else {
            return false;
        }
    }
    if (count != 2 || digits == 0) return false;
    int year = parts[2];
    if (digits <= 2) year += 2000;
    return TryEncodeDate(year, parts[1], parts[0], result);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToDate(text, r, fs))
        throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return r;
}

TDateTime StrToDate(std::string_view text) { return StrToDate(text, FormatSettings()); }

}  // namespace orcev
