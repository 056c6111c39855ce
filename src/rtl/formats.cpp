#include "rtl/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "rtl/digits15.h"
#include "rtl/exceptions.h"

namespace orcev {

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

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
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        c += s[i++];
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') c += s[i++], ++digits;
    if (i < s.size() && s[i] == fs.DecimalSeparator) {
        c += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') c += s[i++], ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            c += s[i++];
        size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') c += s[i++], ++exp;
        if (exp == 0)
            return false;
    }
    if (i != s.size())
        return false;
    const char* b = c.data() + (c[0] == '+' ? 1 : 0);
    double v = 0;
    auto [p, ec] = std::from_chars(b, c.data() + c.size(), v);
    if (ec != std::errc() || p != c.data() + c.size() || !std::isfinite(v))
        return false;
    result = v;
    return true;
}

bool TryStrToFloat(std::string_view text, double& result) {
    return TryStrToFloat(text, result, FormatSettings());
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(text, v, fs))
        throw EConvertError("'" + std::string(text) + "' não é um número válido");
    return v;
}

double StrToFloat(std::string_view text) {
    return StrToFloat(text, FormatSettings());
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0.0)
        return "0";  // negative zero too
    // Fifteen digits round the largest doubles up past the largest double,
    // to a text no conversion reads back; those print as the largest
    // fifteen-digit number that is still a double.
    constexpr double kLargest15 = 1.79769313486231e308;
    if (std::fabs(value) > kLargest15)
        value = std::copysign(kLargest15, value);
    // The general form switches to the exponent below 1E-4 and from 1E15 on,
    // as the class library's general format does; its exponent reads "E15",
    // "E-5". to_chars writes it as printf's "%.15g" does in the C locale.
    char buf[64];
    *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, 15).ptr = '\0';
    std::string s;
    for (const char* p = buf; *p; ++p) {
        if (*p == '.') {
            s += fs.DecimalSeparator;
        } else if (*p == 'e') {
            s += 'E';
            ++p;
            if (*p == '-')
                s += '-';
            ++p;
            while (*p == '0' && p[1]) ++p;  // drop the exponent's leading zeros
            s += p;
            break;
        } else {
            s += *p;
        }
    }
    return s;
}

std::string FloatToStr(double value) {
    return FloatToStr(value, FormatSettings());
}

std::string FloatToCText(double value) {
    char buf[64];
    return std::string(
        buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17).ptr);
}

namespace {

// The whole text as one number of from_chars, blanks around it allowed.
// from_chars takes a '-' and no '+': a '+' is taken here, and only before
// what is no sign, so that "+-5" is no number.
template <class T>
bool FromCharsWhole(std::string_view text, T& result) {
    std::string_view s = TrimBlanks(text);
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s[0] == '+' || s[0] == '-'))
            return false;
    }
    if (s.empty())
        return false;
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return false;
    result = v;
    return true;
}

}  // namespace

bool TryCTextToFloat(std::string_view text, double& result) {
    return FromCharsWhole(text, result);
}

bool TryStrToInt64(std::string_view text, int64_t& result) {
    return FromCharsWhole(text, result);
}

