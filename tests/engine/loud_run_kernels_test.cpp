// SPDX-License-Identifier: MIT
// The loud-frame bits and loud-run searches in every instruction set against the README's rule
// written out in the test (support/loud_rule.h: 2 * sum of squares >= channels * T * T): 16-bit
// mono and stereo (the vector forms) with samples at and around the thresholds' square roots and
// at full scale (-32768 twice is 2^31, the largest sum), thresholds from 1 to 2^32 and those no
// vector lane holds, every length of the tails; a few formats the portable form takes; and the
// boundary itself (exactly equal is loud, one step below is not) for 1, 2, 3, 6 and 32 channels
// of every sample format.
#include "engine/loud_run_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sample_kernels.h"
#include "support/format_frames.h"
#include "support/kernel_set_scope.h"
#include "support/loud_rule.h"
#include "support/run_scan_print.h"

namespace quorvel {
namespace {

constexpr SampleFormat kMono16{SampleKind::kSignedInt, 2, 1};
constexpr SampleFormat kStereo16{SampleKind::kSignedInt, 2, 2};

class LoudRunKernels : public testing::TestWithParam<std::tuple<KernelSet, SampleFormat>> {
 protected:
  void SetUp() override {
    if (!kernels_.Active()) GTEST_SKIP() << "instruction set not available";
  }
  const SampleFormat& Format() const { return std::get<1>(GetParam()); }

  test::KernelSetScope kernels_{std::get<0>(GetParam())};
};

// Samples whose squares and sums of two squares meet the thresholds below exactly or miss them by
// a little.
int16_t EdgeSample(std::mt19937& random) {
  // 23 and 24, 732 and 733: the squares on either side of half of 33^2 and 1036^2 (one channel).
  constexpr int16_t kValues[] = {0,    1,    8,    23,    24,    32,    33,     732,   733,
                                 1035, 1036, 1037, 23170, 23171, 32767, -32767, -32768};
  const int16_t value = kValues[random() % std::size(kValues)];
  return random() % 2 == 0 || value == -32768 ? value : static_cast<int16_t>(-value);
}

std::vector<LoudEnergy> Thresholds() {
  std::vector<LoudEnergy> energies;
  for (const int64_t t : {int64_t{1}, int64_t{2}, int64_t{1088}, int64_t{1089}, int64_t{1090},
                          int64_t{1036} * 1036, int64_t{2} * 23170 * 23170 + 1, int64_t{1} << 30,
                          (int64_t{1} << 30) + 1, int64_t{1} << 31, (int64_t{1} << 31) + 1,
                          (int64_t{1} << 32) - 1, int64_t{1} << 32, int64_t{0}, int64_t{-5}}) {
    energies.push_back({t, 0.0});
  }
  return energies;
}

// Frames of EdgeSample for the 16-bit formats, of dither and loud frames for the others.
std::vector<unsigned char> EdgeFrames(const SampleFormat& format, int32_t count,
                                      std::mt19937& random) {
  if (format.bytesPerSample != 2 || format.kind != SampleKind::kSignedInt) {
    std::vector<test::FrameKind> kinds;
    for (int32_t i = 0; i < count; ++i) {
      kinds.push_back(random() % 2 == 0 ? test::FrameKind::kDither : test::FrameKind::kLoud);
    }
    return test::FramesOfKinds(format, kinds, random).bytes;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesOf(count)));
  for (size_t at = 0; at < bytes.size(); at += 2) {
    const int16_t sample = EdgeSample(random);
    std::memcpy(bytes.data() + at, &sample, 2);
  }
  return bytes;
}

std::vector<bool> ReferenceLoud(const std::vector<unsigned char>& bytes, int32_t count,
                                const SampleFormat& format, const LoudEnergy& energy) {
  std::vector<bool> loud;
  for (int32_t i = 0; i < count; ++i) {
    loud.push_back(test::IsLoudByRule(bytes.data() + format.BytesOf(i), format, energy));
  }
  return loud;
}

TEST_P(LoudRunKernels, BitsMarkExactlyTheLoudFrames) {
  std::mt19937 random(21);
  std::vector<int32_t> lengths;
  for (int32_t n = 0; n <= 70; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {127, 128, 129, 1000});
  for (const LoudEnergy& energy : Thresholds()) {
    for (const int32_t length : lengths) {
      const std::vector<unsigned char> frames = EdgeFrames(Format(), length, random);
      const auto bytes = std::make_unique<unsigned char[]>(frames.size());
      std::copy(frames.begin(), frames.end(), bytes.get());
      const std::vector<bool> expected = ReferenceLoud(frames, length, Format(), energy);
      std::vector<uint64_t> bits((length + 63) / 64 + 1, ~uint64_t{0});
      LoudFrameBits(bytes.get(), length, Format(), energy, bits.data());
      for (int32_t i = 0; i < (length + 63) / 64 * 64; ++i) {
        ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, i < length && expected[i] ? 1u : 0u)
            << "frame " << i << " of " << length << ", threshold " << energy.integer;
      }
      ASSERT_EQ(bits.back(), ~uint64_t{0}) << "a word past the span was written";
    }
  }
}

