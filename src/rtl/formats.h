#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orcev {

// The user's format settings. The defaults are Brazilian Portuguese.
struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
};

// The process-wide settings, read by every conversion that takes none. Set
// them at start-up, before other threads run; the conversions only read them.
TFormatSettings& FormatSettings();

// Display formats, as fields and labels use them ("#,##0.00", "0.00", "#,##0"):
//   0      a digit, a zero when there is none
//   #      a digit, nothing when there is none (leading or trailing)
//   .      the decimal separator's place; its count of 0 and # after it is the
//          number of decimals, the value rounded half away from zero there
//   ,      anywhere before the point: group the whole part by thousands
//   E+ E-  exponent form (e+ e- too); the 0s after it are its minimum digits,
//          "E+" always shows the exponent's sign, "E-" only a minus
//   "x" 'x' literal text; every other character is literal too
//   ;      up to three sections: positive;negative;zero. An empty or absent
//          negative section means the first with a leading "-"; an empty or
//          absent zero section means the first.
// A value that rounds to zero shows as zero without a sign (-0.001 with
// "0.00" is "0,00"). The empty format is FloatToStr.
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs);
std::string FormatFloat(std::string_view format, double value);
// FormatFloat without its fast path for plain formats ("0.00", "#,##0.00"):
// the general path, for the tests and the fuzz target that compare the two.
std::string FormatFloatGeneral(std::string_view format, double value, const TFormatSettings& fs);

// The locale's text-to-number conversion: optional blanks around, sign,
// digits, at most one decimal separator, optional exponent. No thousands
// separators. Anything else throws EConvertError naming the text.
double StrToFloat(std::string_view text, const TFormatSettings& fs);
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view text, double& result);

// The shortest text of the number with at most 15 significant digits and the
// locale's decimal separator: the edit text ("1234,5", "0,0001"). From 1E15
// up and below 1E-4 it takes the exponent form "1E15", "1,5E-5". The text of
// every finite value reads back with StrToFloat.
std::string FloatToStr(double value, const TFormatSettings& fs);
std::string FloatToStr(double value);

// Numbers in the C form ("1.5", "1e+20") for databases, files and the wire,
// the same whatever the process's locale says. FloatToCText writes the 17
// significant digits of printf's "%.17g", which read back to the same double;
// TryCTextToFloat reads the whole text (blanks around it and a leading '+'
// allowed), a '.' as the decimal point, "inf" and "nan" too.
std::string FloatToCText(double value);
bool TryCTextToFloat(std::string_view text, double& result);

// Whole numbers: decimal digits with an optional sign; EConvertError otherwise.
int64_t StrToInt64(std::string_view text);
bool TryStrToInt64(std::string_view text, int64_t& result);
std::string IntToStr(int64_t value);

}  // namespace orcev
