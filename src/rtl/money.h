#pragma once

#include <cstdint>

namespace orcev {

// A money value in whole cents (centavos): the value rounded half away from
// zero at its second decimal, on its 15-digit decimal form, as the display
// format "#,##0.00" rounds it. Sums of these are the sums of the values as
// shown. Not finite: 0.
int64_t RoundToCents(double value);

}  // namespace orcev