// The search done frame by frame on the reference flags.
RunScan ReferenceLowest(const std::vector<bool>& loud, int32_t minRun, int32_t before) {
  int32_t open = before;
  for (int32_t i = 0; i < static_cast<int32_t>(loud.size()); ++i) {
    open = loud[i] ? open + 1 : 0;
    if (open >= minRun) return {true, i + 1 - open, 0};
  }
  return {false, 0, open};
}

RunScan ReferenceHighest(const std::vector<bool>& loud, int32_t minRun, int32_t after) {
  int32_t open = after;
  for (int32_t i = static_cast<int32_t>(loud.size()) - 1; i >= 0; --i) {
    open = loud[i] ? open + 1 : 0;
    if (open >= minRun) return {true, i + open, 0};
  }
  return {false, 0, open};
}

TEST_P(LoudRunKernels, SearchesFindTheRunsOfTheDefinition) {
  std::mt19937 random(17);
  const LoudEnergy energy{1089, 1.0 / (1 << 20)};
  for (int round = 0; round < 12; ++round) {
    const int32_t length = static_cast<int32_t>(random() % 2500);
    // Mostly quiet frames with a few loud ones: runs of 1 to 4 loud frames here and there.
    std::vector<unsigned char> frames = EdgeFrames(Format(), length, random);
    const int32_t minRun = 1 + round % 5;
    const int32_t carried = static_cast<int32_t>(random() % static_cast<uint32_t>(minRun));
    const std::vector<bool> loud = ReferenceLoud(frames, length, Format(), energy);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(length) + " frames");
    EXPECT_EQ(LowestLoudRun(frames.data(), length, Format(), energy, minRun, carried),
              ReferenceLowest(loud, minRun, carried));
    EXPECT_EQ(HighestLoudRun(frames.data(), length, Format(), energy, minRun, carried),
              ReferenceHighest(loud, minRun, carried));
  }
}

// Frames on both sides of the boundary 2 * sum of squares = channels * T * T, for one squared
// level T * T: each frame with whether it is loud, as worked out by hand.
struct BoundaryCase {
  std::string name;
  LoudEnergy level;
  std::vector<std::vector<unsigned char>> frames;
  std::vector<bool> loud;
};

class LoudRuleBoundary
    : public testing::TestWithParam<std::tuple<KernelSet, SampleFormat, int32_t>> {
 protected:
  void SetUp() override {
    if (!kernels_.Active()) GTEST_SKIP() << "instruction set not available";
  }
  SampleFormat Format() const {
    SampleFormat format = std::get<1>(GetParam());
    format.channels = std::get<2>(GetParam());
    return format;
  }
  // A frame whose channels hold `value`, but channel `other` (when in range) `otherValue`.
  std::vector<unsigned char> Frame(double value, int32_t other = -1, double otherValue = 0) const {
    const SampleFormat format = Format();
    std::vector<unsigned char> frame(static_cast<size_t>(format.BytesPerFrame()));
    for (int32_t c = 0; c < format.channels; ++c) {
      unsigned char* at = frame.data() + c * format.bytesPerSample;
      const double v = c == other ? otherValue : value;
      if (format.IsFloat()) {
        test::PutFloatSample(at, format, v);
      } else {
        test::PutIntegerSample(at, format, static_cast<int64_t>(v));
      }
    }
    return frame;
  }
  // Half of the channels (the even ones) at `value`, the others 0; channel 0 at `first`.
  std::vector<unsigned char> HalfFrame(int64_t value, int64_t first) const {
    const SampleFormat format = Format();
    std::vector<unsigned char> frame(static_cast<size_t>(format.BytesPerFrame()));
    for (int32_t c = 0; c < format.channels; ++c) {
      test::PutIntegerSample(frame.data() + c * format.bytesPerSample, format,
                             c == 0       ? first
                             : c % 2 == 0 ? value
                                          : 0);
    }
    return frame;
  }

  std::vector<BoundaryCase> Cases() const;

  test::KernelSetScope kernels_{std::get<0>(GetParam())};
};

