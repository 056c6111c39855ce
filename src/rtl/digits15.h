#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orcev {

// The first 15 significant decimal digits of a finite value's magnitude,
// rounded as printf's "%.14e" rounds them: |value| = d[0].d[1]...d[14] x
// 10^exp. Zero is fifteen '0' with exp 0. The shortest text that reads back
// is taken when it has at most 15 digits: the double lies within half a unit
// of its 17th digit of it, far inside half a unit of the 15th, so padding it
// with zeros gives the same digits as the exact rounding, which the longer
// forms still take.
inline void Digits15(double value, char (&digits)[15], int& exp) {
    exp = 0;
    std::fill(digits, digits + 15, '0');
    if (value == 0.0)
        return;
    const double m = std::fabs(value);
    char buf[40];
    const char* end = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific).ptr;
    int n = 0;
    for (const char* p = buf; p != end && *p != 'e'; ++p)
        if (*p != '.')
            ++n;
    if (n > 15)
        end = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific, 14).ptr;
    const char* p = buf;
    n = 0;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.' && n < 15)
            digits[n++] = *p;
    if (p != end && p[1] == '+')
        ++p;
    std::from_chars(p + 1, end, exp);
}

}  // namespace orcev
