// SPDX-License-Identifier: MIT
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace quorvel {
namespace {

// Checks how numbers are written with a fixed count of decimals: rounding, sign, size and decimal
// separator. The tables share one parameterised test that relies on the C locale, in which a
// program starts. The last fixture switches the numeric locale to one with a decimal comma and
// puts it back afterwards, so the order of the tests does not matter.
struct FixedCase {
  long double value;
  int decimals;
  const char* text;
};

class FormatFixedInCLocale : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedInCLocale, FixedDecimalsHalvesAwayFromZero) {
  const FixedCase& c = GetParam();
  EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text)
      << static_cast<double>(c.value) << " with " << c.decimals << " decimals";
}

// Values such as 0.25, 2.5 and 0.125 are exact in binary, so they are true ties. Rounding ties to
// even, as printf commonly does, would give 0.2, 2 and 0.12 instead of 0.3, 3 and 0.13.
INSTANTIATE_TEST_SUITE_P(
    Halves, FormatFixedInCLocale,
    testing::Values(FixedCase{0.25L, 1, "0.3"}, FixedCase{0.75L, 1, "0.8"},
                    FixedCase{12800.0L / 1024, 1, "12.5"}, FixedCase{256.0L / 1024, 1, "0.3"},
                    FixedCase{1280.0L / 1024, 1, "1.3"}, FixedCase{2304.0L / 1024, 1, "2.3"},
                    FixedCase{0.125L, 2, "0.13"}, FixedCase{0.0625L, 3, "0.063"},
                    FixedCase{0.5L, 0, "1"}, FixedCase{1.5L, 0, "2"}, FixedCase{2.5L, 0, "3"},
                    FixedCase{12.5L, 0, "13"}, FixedCase{99.5L, 0, "100"},
                    // Decimal halves that binary can only approximate, computed in extended
                    // precision, round like the half they stand for.
                    FixedCase{0.35L, 1, "0.4"}, FixedCase{1.005L, 2, "1.01"},
                    FixedCase{-0.35L, 1, "-0.4"}));

// The size is rounded and the sign kept: -2.5 becomes -3, where adding a half and rounding down
// would give -2.
INSTANTIATE_TEST_SUITE_P(Negative, FormatFixedInCLocale,
                         testing::Values(FixedCase{-0.25L, 1, "-0.3"}, FixedCase{-12.5L, 0, "-13"},
                                         FixedCase{-2.5L, 0, "-3"}, FixedCase{-6.0206L, 1, "-6.0"},
                                         FixedCase{-1234.5L, 1, "-1234.5"},
                                         FixedCase{-0.6L, 0, "-1"}, FixedCase{-30.0L, 1, "-30.0"}));

// Rounding happens once, from the full value: 100.45 gives 100, while going through 100.5 would
// give 101. A carry may add a digit (9.999 becomes 10.00), and trailing zeros are kept.
INSTANTIATE_TEST_SUITE_P(Plain, FormatFixedInCLocale,
                         testing::Values(FixedCase{0.0L, 2, "0.00"}, FixedCase{0.0L, 0, "0"},
                                         FixedCase{100.45L, 0, "100"}, FixedCase{94.831L, 0, "95"},
                                         FixedCase{0.4L, 0, "0"}, FixedCase{90.309L, 1, "90.3"},
                                         FixedCase{0.1753L, 1, "0.2"}, FixedCase{6.0206L, 1, "6.0"},
                                         FixedCase{1.0L, 2, "1.00"}, FixedCase{0.01L, 2, "0.01"},
                                         FixedCase{9.999L, 2, "10.00"},
                                         FixedCase{0.004L, 2, "0.00"}));

// Large values appear with all their digits, without exponent or grouping. 2147483647 / 1024 is
// about 2097151.999, so one decimal carries it up to 2097152.0.
INSTANTIATE_TEST_SUITE_P(Large, FormatFixedInCLocale,
                         testing::Values(FixedCase{2147483647.0L, 0, "2147483647"},
                                         FixedCase{2147483647.0L / 1024, 1, "2097152.0"},
                                         FixedCase{1234567.25L, 1, "1234567.3"},
                                         FixedCase{123456789.125L, 2, "123456789.13"},
                                         FixedCase{1e15L, 0, "1000000000000000"},
                                         FixedCase{-987654321.5L, 0, "-987654322"},
                                         FixedCase{48694.61L, 2, "48694.61"}));

TEST(LocaleDecimalPoint, PointInTheCLocale) {
  EXPECT_EQ(LocaleDecimalPoint(), ".");
}

// A locale with a decimal comma, when the machine has one.
class FormatFixedWithDecimalComma : public testing::Test {
 protected:
  void SetUp() override {
    // Systems spell the same locale differently. A name that is not installed makes setlocale
    // return null and leaves the locale unchanged, so the next one can be tried.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr) return;
    }
    // Skipping in SetUp keeps the test body from running, so a machine without such a locale
    // reports no failure.
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  // The numeric locale is shared by the whole process, and the tests above expect a point.
  void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(FormatFixedWithDecimalComma, UsesTheLocaleSeparatorAndNoThousandsSeparator) {
  EXPECT_EQ(LocaleDecimalPoint(), ",");
  EXPECT_EQ(FormatFixed(12.5L, 1), "12,5");
  EXPECT_EQ(FormatFixed(-0.25L, 1), "-0,3");
  // German and French both group thousands, so a formatter that took over the locale's grouping
  // would show it here.
  EXPECT_EQ(FormatFixed(1234567.25L, 1), "1234567,3");
  EXPECT_EQ(FormatFixed(2147483647.0L, 0), "2147483647");
  // Without decimals no separator may appear, not even the comma.
  EXPECT_EQ(FormatFixed(12.5L, 0), "13");
  EXPECT_EQ(FormatFixed(0.125L, 2), "0,13");
}

}  // namespace
}  // namespace quorvel
