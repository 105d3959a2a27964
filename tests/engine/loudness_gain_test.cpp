// SPDX-License-Identifier: MIT
// The loudness gain: what it decides at its boundaries, and how the rewrite pass's exact scaling
// carries it out without clipping and without passing the true-peak ceiling.

#include "engine/loudness_gain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "support/format_wav.h"
#include "support/loudness_signals.h"

namespace quorvel {
namespace {

using test::FormatLayout;
using test::Signal;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A true peak of `dbtp`, linear.
double Peak(double dbtp) {
  return std::pow(10.0, dbtp / 20.0);
}

struct DecisionCase {
  std::string name;
  double lufs;
  double truePeak;  // linear
  bool needed;
  double gainDb;
  bool ceilingLimited;
  double reachedLufs;
};

TEST(LoudnessGain, DecidesTheGainAtItsBoundaries) {
  const LoudnessGoal goal{.targetLufs = -16.0, .ceilingDbtp = -1.0};
  const double ceiling = Peak(-1.0);
  const double justOver = std::nextafter(ceiling, kInfinity);
  const DecisionCase cases[] = {
      {.name = "on target",
       .lufs = -16.0,
       .truePeak = Peak(-6),
       .needed = false,
       .gainDb = 0.0,
       .ceilingLimited = false,
       .reachedLufs = -16.0},
      // Exactly 0.5 LU off is within the tolerance, either way.
      {.name = "exactly 0.5 LU quiet",
       .lufs = -16.5,
       .truePeak = Peak(-6),
       .needed = false,
       .gainDb = 0.5,
       .ceilingLimited = false,
       .reachedLufs = -16.5},
      {.name = "just over 0.5 LU quiet",
       .lufs = std::nextafter(-16.5, -kInfinity),
       .truePeak = Peak(-6),
       .needed = true,
       .gainDb = 0.5,
       .ceilingLimited = false,
       .reachedLufs = -16.0},
      {.name = "exactly 0.5 LU loud",
       .lufs = -15.5,
       .truePeak = Peak(-6),
       .needed = false,
       .gainDb = -0.5,
       .ceilingLimited = false,
       .reachedLufs = -15.5},
      {.name = "just over 0.5 LU loud",
       .lufs = std::nextafter(-15.5, kInfinity),
       .truePeak = Peak(-6),
       .needed = true,
       .gainDb = -0.5,
       .ceilingLimited = false,
       .reachedLufs = -16.0},
      // At or under the ceiling is under it.
      {.name = "on target, the ceiling just met",
       .lufs = -16.0,
       .truePeak = ceiling,
       .needed = false,
       .gainDb = 0.0,
       .ceilingLimited = false,
       .reachedLufs = -16.0},
      {.name = "on target, the ceiling just exceeded",
       .lufs = -16.0,
       .truePeak = justOver,
       .needed = true,
       .gainDb = 0.0,
       .ceilingLimited = true,
       .reachedLufs = -16.0},
      {.name = "3 LU quiet, the ceiling just met: it allows nothing",
       .lufs = -19.0,
       .truePeak = ceiling,
       .needed = false,
       .gainDb = 0.0,
       .ceilingLimited = true,
       .reachedLufs = -19.0},
      {.name = "4 LU quiet, the ceiling allows 2 dB",
       .lufs = -20.0,
       .truePeak = Peak(-3),
       .needed = true,
       .gainDb = 2.0,
       .ceilingLimited = true,
       .reachedLufs = -18.0},
      // What the ceiling allows is within the tolerance: a second run after a limited one.
      {.name = "4 LU quiet, the ceiling allows 0.3 dB",
       .lufs = -20.0,
       .truePeak = Peak(-1.3),
       .needed = false,
       .gainDb = 0.3,
       .ceilingLimited = true,
       .reachedLufs = -20.0},
      {.name = "6 LU loud and over the ceiling: the target lowers it more",
       .lufs = -10.0,
       .truePeak = Peak(1.0),
       .needed = true,
       .gainDb = -6.0,
       .ceilingLimited = false,
       .reachedLufs = -16.0},
      {.name = "quiet but over the ceiling: lowered all the same",
       .lufs = -20.0,
       .truePeak = Peak(0.0),
       .needed = true,
       .gainDb = -1.0,
       .ceilingLimited = true,
       .reachedLufs = -21.0},
      {.name = "over the ceiling by less than the tolerance",
       .lufs = -16.0,
       .truePeak = Peak(-0.9),
       .needed = true,
       .gainDb = -0.1,
       .ceilingLimited = true,
       .reachedLufs = -16.1},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoudnessDecision decision = DecideLoudnessGain(c.lufs, c.truePeak, goal);
    EXPECT_TRUE(decision.measurable);
    EXPECT_EQ(decision.needed, c.needed);
    EXPECT_NEAR(decision.gainDb, c.gainDb, 1e-9);
    EXPECT_EQ(decision.ceilingLimited, c.ceilingLimited);
    EXPECT_NEAR(decision.reachedLufs, c.reachedLufs, 1e-9);
  }
  // Over the ceiling by a hair, the gain lowers it, however little.
  EXPECT_LT(DecideLoudnessGain(-16.0, justOver, goal).gainDb, 0.0);
}

TEST(LoudnessGain, SilenceHasNoGain) {
  const LoudnessDecision decision = DecideLoudnessGain(-kInfinity, 0.0, {});
  EXPECT_FALSE(decision.measurable);
  EXPECT_FALSE(decision.needed);
  EXPECT_EQ(decision.gainDb, 0.0);
}

TEST(LoudnessGain, AnAlbumHasTheGainOfItsLoudnessAndItsHighestPeak) {
  const LoudnessGoal goal{.targetLufs = -16.0, .ceilingDbtp = -1.0};
  const std::vector<LoudnessReading> files = {
      {.integratedLufs = -25.0, .truePeak = Peak(-5), .samplePeak = Peak(-5)},
      {.integratedLufs = -17.0, .truePeak = Peak(-2), .samplePeak = Peak(-2.5)},
      {.integratedLufs = -30.0, .truePeak = Peak(-8), .samplePeak = Peak(-8)},
  };
  const LoudnessDecision album = DecideAlbumGain(-20.0, files, goal);
  EXPECT_TRUE(album.needed);
  EXPECT_NEAR(album.gainDb, 1.0, 1e-9);
  EXPECT_TRUE(album.ceilingLimited);
  EXPECT_NEAR(album.reachedLufs, -19.0, 1e-9);
  EXPECT_NEAR(DecideAlbumGain(-20.0, {}, goal).gainDb, 4.0, 1e-9);
}

FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels = 2) {
  return {kind, bytes, channels, 48000, false, false};
}

TEST(LoudnessGain, AnIntegerGainIsInStepsOf1Over8192RoundedDown) {
  // Far under the ceiling: the gain of the target alone. 10^(3/20) = 1.4125375..., 8192 times
  // that is 11571.5...; 10^(-12/20) * 8192 = 2057.7...
  const LoudnessReading quiet{.integratedLufs = -30, .truePeak = 0.01, .samplePeak = 0.01};
  const LoudnessScaling up =
      ScalingForGain(3.0, quiet, -1.0, Layout(SampleKind::kSignedInt, 2).Format());
  EXPECT_EQ(up.pass.integerGain, 11571);
  EXPECT_NEAR(up.gainDb, 20 * std::log10(11571.0 / 8192), 1e-12);
  EXPECT_EQ(ScalingForGain(-12.0, quiet, -1.0, Layout(SampleKind::kSignedInt, 3).Format())
                .pass.integerGain,
            2057);
  EXPECT_EQ(
      ScalingForGain(0.0, quiet, -1.0, Layout(SampleKind::kSignedInt, 4).Format()).pass.integerGain,
      8192);
}

// floor(2^13 * F / peak): with a ceiling above 0 dBTP (which the settings never give), the peak
// of the samples is what stops the gain.
TEST(LoudnessGain, AnIntegerGainNeverClips) {
  struct Case {
    FormatLayout layout;
    double peak;  // in the file's steps
    int64_t largest;
  };
  const Case cases[] = {
      {Layout(SampleKind::kUnsignedInt, 1), 64, 16256},        // 8192 * 127 / 64
      {Layout(SampleKind::kSignedInt, 2), 16384, 16383},       // 8192 * 32767 / 16384
      {Layout(SampleKind::kSignedInt, 2), 32768, 8191},        // a sample of -32768
      {Layout(SampleKind::kSignedInt, 3), 3000000, 22906},     // 8192 * 8388607 / 3e6
      {Layout(SampleKind::kSignedInt, 4), 1, 17592186036224},  // 8192 * (2^31 - 1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.Name() + " peak " + std::to_string(c.peak));
    const double samplePeak = c.peak / std::ldexp(1.0, 8 * c.layout.bytesPerSample - 1);
    const LoudnessReading reading{.integratedLufs = -20, .truePeak = 0.0, .samplePeak = samplePeak};
    EXPECT_EQ(ScalingForGain(200.0, reading, 6.0, c.layout.Format()).pass.integerGain, c.largest);
  }
}

TEST(LoudnessGain, AFloatGainIsTheFactorInDoubleUnderTheCeiling) {
  const FormatLayout layout = Layout(SampleKind::kFloat, 4);
  const LoudnessReading reading{.integratedLufs = -30, .truePeak = 0.25, .samplePeak = 0.2};
  EXPECT_NEAR(ScalingForGain(6.0, reading, -1.0, layout.Format()).pass.floatGain,
              std::pow(10.0, 0.3), 1e-15);
  // +20 dB would take the true peak to 2.5; the ceiling holds it at 10^(-1/20) / 0.25 = 3.565.
  const LoudnessScaling capped = ScalingForGain(20.0, reading, -1.0, layout.Format());
  EXPECT_LE(capped.pass.floatGain * 0.25, Peak(-1.0));
  EXPECT_NEAR(capped.pass.floatGain, Peak(-1.0) / 0.25, 1e-5);
  EXPECT_NEAR(capped.gainDb, 20 * std::log10(capped.pass.floatGain), 1e-12);
}

// The lowest and highest of the products (s * gain) >> 13 over the integer samples of `audio`.
std::pair<int64_t, int64_t> ScaledRange(const FormatLayout& layout,
                                        const std::vector<uint8_t>& audio, int64_t gain) {
  int64_t low = 0;
  int64_t high = 0;
  for (size_t at = 0; at < audio.size(); at += static_cast<size_t>(layout.bytesPerSample)) {
    const auto s = static_cast<int64_t>(test::SampleValue(audio, at, layout));
    low = std::min(low, (s * gain) >> 13);
    high = std::max(high, (s * gain) >> 13);
  }
  return {low, high};
}

// Audio with peaks between its samples, measured, brought to a target that the ceiling stops,
// scaled by the pass's rule and measured again: its true peak is at or under the ceiling, no
// sample left its range, the gain is within a few steps of what the ceiling allows, and a second
// decision on the result finds nothing to do.
TEST(LoudnessGain, TheScaledTruePeakStaysAtOrUnderTheCeiling) {
  struct Case {
    FormatLayout layout;
    double ceilingDbtp;
    double steps;  // how many steps of the format the gain may stay under the exact bound
  };
  const Case cases[] = {
      {Layout(SampleKind::kUnsignedInt, 1), -1.0, 4.0},
      {Layout(SampleKind::kSignedInt, 2), -0.1, 4.0},
      {Layout(SampleKind::kSignedInt, 2, 1), -1.0, 4.0},
      {Layout(SampleKind::kSignedInt, 3, 6), -3.0, 4.0},
      {Layout(SampleKind::kSignedInt, 4), -1.0, 4.0},
      {Layout(SampleKind::kFloat, 4), -1.0, 0.0},
      {Layout(SampleKind::kFloat, 8), -0.1, 0.0},
  };
  // A quiet quarter-rate sine 45 degrees off its samples (its peaks between them) over noise.
  const Signal sine = test::Sine(-30, 12000, 48000, {0, 1, 2, 3, 4, 5}, std::numbers::pi / 4);
  const Signal noise = test::Noise(0.003, 11);
  const Signal signal = [=](int64_t i, int32_t ch) { return sine(i, ch) + noise(i, ch); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.Name() + " at " + std::to_string(c.ceilingDbtp) + " dBTP");
    LoudnessPassOptions options;
    const std::vector<uint8_t> audio = test::AudioOf(c.layout, 96000, signal);
    const LoudnessReading before = test::MeasureBytes(test::FileBytes(c.layout, audio), options);
    // A target beyond reach, so that the ceiling decides.
    const LoudnessGoal goal{.targetLufs = 10.0, .ceilingDbtp = c.ceilingDbtp};
    const LoudnessDecision decision =
        DecideLoudnessGain(before.integratedLufs, before.truePeak, goal);
    ASSERT_TRUE(decision.needed);
    ASSERT_TRUE(decision.ceilingLimited);
    const LoudnessScaling scaling =
        ScalingForGain(decision.gainDb, before, c.ceilingDbtp, c.layout.Format());
    const std::vector<uint8_t> scaled =
        test::ScaledByRule(c.layout, audio, scaling.pass.integerGain, scaling.pass.floatGain);
    const LoudnessReading after = test::MeasureBytes(test::FileBytes(c.layout, scaled), options);
    EXPECT_LE(after.truePeak, Peak(c.ceilingDbtp));
    // Within a few steps of the format (and a relative 2e-6) of the exact bound.
    const double step = c.layout.kind == SampleKind::kFloat
                            ? 0.0
                            : std::ldexp(1.0, 1 - 8 * c.layout.bytesPerSample);
    const double bound = (Peak(c.ceilingDbtp) * (1 - 2e-6) - c.steps * step) / before.truePeak;
    if (c.layout.kind == SampleKind::kFloat) {
      EXPECT_GE(scaling.pass.floatGain, bound);
    } else {
      EXPECT_GE(static_cast<double>(scaling.pass.integerGain) / 8192, bound - 1.0 / 8192);
      const auto [low, high] = ScaledRange(c.layout, audio, scaling.pass.integerGain);
      const int64_t fullScale = int64_t{1} << (8 * c.layout.bytesPerSample - 1);
      EXPECT_GE(low, -fullScale);
      EXPECT_LE(high, fullScale - 1);
    }
    const LoudnessDecision again = DecideLoudnessGain(after.integratedLufs, after.truePeak, goal);
    EXPECT_FALSE(again.needed);
  }
}