std::vector<BoundaryCase> LoudRuleBoundary::Cases() const {
  const SampleFormat format = Format();
  const int32_t last = format.channels - 1;
  std::vector<BoundaryCase> cases;
  if (format.IsFloat()) {
    // Powers of two: every square, sum and product of the rule is exact in double.
    for (const double a : {0.25, -0.5, 1.0, std::ldexp(1.0, -20)}) {
      const double level = 2 * a * a;  // all channels at a: 2 * C * a^2 = C * level exactly
      const double step = std::nextafter(static_cast<float>(a), 0.0f);
      BoundaryCase c{"all at " + std::to_string(a), {0, level}, {Frame(a)}, {true}};
      // One step of a 32-bit float below (a step of a double vanishes in the rounded sums of
      // many channels; the level one step above stands for it there).
      c.frames.push_back(Frame(a, last, step));
      c.loud.push_back(false);
      cases.push_back(c);
      cases.push_back({"all at " + std::to_string(a) + ", level one step above",
                       {0, std::nextafter(level, 2 * level)},
                       {Frame(a)},
                       {false}});
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    cases.push_back(
        {"a NaN among zeros", {0, 1e300}, {Frame(0.0, last, nan), Frame(0.0)}, {true, false}});
    return cases;
  }
  const int64_t full = format.FullScale();
  for (const int64_t a : {int64_t{1}, int64_t{-1}, full / 3, full, -full}) {
    const int64_t level = 2 * a * a;  // fits: 2 * (2^31 - 1)^2 < 2^63
    const int64_t stepDown = a > 0 ? a - 1 : a + 1;
    cases.push_back({"all at " + std::to_string(a),
                     {level, 0.0},
                     {Frame(static_cast<double>(a)),
                      Frame(static_cast<double>(a), last, static_cast<double>(stepDown))},
                     {true, false}});
    cases.push_back({"all at " + std::to_string(a) + ", level one step above",
                     {level + 1, 0.0},
                     {Frame(static_cast<double>(a))},
                     {false}});
  }
  // A level that is a whole number's square, as the settings give them: half of an even number of
  // channels at T is exactly on it, one of them a step lower is not; -(F + 1) is the largest.
  if (format.channels % 2 == 0) {
    for (const int64_t t : {full / 5, full, full + 1}) {
      const int64_t value = t == full + 1 ? -t : t;
      const int64_t lower = t == full + 1 ? -full : t - 1;
      cases.push_back({"half at " + std::to_string(value),
                       {t * t, 0.0},
                       {HalfFrame(value, value), HalfFrame(value, lower)},
                       {true, false}});
    }
  }
  return cases;
}

TEST_P(LoudRuleBoundary, ExactlyEqualIsLoudAndOneStepBelowIsNot) {
  const SampleFormat format = Format();
  for (const BoundaryCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (size_t k = 0; k < c.frames.size(); ++k) {
      ASSERT_EQ(test::IsLoudByRule(c.frames[k].data(), format, c.level), c.loud[k])
          << "frame " << k << " is not what the case means";
      EXPECT_EQ(IsLoudFrameAt(c.frames[k].data(), format, c.level), c.loud[k]) << "frame " << k;
    }
    // The frames of the case mixed over every lane and tail of the vector forms.
    constexpr int32_t kCount = 133;
    std::vector<unsigned char> span;
    std::vector<bool> expected;
    for (int32_t i = 0; i < kCount; ++i) {
      const size_t k = static_cast<size_t>(i * 7 / 3) % c.frames.size();
      span.insert(span.end(), c.frames[k].begin(), c.frames[k].end());
      expected.push_back(c.loud[k]);
    }
    std::vector<uint64_t> bits((kCount + 63) / 64);
    LoudFrameBits(span.data(), kCount, format, c.level, bits.data());
    for (int32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, expected[i] ? 1u : 0u) << "frame " << i;
    }
    for (const int32_t minRun : {1, 4}) {
      EXPECT_EQ(LowestLoudRun(span.data(), kCount, format, c.level, minRun, 0),
                ReferenceLowest(expected, minRun, 0));
      EXPECT_EQ(HighestLoudRun(span.data(), kCount, format, c.level, minRun, 0),
                ReferenceHighest(expected, minRun, 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllSetsFormatsAndChannels, LoudRuleBoundary,
    testing::Combine(testing::Values(KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2),
                     testing::Values(SampleFormat{SampleKind::kUnsignedInt, 1, 1},
                                     SampleFormat{SampleKind::kSignedInt, 2, 1},
                                     SampleFormat{SampleKind::kSignedInt, 3, 1},
                                     SampleFormat{SampleKind::kSignedInt, 4, 1},
                                     SampleFormat{SampleKind::kFloat, 4, 1},
                                     SampleFormat{SampleKind::kFloat, 8, 1}),
                     testing::Values(1, 2, 3, 6, 32)),
    [](const auto& paramInfo) {
      SampleFormat format = std::get<1>(paramInfo.param);
      format.channels = std::get<2>(paramInfo.param);
      return std::string(test::KernelSetName(std::get<0>(paramInfo.param))) + "_" +
             test::FormatName(format);
    });

INSTANTIATE_TEST_SUITE_P(
    AllSets, LoudRunKernels,
    testing::Combine(testing::Values(KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2),
                     testing::Values(kMono16, kStereo16, SampleFormat{SampleKind::kSignedInt, 2, 3},
                                     SampleFormat{SampleKind::kSignedInt, 3, 2},
                                     SampleFormat{SampleKind::kFloat, 4, 2})),
    [](const auto& paramInfo) {
      return std::string(test::KernelSetName(std::get<0>(paramInfo.param))) + "_" +
             test::FormatName(std::get<1>(paramInfo.param));
    });

}  // namespace
}  // namespace quorvel
