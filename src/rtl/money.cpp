/*
 * Turns a floating-point amount into whole cents by way of its 15-digit decimal form rather than
 * binary arithmetic.
 */
#include "rtl/money.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "rtl/digits15.h"

namespace orcev {

int64_t RoundToCents(double value) {
    if (!std::isfinite(value) || value == 0)
        return 0;
    const bool negative = value < 0;
    char digits[15];
    int exp = 0;
    Digits15(value, digits, exp);
    const size_t n = sizeof digits;
    // The value is digits × 10^(exp - 14); in cents, × 10^(exp - 12).
    const int shift = exp - 12;
    int64_t cents = 0;
    if (shift >= 0) {
        std::from_chars(digits, digits + n, cents);
        for (int i = 0; i < shift && i < 4; ++i) cents *= 10;
    } else if (static_cast<size_t>(-shift) <= n) {
        // keep counts the digits down to the cents: 1234.565 has exp 3, shift -9 and keep 6, so
        // 123456 becomes 123457 because the next digit is 5.
        const size_t keep = n - static_cast<size_t>(-shift);
        if (keep > 0)
            std::from_chars(digits, digits + keep, cents);
        if (digits[keep] >= '5')
            ++cents;
    }
    return negative ? -cents : cents;
}

}  // namespace orcev