// Brought to a target that the ceiling allows: the scaled audio reads the target within 0.1 LU
// (the steps of 1/8192 round it down by at most 0.001 dB), and a second decision does nothing.
TEST(LoudnessGain, TheScaledAudioReadsTheTarget) {
  const FormatLayout layouts[] = {Layout(SampleKind::kSignedInt, 2),
                                  Layout(SampleKind::kSignedInt, 3, 1),
                                  Layout(SampleKind::kFloat, 4, 6)};
  const LoudnessGoal goal{.targetLufs = -23.0, .ceilingDbtp = -1.0};
  const Signal signal = test::Noise(0.9, 4);
  for (const FormatLayout& layout : layouts) {
    SCOPED_TRACE(layout.Name());
    LoudnessPassOptions options;
    const std::vector<uint8_t> audio = test::AudioOf(layout, 96000, signal);
    const LoudnessReading before = test::MeasureBytes(test::FileBytes(layout, audio), options);
    const LoudnessDecision decision =
        DecideLoudnessGain(before.integratedLufs, before.truePeak, goal);
    ASSERT_TRUE(decision.needed);
    ASSERT_FALSE(decision.ceilingLimited);
    const LoudnessScaling scaling =
        ScalingForGain(decision.gainDb, before, goal.ceilingDbtp, layout.Format());
    const LoudnessReading after = test::MeasureBytes(
        test::FileBytes(layout, test::ScaledByRule(layout, audio, scaling.pass.integerGain,
                                                   scaling.pass.floatGain)),
        options);
    EXPECT_NEAR(after.integratedLufs, goal.targetLufs, 0.1);
    EXPECT_FALSE(DecideLoudnessGain(after.integratedLufs, after.truePeak, goal).needed);
  }
}

}  // namespace
}  // namespace quorvel