int64_t StrToInt64(std::string_view text) {
    int64_t v;
    if (!TryStrToInt64(text, v))
        throw EConvertError("'" + std::string(text) + "' não é um número inteiro válido");
    return v;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string FormatFloat(std::string_view format, double value) {
    return FormatFloat(format, value, FormatSettings());
}

namespace {

// A finite value as its first 15 significant decimal digits: value =
// d[0].d[1]d[2]... x 10^exp. All rounding works on these digits, so a value
// rounds as its decimal text reads (0.005 is 0,01, 1.005 is 1,01), not as
// its binary neighbour.
struct Decimal {
    std::string digits;  // 15 digits; all '0' for zero
    int exp = 0;
};

Decimal ToDecimal(double value) {
    Decimal d;
    char digits[15];
    Digits15(value, digits, d.exp);
    d.digits.assign(digits, 15);
    return d;
}

// Adds one unit at the last digit of `digits`; true when it carried out of
// the first digit (the caller adds a leading "1").
bool IncrementDigits(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

// The value's digits from its highest whole position (at least the units)
// down to 10^-decimals, rounded half away from zero at 10^-(decimals+1).
// Returns the whole-part digits (without leading zeros; "" for none) and the
// decimals.
void FixedDigits(const Decimal& d, int decimals, std::string& whole, std::string& frac) {
    const int len = static_cast<int>(d.digits.size());
    std::string all;
    const int top = std::max(d.exp, 0);
    for (int p = top; p >= -decimals; --p) {
        int i = d.exp - p;
        all += (i >= 0 && i < len) ? d.digits[i] : '0';
    }
    int r = d.exp + decimals + 1;  // index of the first digit dropped
    if (r >= 0 && r < len && d.digits[r] >= '5' && IncrementDigits(all))
        all.insert(all.begin(), '1');
    size_t wholeLen = all.size() - static_cast<size_t>(decimals);
    whole = all.substr(0, wholeLen);
    frac = all.substr(wholeLen);
    size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? std::string() : whole.substr(nz);
}

// `count` significant digits rounded half away from zero; `exp` is raised by
// one when 9.99... carries into a new digit.
std::string SignificantDigits(const Decimal& d, int count, int& exp) {
    exp = d.exp;
    std::string s = d.digits.substr(0, std::min<size_t>(count, d.digits.size()));
    s.resize(count, '0');
    if (count < static_cast<int>(d.digits.size()) && d.digits[count] >= '5' && IncrementDigits(s)) {
        s.insert(s.begin(), '1');
        s.pop_back();
        ++exp;
    }
    return s;
}

// One section of a display format, parsed.
struct Section {
    enum Kind { Digit, Point, Literal, Exponent };
    struct Token {
        Kind kind;
        char placeholder = 0;  // '0' or '#'
        std::string text;      // Literal
    };
    std::vector<Token> tokens;
    int wholePlaceholders = 0;  // digit placeholders before the point
    int minWhole = 0;           // from the first '0' before the point on
    int fracPlaceholders = 0;
    int minFrac = 0;  // up to the last '0' after the point
    bool grouping = false;
    bool hasExponent = false;
    bool exponentSignAlways = false;  // "E+" rather than "E-"
    char exponentChar = 'E';
    int exponentDigits = 0;
    bool hasDigits = false;
};

// Splits the format at the ';' that are outside quotes.
std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> out;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && out.size() < 2) {
            out.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(format.substr(start));
    return out;
}

Section ParseSection(std::string_view f) {
    Section s;
    bool afterPoint = false;
    bool seenZeroWhole = false;
    auto literal = [&](std::string_view text) {
        if (!s.tokens.empty() && s.tokens.back().kind == Section::Literal)
            s.tokens.back().text += text;
        else
            s.tokens.push_back({Section::Literal, 0, std::string(text)});
    };
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '"' || c == '\'') {
            size_t end = f.find(c, i + 1);
            if (end == std::string_view::npos)
                end = f.size();
            literal(f.substr(i + 1, end - i - 1));
            i = end;
        } else if ((c == '0' || c == '#') && !s.hasExponent) {
            s.hasDigits = true;
            s.tokens.push_back({Section::Digit, c, {}});
            if (afterPoint) {
                ++s.fracPlaceholders;
                if (c == '0')
                    s.minFrac = s.fracPlaceholders;
            } else {
                ++s.wholePlaceholders;
                if (c == '0')
                    seenZeroWhole = true;
                if (seenZeroWhole)
                    ++s.minWhole;
            }
        } else if (c == '.' && !afterPoint && !s.hasExponent) {
            afterPoint = true;
            s.tokens.push_back({Section::Point, 0, {}});
        } else if (c == ',' && !afterPoint && !s.hasExponent) {
            s.grouping = true;
        } else if ((c == 'E' || c == 'e') && !s.hasExponent && i + 1 < f.size() &&
                   (f[i + 1] == '+' || f[i + 1] == '-')) {
            s.hasExponent = true;
            s.exponentChar = c;
            s.exponentSignAlways = f[i + 1] == '+';
            i += 2;
            while (i < f.size() && (f[i] == '0' || f[i] == '#')) {
                if (f[i] == '0')
                    ++s.exponentDigits;
                ++i;
            }
            --i;
            s.tokens.push_back({Section::Exponent, 0, {}});
        } else {
            literal(f.substr(i, 1));
        }
    }
    return s;
}

