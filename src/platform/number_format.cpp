// SPDX-License-Identifier: MIT
#include "platform/number_format.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace quorvel {
namespace {

constexpr int kSignificantDigits = 18;

// Adds one to the decimal number held in digits (most significant first); may grow by a digit.
void IncrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string LocaleDecimalPoint() {
  const lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->decimal_point == nullptr ||
      conventions->decimal_point[0] == '\0') {
    return ".";
  }
  return conventions->decimal_point;
}

std::string FormatFixed(long double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  bool negative = std::signbit(value);

  // The magnitude as d.ddd...e+XX in 18 significant digits (the C library's notation).
  char text[64];
  std::snprintf(text, sizeof text, "%.*Le", kSignificantDigits - 1, std::fabs(value));
  std::string_view view(text);
  size_t exponentAt = view.find('e');
  std::string digits;
  for (char c : view.substr(0, exponentAt)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = std::atoi(text + exponentAt + 1);

  // magnitude * 10^decimals = digits * 10^shift; keep the integer part, round on the next digit.
  int shift = exponent - (kSignificantDigits - 1) + decimals;
  std::string scaled;
  if (shift >= 0) {
    scaled = digits + std::string(shift, '0');
  } else {
    int keep = kSignificantDigits + shift;
    if (keep > 0) scaled = digits.substr(0, keep);
    if (keep >= 0 && digits[keep] >= '5') IncrementDigits(scaled);
  }
  size_t firstNonZero = scaled.find_first_not_of('0');
  scaled = firstNonZero == std::string::npos ? "" : scaled.substr(firstNonZero);
  bool isZero = scaled.empty();
  if (static_cast<int>(scaled.size()) < decimals + 1)
    scaled.insert(0, decimals + 1 - scaled.size(), '0');

  std::string result = negative && !isZero ? "-" : "";
  result += scaled.substr(0, scaled.size() - decimals);
  if (decimals > 0) result += LocaleDecimalPoint() + scaled.substr(scaled.size() - decimals);
  return result;
}

}  // namespace quorvel
