#include "rtl/formats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "rtl/exceptions.h"

namespace orcev {

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& fs) {
    std::string_view s = TrimBlanks(text);
    // Rebuild the number in the C locale's form, checking its shape on the way:
    // [sign] digits [sep digits] [e [sign] digits], at least one digit before
    // the exponent.
    std::string c;
    c.reserve(s.size());
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') c += s[i++], ++digits;
    if (i < s.size() && s[i] == fs.DecimalSeparator) {
        c += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') c += s[i++], ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) c += s[i++];
        size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') c += s[i++], ++exp;
        if (exp == 0) return false;
    }
    if (i != s.size()) return false;
    const char* b = c.data() + (c[0] == '+' ? 1 : 0);
    double v = 0;
    auto [p, ec] = std::from_chars(b, c.data() + c.size(), v);
    if (ec != std::errc() || p != c.data() + c.size() || !std::isfinite(v)) return false;
    result = v;
    return true;
}

bool TryStrToFloat(std::string_view text, double& result) {
    return TryStrToFloat(text, result, FormatSettings());
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(text, v, fs))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s(buf);
    for (char& ch : s)
        if (ch == '.') ch = fs.DecimalSeparator;
    return s;
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

bool TryStrToInt64(std::string_view text, int64_t& result) {
    std::string_view s = TrimBlanks(text);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), result);
    return ec == std::errc() && p == s.data() + s.size();
}

int64_t StrToInt64(std::string_view text) {
    int64_t v;
    if (!TryStrToInt64(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string FormatFloat(std::string_view format, double value) {
    return FormatFloat(format, value, FormatSettings());
}

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
    // Minimal form: digits after the decimal point from the count of '0'/'#'
    // after '.', thousands grouping when ',' appears before it.
    size_t dot = format.find('.');
    int decimals = 0;
    if (dot != std::string_view::npos)
        for (size_t i = dot + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i)
            ++decimals;
    bool group = format.substr(0, dot).find(',') != std::string_view::npos;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
    std::string num(buf);
    std::string intpart = num.substr(0, num.find('.'));
    std::string frac = decimals ? num.substr(num.find('.') + 1) : "";
    std::string out;
    for (size_t i = 0; i < intpart.size(); ++i) {
        if (group && i > 0 && (intpart.size() - i) % 3 == 0) out += fs.ThousandSeparator;
        out += intpart[i];
    }
    if (decimals) out += fs.DecimalSeparator + frac;
    bool zero = std::stod(num) == 0.0;
    return (value < 0 && !zero ? "-" : "") + out;
}

}  // namespace orcev
