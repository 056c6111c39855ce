// Number formats: FormatFloat over any format and value (its fast path
// against the general one), FloatToStr read back by StrToFloat, and the
// whole-number conversion against a reference.

#include <cmath>

#include "fuzz_check.h"
#include "rtl/exceptions.h"
#include "rtl/formats.h"

namespace {

// [blanks] [one sign] digits [blanks], in range.
bool ReferenceInt64(std::string_view s, int64_t& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    __int128 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > (static_cast<__int128>(INT64_MAX) + 1))
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT64_MAX || v < INT64_MIN)
        return false;
    out = static_cast<int64_t>(v);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    fuzz::TInput in{data, size};
    const double value = in.Double();
    const std::string text(in.Text());
    TFormatSettings fs;

    // Any format, any value: a text, never a fault, and the fast path for
    // plain formats writes what the general path writes.
    const std::string format = text.substr(0, 64);
    FUZZ_CHECK(FormatFloat(format, value, fs) == FormatFloatGeneral(format, value, fs));
    for (const char* plain : {"0.00", "#,##0.00", "0", "#,##0", "#.000", "000,000.0"})
        FUZZ_CHECK(FormatFloat(plain, value, fs) == FormatFloatGeneral(plain, value, fs));

    // The edit text of every finite value reads back, within its 15 digits.
    if (std::isfinite(value)) {
        double back = 0;
        const std::string shown = FloatToStr(value, fs);
        FUZZ_CHECK(TryStrToFloat(shown, back, fs));
        FUZZ_CHECK(std::isfinite(back));
        FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * 1e-14 ||
                   std::fabs(value) < 1e-300);
        FUZZ_CHECK(FloatToStr(back, fs) == shown);
    }

    // What the conversion takes is finite and has a text that reads back.
    double d = -1;
    if (TryStrToFloat(text, d, fs)) {
        FUZZ_CHECK(std::isfinite(d));
        double again = 0;
        FUZZ_CHECK(TryStrToFloat(FloatToStr(d, fs), again, fs));
    }

    int64_t ours = 7, ref = 7;
    const bool taken = TryStrToInt64(text, ours);
    FUZZ_CHECK(taken == ReferenceInt64(text, ref));
    if (taken)
        FUZZ_CHECK(ours == ref && StrToInt64(IntToStr(ours)) == ours);
    else
        FUZZ_CHECK(ours == 7);
    return 0;
}
