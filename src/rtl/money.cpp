#include "rtl/money.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace orcev {

int64_t RoundToCents(double value) {
    if (!std::isfinite(value) || value == 0)
        return 0;
    // 15 significant digits: "d.dddddddddddddde±x".
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    const bool negative = s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    const size_t e = s.find('e');
    char digits[16];
    size_t n = 0;
    digits[n++] = s[0];
    for (char c : s.substr(2, e - 2)) digits[n++] = c;
    int exp = 0;
    std::string_view es = s.substr(e + 1);
    if (!es.empty() && es.front() == '+')
        es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    // The value is digits × 10^(exp - 14); in cents, × 10^(exp - 12).
    const int shift = exp - 12;
    int64_t cents = 0;
    if (shift >= 0) {
        std::from_chars(digits, digits + n, cents);
        for (int i = 0; i < shift && i < 4; ++i) cents *= 10;
    } else if (static_cast<size_t>(-shift) <= n) {
        const size_t keep = n - static_cast<size_t>(-shift);
        if (keep > 0)
            std::from_chars(digits, digits + keep, cents);
        if (digits[keep] >= '5')
            ++cents;
    }
    return negative ? -cents : cents;
}

}  // namespace orcev
