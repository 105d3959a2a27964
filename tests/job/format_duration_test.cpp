// SPDX-License-Identifier: MIT
#include "job/format_duration.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

namespace quorvel {
namespace {

// Checks the text FormatDuration makes of a frame count: seconds with two decimals at a given
// sample rate, with the exact count added on request. A table covers rounding, signs and the
// int32_t limits at 44100 Hz; separate tests vary the sample rate and the numeric locale.
struct DurationCase {
  int32_t frames;
  bool withSamples;
  const char* text;
};

class Duration : public testing::TestWithParam<DurationCase> {};

TEST_P(Duration, Text) {
  EXPECT_EQ(FormatDuration(GetParam().frames, GetParam().withSamples, 44100), GetParam().text);
}

// Seconds are rounded, not cut off: 881999 / 44100 = 19.99998 gives 20.00s, while the sample count
// stays exact. INT_MIN has no positive counterpart in int32_t, so its sign can't be removed by a
// plain negation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Duration,
    testing::Values(DurationCase{0, true, "0.00s (0 samples)"}, DurationCase{0, false, "0.00s"},
                    DurationCase{44100, false, "1.00s"}, DurationCase{881999, false, "20.00s"},
                    DurationCase{66150, false, "1.50s"},
                    DurationCase{66150, true, "1.50s (66150 samples)"},
                    DurationCase{3200, true, "0.07s (3200 samples)"},
                    DurationCase{220, false, "0.00s"},  // 0.004988...
                    DurationCase{221, false, "0.01s"},  // 0.005011...
                    DurationCase{661, false, "0.01s"},  // 0.014988...
                    DurationCase{662, false, "0.02s"},  // 0.015011...
                    DurationCase{2205, true, "0.05s (2205 samples)"},
                    DurationCase{440992, true, "10.00s (440992 samples)"},
                    DurationCase{4410000, false, "100.00s"}, DurationCase{-66150, false, "-1.50s"},
                    DurationCase{-221, true, "-0.01s (-221 samples)"},
                    DurationCase{INT_MAX, true, "48695.77s (2147483647 samples)"},
                    DurationCase{INT_MIN, true, "-48695.77s (-2147483648 samples)"}));

// Seconds at the file's own sample rate.
TEST(Duration, AtTheFilesSampleRate) {
  EXPECT_EQ(FormatDuration(48000, false, 48000), "1.00s");
  EXPECT_EQ(FormatDuration(48000, true, 44100), "1.09s (48000 samples)");
  EXPECT_EQ(FormatDuration(72000, true, 48000), "1.50s (72000 samples)");
  EXPECT_EQ(FormatDuration(959999, false, 48000), "20.00s");
  EXPECT_EQ(FormatDuration(4799, false, 96000), "0.05s");  // 0.049989...
  // 17 / 16 = 1.0625. At this rate a hundredth of a second is less than one frame.
  EXPECT_EQ(FormatDuration(17, false, 16), "1.06s");
  // The rate needs its full unsigned range: read as a signed 32-bit number it would be -1, not a
  // divisor that gives about 0.5.
  EXPECT_EQ(FormatDuration(INT_MAX, false, 0xFFFFFFFFu), "0.50s");
}

// The decimal separator follows the locale's numeric settings; the frame count never has a
// thousands separator.
TEST(Duration, LocaleDecimalSeparator) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no German locale installed";
  }
  const std::string text = FormatDuration(1234567, true, 44100);
  // The locale is process-wide, so it is reset before other tests expect a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, "27,99s (1234567 samples)");
}

}  // namespace
}  // namespace quorvel