// Lays the digits into the section's placeholders. `whole` holds the
// whole-part digits already padded to minWhole; `frac` the decimals to show.
std::string Render(const Section& s, const std::string& whole, const std::string& frac,
                   const std::string& exponent, const TFormatSettings& fs) {
    std::string out;
    const int n = static_cast<int>(whole.size());
    int wholeSeen = 0;  // whole placeholders passed so far
    size_t fracPos = 0;
    bool afterPoint = false;
    auto emitWholeDigit = [&](int index) {  // index into `whole`
        out += whole[index];
        int fromRight = n - 1 - index;
        if (s.grouping && fromRight > 0 && fromRight % 3 == 0)
            out += fs.ThousandSeparator;
    };
    for (const Section::Token& t : s.tokens) {
        switch (t.kind) {
            case Section::Literal:
                out += t.text;
                break;
            case Section::Point:
                afterPoint = true;
                if (s.wholePlaceholders == 0)  // ".00": the whole part still shows
                    for (int i = 0; i < n; ++i) emitWholeDigit(i);
                if (!frac.empty())
                    out += fs.DecimalSeparator;
                break;
            case Section::Exponent:
                out += exponent;
                break;
            case Section::Digit:
                if (afterPoint) {
                    if (fracPos < frac.size())
                        out += frac[fracPos++];
                    break;
                }
                // Placeholder k from the right shows digit n-1-k; the first
                // placeholder also shows every digit beyond the placeholders.
                int k = s.wholePlaceholders - 1 - wholeSeen;
                if (wholeSeen == 0)
                    for (int i = 0; i < n - s.wholePlaceholders; ++i) emitWholeDigit(i);
                if (k < n)
                    emitWholeDigit(n - 1 - k);
                ++wholeSeen;
                break;
        }
    }
    return out;
}

// Formats the magnitude of `value` with one section; `isZero` tells whether
// it shows as zero.
std::string FormatSection(const Section& s, double value, const TFormatSettings& fs, bool& isZero) {
    if (!s.hasDigits) {
        isZero = value == 0.0;
        return Render(s, "", "", "", fs);
    }
    Decimal d = ToDecimal(value);
    std::string whole, frac, exponent;
    if (s.hasExponent) {
        int intDigits = std::max(s.minWhole, 1);
        int e;
        std::string sig = SignificantDigits(d, intDigits + s.fracPlaceholders, e);
        isZero = sig.find_first_not_of('0') == std::string::npos;
        whole = sig.substr(0, intDigits);
        frac = sig.substr(intDigits);
        int shown = isZero ? 0 : e - (intDigits - 1);
        std::string digits = std::to_string(std::abs(shown));
        if (static_cast<int>(digits.size()) < s.exponentDigits)
            digits.insert(0, s.exponentDigits - digits.size(), '0');
        exponent += s.exponentChar;
        if (shown < 0)
            exponent += '-';
        else if (s.exponentSignAlways)
            exponent += '+';
        exponent += digits;
    } else {
        FixedDigits(d, s.fracPlaceholders, whole, frac);
        isZero = whole.empty() && frac.find_first_not_of('0') == std::string::npos;
        if (static_cast<int>(whole.size()) < s.minWhole)
            whole.insert(0, s.minWhole - whole.size(), '0');
    }
    // Optional decimals drop their trailing zeros.
    while (static_cast<int>(frac.size()) > s.minFrac && frac.back() == '0') frac.pop_back();
    return Render(s, whole, frac, exponent, fs);
}

}  // namespace

