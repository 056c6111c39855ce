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

// The process-wide settings, read by every conversion that takes none.
TFormatSettings& FormatSettings();

// Display formats: "#,##0.00", "0.00", "#,##0", "0", sections ";" for
// negative and zero values, literal text in quotes.
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs);
std::string FormatFloat(std::string_view format, double value);

// The locale's text-to-number conversion: optional blanks around, sign,
// digits, at most one decimal separator, optional exponent. No thousands
// separators. Anything else throws EConvertError naming the text.
double StrToFloat(std::string_view text, const TFormatSettings& fs);
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view text, double& result);

// The shortest text that reads back as the same number (15 significant
// digits at most), with the locale's decimal separator: the edit text.
std::string FloatToStr(double value, const TFormatSettings& fs);
std::string FloatToStr(double value);

// Whole numbers: decimal digits with an optional sign; EConvertError otherwise.
int64_t StrToInt64(std::string_view text);
bool TryStrToInt64(std::string_view text, int64_t& result);
std::string IntToStr(int64_t value);

}  // namespace orcev
