// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel {

// Fixed-point text of value with exactly `decimals` decimals: halves rounded away from zero,
// the locale's decimal point, no thousands separators, a leading "-" for negative values.
// The value is first taken to 18 significant decimal digits, so that a binary value that stands
// for a decimal half (1.005 computed as 1.00499999999999999...) rounds like the half it means.
std::string FormatFixed(long double value, int decimals);

// The decimal point of the current LC_NUMERIC locale ("." in the C locale).
std::string LocaleDecimalPoint();

}  // namespace quorvel