namespace {

// A display format split into its sections and each section parsed; an
// empty or absent section is left empty (`present` false).
struct ParsedFormat {
    std::string format;
    std::vector<Section> sections;
    std::vector<bool> present;
    bool plain = false;  // one section of digits and a point only: PlainFixed
};

// A section PlainFixed writes as the general path does: '0' and '#' before
// the point, only '0' after it, no literal, no exponent.
bool IsPlain(const Section& s) {
    if (!s.hasDigits || s.hasExponent || s.minFrac != s.fracPlaceholders || s.fracPlaceholders > 30)
        return false;
    for (const Section::Token& t : s.tokens)
        if (t.kind != Section::Digit && t.kind != Section::Point)
            return false;
    return true;
}

// Fast path for goal export-plan (the CSV of a budget's labour rows formats
// every number with "0.00" or "#,##0.00"): a plain format's text straight
// from the value's 15 digits in a buffer, without the general path's
// tokens and strings. The same digits, rounding and layout as
// FormatSection and Render; FormatFloatGeneral is the path its tests and
// the fuzz target compare it with.
std::string PlainFixed(const Section& s, double value, const TFormatSettings& fs) {
    const bool negative = value < 0;
    int exp = 0;
    char digits[15];
    Digits15(value, digits, exp);
    const int decimals = s.fracPlaceholders;
    // The digits from 10^max(exp,0) down to 10^-decimals, one spare in front
    // for a carry.
    char all[360];
    const int top = std::max(exp, 0);
    int len = 1;
    all[0] = '0';
    for (int p = top; p >= -decimals; --p) {
        const int i = exp - p;
        all[len++] = (i >= 0 && i < 15) ? digits[i] : '0';
    }
    const int r = exp + decimals + 1;
    if (r >= 0 && r < 15 && digits[r] >= '5')
        for (int i = len - 1; i >= 0; --i) {
            if (all[i] != '9') {
                ++all[i];
                break;
            }
            all[i] = '0';
        }
    const int fracStart = len - decimals;
    int w = 0;
    while (w < fracStart && all[w] == '0') ++w;
    bool isZero = w == fracStart;
    for (int i = fracStart; isZero && i < len; ++i) isZero = all[i] == '0';
    std::string out;
    out.reserve(static_cast<size_t>(len + len / 3 + 4));
    if (negative && !isZero)
        out += '-';
    const int shown = std::max(fracStart - w, s.minWhole);
    for (int k = shown; k > 0; --k) {
        const int i = fracStart - k;
        out += i >= w ? all[i] : '0';
        if (s.grouping && k > 1 && (k - 1) % 3 == 0)
            out += fs.ThousandSeparator;
    }
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        out.append(all + fracStart, all + len);
    }
    return out;
}

// The formats of the last calls on this thread, parsed: a grid formats the
// same few formats row after row.
const ParsedFormat& Parsed(std::string_view format) {
    constexpr size_t kKept = 8;
    thread_local std::vector<ParsedFormat> kept;
    thread_local size_t next = 0;
    for (const ParsedFormat& p : kept)
        if (p.format == format)
            return p;
    kept.reserve(kKept);  // what was handed out stays where it is
    ParsedFormat parsed;
    parsed.format.assign(format);
    for (std::string_view part : SplitSections(format)) {
        parsed.present.push_back(!part.empty());
        parsed.sections.push_back(ParseSection(part));
    }
    parsed.plain = parsed.sections.size() == 1 && IsPlain(parsed.sections[0]);
    if (kept.size() < kKept) {
        kept.push_back(std::move(parsed));
        return kept.back();
    }
    ParsedFormat& slot = kept[next];
    next = (next + 1) % kKept;
    slot = std::move(parsed);
    return slot;
}

std::string FormatParsed(const ParsedFormat& parts, double value, const TFormatSettings& fs);

}  // namespace

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
    if (format.empty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    const ParsedFormat& parts = Parsed(format);
    if (parts.plain)
        return PlainFixed(parts.sections[0], value, fs);
    return FormatParsed(parts, value, fs);
}

std::string FormatFloatGeneral(std::string_view format, double value, const TFormatSettings& fs) {
    if (format.empty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    return FormatParsed(Parsed(format), value, fs);
}

namespace {

std::string FormatParsed(const ParsedFormat& parts, double value, const TFormatSettings& fs) {
    auto section = [&](size_t i) -> const Section& {
        return parts.sections[i < parts.present.size() && parts.present[i] ? i : 0];
    };
    const bool negative = value < 0;
    const bool ownNegative = negative && parts.present.size() >= 2 && parts.present[1];
    bool isZero = false;
    std::string text = FormatSection(section(ownNegative ? 1 : 0), std::fabs(value), fs, isZero);
    if (isZero) {
        // A value that shows as zero shows as the zero section, or as the
        // first section without a sign: -0.001 with "0.00" is "0,00".
        if (parts.present.size() >= 3 && parts.present[2])
            return FormatSection(section(2), 0.0, fs, isZero);
        if (ownNegative)
            return FormatSection(section(0), 0.0, fs, isZero);
        return text;
    }
    return negative && !ownNegative ? "-" + text : text;
}

}  // namespace

}  // namespace orcev
