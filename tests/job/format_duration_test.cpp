// SPDX-License-Identifier: MIT
#include "job/format_duration.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

namespace quorvel {
namespace {

// Checks the text FormatDuration gives for a frame count: seconds with two decimals, optionally
// followed by the raw count in parentheses. The table runs at one fixed rate through a
// parameterized test, while separate tests vary the sample rate and the locale. Expected strings
// use a decimal point, so they hold only while LC_NUMERIC is the C locale, and the locale test
// puts that back before it compares.
struct DurationCase {
  int32_t frames;
  DurationForm form;
  const char* text;
};

constexpr DurationForm kSeconds = DurationForm::kSeconds;
constexpr DurationForm kWithSamples = DurationForm::kSecondsAndSamples;

class Duration : public testing::TestWithParam<DurationCase> {};

TEST_P(Duration, Text) {
  EXPECT_EQ(FormatDuration(GetParam().frames, GetParam().form, 44100), GetParam().text);
}

// Neighbouring counts pin the rounding: half a hundredth of a second is 220.5 frames at 44100 Hz,
// so 220 gives 0.00 and 221 gives 0.01. INT_MIN has no positive counterpart in 32 bits, so
// negating it as an int32_t would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, Duration,
    testing::Values(
        DurationCase{.frames = 0, .form = kWithSamples, .text = "0.00s (0 samples)"},
        DurationCase{.frames = 0, .form = kSeconds, .text = "0.00s"},
        DurationCase{.frames = 44100, .form = kSeconds, .text = "1.00s"},
        DurationCase{.frames = 881999, .form = kSeconds, .text = "20.00s"},
        DurationCase{.frames = 66150, .form = kSeconds, .text = "1.50s"},
        DurationCase{.frames = 66150, .form = kWithSamples, .text = "1.50s (66150 samples)"},
        DurationCase{.frames = 3200, .form = kWithSamples, .text = "0.07s (3200 samples)"},
        DurationCase{.frames = 220, .form = kSeconds, .text = "0.00s"},  // 0.004988...
        DurationCase{.frames = 221, .form = kSeconds, .text = "0.01s"},  // 0.005011...
        DurationCase{.frames = 661, .form = kSeconds, .text = "0.01s"},  // 0.014988...
        DurationCase{.frames = 662, .form = kSeconds, .text = "0.02s"},  // 0.015011...
        DurationCase{.frames = 2205, .form = kWithSamples, .text = "0.05s (2205 samples)"},
        DurationCase{.frames = 440992, .form = kWithSamples, .text = "10.00s (440992 samples)"},
        DurationCase{.frames = 4410000, .form = kSeconds, .text = "100.00s"},
        DurationCase{.frames = -66150, .form = kSeconds, .text = "-1.50s"},
        DurationCase{.frames = -221, .form = kWithSamples, .text = "-0.01s (-221 samples)"},
        DurationCase{
            .frames = INT_MAX, .form = kWithSamples, .text = "48695.77s (2147483647 samples)"},
        DurationCase{
            .frames = INT_MIN, .form = kWithSamples, .text = "-48695.77s (-2147483648 samples)"}));

// Seconds at the file's own sample rate.
TEST(Duration, AtTheFilesSampleRate) {
  EXPECT_EQ(FormatDuration(48000, DurationForm::kSeconds, 48000), "1.00s");
  // The count stays 48000 whatever the rate; only the seconds change, 48000 / 44100 = 1.088.
  EXPECT_EQ(FormatDuration(48000, DurationForm::kSecondsAndSamples, 44100),
            "1.09s (48000 samples)");
  EXPECT_EQ(FormatDuration(72000, DurationForm::kSecondsAndSamples, 48000),
            "1.50s (72000 samples)");
  EXPECT_EQ(FormatDuration(959999, DurationForm::kSeconds, 48000), "20.00s");
  EXPECT_EQ(FormatDuration(4799, DurationForm::kSeconds, 96000), "0.05s");  // 0.049989...
  EXPECT_EQ(FormatDuration(17, DurationForm::kSeconds, 16), "1.06s");
  // The largest unsigned rate: 2147483647 / 4294967295 is just under 0.5. Read as a signed 32-bit
  // value the rate would be -1.
  EXPECT_EQ(FormatDuration(INT_MAX, DurationForm::kSeconds, 0xFFFFFFFFu), "0.50s");
}

// The decimal separator follows the locale's numeric settings; the frame count never has a
// thousands separator.
TEST(Duration, LocaleDecimalSeparator) {
  // The locale's name is spelled differently between systems, so the second is tried only if the
  // first fails. A failed setlocale changes nothing, so the skip has nothing to restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no German locale installed";
  }
  const std::string text = FormatDuration(1234567, DurationForm::kSecondsAndSamples, 44100);
  // The locale is process-wide; left German, it would put commas into the text of later tests.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, "27,99s (1234567 samples)");
}

}  // namespace
}  // namespace quorvel
