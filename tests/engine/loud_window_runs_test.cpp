// SPDX-License-Identifier: MIT
// The RMS detection's frame energies and window searches against the rule written out in the
// test (support/loud_window_rule.h): every sample format, windows of 1 to 64 frames across the
// energy blocks, readers that hand out a few frames at a time, every instruction set; the
// boundary itself (exactly at the threshold is loud, one step below is not), the run of 2W loud
// windows that a burst of W frames can't make and one of W + 1 frames can, the windows at the
// far end, sums that pass 64 bits, and floats that are not finite.
#include "engine/loud_window_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/frame_energies.h"
#include "support/format_frames.h"
#include "support/kernel_set_scope.h"
#include "support/loud_rule.h"
#include "support/loud_window_rule.h"
#include "support/run_scan_print.h"

namespace quorvel {
namespace {

constexpr SampleKind kU = SampleKind::kUnsignedInt;
constexpr SampleKind kS = SampleKind::kSignedInt;
constexpr SampleKind kF = SampleKind::kFloat;

std::vector<SampleFormat> Formats() {
  return {{kU, 1, 1},  {kU, 1, 2}, {kS, 2, 1}, {kS, 2, 2}, {kS, 2, 3}, {kS, 2, 6},
          {kS, 2, 32}, {kS, 3, 1}, {kS, 3, 2}, {kS, 3, 6}, {kS, 4, 1}, {kS, 4, 2},
          {kS, 4, 6},  {kF, 4, 1}, {kF, 4, 2}, {kF, 4, 6}, {kF, 8, 2}};
}

// A reader of frames in memory that hands out at most `most` frames a call (0: all asked for).
FrameReader MemoryReader(const std::vector<unsigned char>& bytes, const SampleFormat& format,
                         int32_t most = 0) {
  return [&bytes, format, most](int32_t index, int32_t count) {
    const int32_t frames = most > 0 ? std::min(count, most) : count;
    const auto length = static_cast<int32_t>(bytes.size() / format.BytesPerFrame());
    if (index < 0 || count < 1 || index + count > length) {
      ADD_FAILURE() << "frames " << index << " to " << index + count << " read of " << length;
      return std::span<const unsigned char>(bytes.data(), 0);
    }
    return std::span<const unsigned char>(bytes.data() + format.BytesOf(index),
                                          static_cast<size_t>(format.BytesOf(frames)));
  };
}

// A sample of `level` (a fraction of full scale) with a little spread: floats on a grid of 2^-10
// so that every sum of a test is exact, integers as they round.
void PutLevel(unsigned char* at, const SampleFormat& format, double level, std::mt19937& random) {
  const double spread = 0.75 + static_cast<double>(random() % 512) / 1024.0;
  const double value = (random() % 2 == 0 ? 1 : -1) * std::min(level * spread, 1.0);
  if (format.IsFloat()) {
    test::PutFloatSample(at, format, std::round(value * 1024) / 1024);
  } else {
    test::PutIntegerSample(at, format,
                           std::llround(value * static_cast<double>(format.FullScale())));
  }
}

// Stretches of quiet, loud and mixed frames, so that windows go loud and quiet often.
std::vector<unsigned char> PatchyFrames(const SampleFormat& format, int32_t count,
                                        std::mt19937& random) {
  std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesOf(count)));
  double level = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    if (random() % 40 == 0) {
      const double levels[] = {0.0, 0.02, 0.05, 0.08, 0.3};
      level = levels[random() % 5];
    }
    for (int32_t c = 0; c < format.channels; ++c) {
      PutLevel(bytes.data() + format.BytesOf(i) + c * format.bytesPerSample, format, level, random);
    }
  }
  return bytes;
}

// T * T of 0.05 of full scale, on the float grid for floats.
LoudEnergy FiveHundredths(const SampleFormat& format) {
  if (format.IsFloat()) return {0, (51.0 / 1024) * (51.0 / 1024)};
  const auto level = std::llround(0.05 * static_cast<double>(format.FullScale()));
  return {level * level, 0.0};
}

// The sum of a frame's squared samples written out: integers from their bytes (8 bits: the byte
// - 128), exactly; floats in long double, in channel order.
struct SquareSum {
  unsigned __int128 integer = 0;
  long double real = 0.0L;
};

SquareSum SumOfSquares(const unsigned char* frame, const SampleFormat& format) {
  SquareSum sum;
  for (int32_t c = 0; c < format.channels; ++c) {
    const unsigned char* at = frame + c * format.bytesPerSample;
    if (format.IsFloat()) {
      float single = 0.0f;
      double value = 0.0;
      if (format.bytesPerSample == 4) {
        std::memcpy(&single, at, 4);
        value = single;
      } else {
        std::memcpy(&value, at, 8);
      }
      sum.real += static_cast<long double>(value) * value;
      continue;
    }
    uint64_t bits = 0;
    for (int32_t b = 0; b < format.bytesPerSample; ++b) bits |= uint64_t{at[b]} << (8 * b);
    const uint64_t sign = uint64_t{1} << (8 * format.bytesPerSample - 1);
    const int64_t s = format.bytesPerSample == 1
                          ? static_cast<int64_t>(bits) - 128
                          : static_cast<int64_t>(bits ^ sign) - static_cast<int64_t>(sign);
    sum.integer += static_cast<unsigned __int128>(s * s);
  }
  return sum;
}

class LoudWindowRuns : public testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    if (!kernels_.Active()) GTEST_SKIP() << "instruction set not available";
  }
  test::KernelSetScope kernels_{GetParam()};
};

TEST_P(LoudWindowRuns, FrameEnergiesAreTheSumsOfSquares) {
  std::mt19937 random(5);
  for (const SampleFormat& format : Formats()) {
    SCOPED_TRACE(test::FormatName(format));
    for (const int32_t count : {0, 1, 7, 8, 15, 16, 17, 33, 100}) {
      std::vector<unsigned char> bytes = PatchyFrames(format, count, random);
      // Full scale both ways now and then: -32768 twice is 2^31, the largest 16-bit pair.
      for (int32_t i = 0; i < count; i += 5) {
        for (int32_t c = 0; c < format.channels; ++c) {
          unsigned char* at = bytes.data() + format.BytesOf(i) + c * format.bytesPerSample;
          if (format.IsFloat()) {
            test::PutFloatSample(at, format, i % 2 == 0 ? -1.0 : 1.0);
          } else {
            test::PutIntegerSample(at, format,
                                   i % 2 == 0 ? -format.FullScale() - 1 : format.FullScale());
          }
        }
      }
      std::vector<uint64_t> narrow(static_cast<size_t>(count) + 1, 7);
      std::vector<unsigned __int128> wide(static_cast<size_t>(count) + 1, 7);
      std::vector<double> real(static_cast<size_t>(count) + 1, 7.0);
      if (format.IsFloat()) {
        RealFrameEnergies(bytes.data(), count, format, real.data());
      } else if (format.bytesPerSample == 4) {
        WideFrameEnergies(bytes.data(), count, format, wide.data());
      } else {
        NarrowFrameEnergies(bytes.data(), count, format, narrow.data());
      }
      for (int32_t i = 0; i < count; ++i) {
        const SquareSum expected = SumOfSquares(bytes.data() + format.BytesOf(i), format);
        if (format.IsFloat()) {
          ASSERT_EQ(real[i], static_cast<double>(expected.real)) << "frame " << i;
        } else if (format.bytesPerSample == 4) {
          ASSERT_TRUE(wide[i] == expected.integer) << "frame " << i;
        } else {
          ASSERT_EQ(narrow[i], static_cast<uint64_t>(expected.integer)) << "frame " << i;
        }
      }
      EXPECT_EQ(narrow[count], 7u) << "a frame past the span was written";
    }
  }
}

TEST_P(LoudWindowRuns, SearchesFindTheRunsOfTheRule) {
  std::mt19937 random(11);
  for (const SampleFormat& format : Formats()) {
    SCOPED_TRACE(test::FormatName(format));
    for (const int32_t width : {1, 2, 3, 7, 64}) {
      for (int round = 0; round < 3; ++round) {
        const auto count = static_cast<int32_t>(random() % 2600);
        const std::vector<unsigned char> bytes = PatchyFrames(format, count, random);
        const LoudEnergy energy = FiveHundredths(format);
        const LoudWindowRule rule{width, energy};
        const auto begin = static_cast<int32_t>(count > 0 ? random() % (count / 3 + 1) : 0);
        const auto end = static_cast<int32_t>(count - (count > 0 ? random() % (count / 3 + 1) : 0));
        const auto most = static_cast<int32_t>(1 + random() % 300);
        SCOPED_TRACE("width " + std::to_string(width) + ", count " + std::to_string(count) +
                     ", at most " + std::to_string(most) + " frames a read");
        const FrameReader whole = MemoryReader(bytes, format);
        const FrameReader pieces = MemoryReader(bytes, format, most);
        const RunScan upward =
            test::LowestLoudWindowRunByRule(bytes.data(), begin, count, format, width, energy);
        EXPECT_EQ(LowestLoudWindowRun(whole, whole, begin, count, format, rule), upward);
        EXPECT_EQ(LowestLoudWindowRun(pieces, whole, begin, count, format, rule), upward);
        const RunScan downward =
            test::HighestLoudWindowRunByRule(bytes.data(), end, format, width, energy);
        EXPECT_EQ(HighestLoudWindowRun(whole, whole, end, format, rule), downward);
        EXPECT_EQ(HighestLoudWindowRun(whole, pieces, end, format, rule), downward);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKernelSet, LoudWindowRuns,
                         testing::Values(KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2),
                         [](const auto& paramInfo) {
                           return std::string(test::KernelSetName(paramInfo.param));
                         });

// `count` frames whose every sample is `value` (floats: value / 1024).
std::vector<unsigned char> EvenFrames(const SampleFormat& format, int32_t count, int64_t value) {
  std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesOf(count)));
  for (int64_t i = 0; i < int64_t{count} * format.channels; ++i) {
    unsigned char* at = bytes.data() + i * format.bytesPerSample;
    if (format.IsFloat()) {
      test::PutFloatSample(at, format, static_cast<double>(value) / 1024);
    } else {
      test::PutIntegerSample(at, format, value);
    }
  }
  return bytes;
}

// Windows of frames whose samples are all s: 2 * W * C * s * s against C * W * T * T, so loud
// exactly when 2 * s * s >= T * T, whatever W and C.
TEST(LoudWindowBoundary, ExactlyAtTheThresholdIsLoudAndOneStepBelowIsNot) {
  struct Case {
    SampleFormat format;
    int64_t sample;
  };
  const Case cases[] = {
      {{kU, 1, 1}, 5},       {{kU, 1, 3}, -7},
      {{kS, 2, 1}, 23},      {{kS, 2, 2}, 733},
      {{kS, 2, 6}, -40},     {{kS, 2, 32}, 100},
      {{kS, 3, 2}, 9000},    {{kS, 3, 6}, -123456},
      {{kS, 4, 1}, 1 << 20}, {{kS, 4, 6}, -(int64_t{1} << 30)},
      {{kF, 4, 2}, 37},      {{kF, 8, 6}, -300},
  };
  for (const Case& c : cases) {
    for (const int32_t width : {1, 5, 882}) {
      SCOPED_TRACE(test::FormatName(c.format) + ", window " + std::to_string(width));
      const int32_t count = 3 * width;
      const std::vector<unsigned char> bytes = EvenFrames(c.format, count, c.sample);
      const FrameReader read = MemoryReader(bytes, c.format);
      const double s = c.format.IsFloat() ? static_cast<double>(c.sample) / 1024 : 0.0;
      const LoudEnergy at =
          c.format.IsFloat() ? LoudEnergy{0, 2 * s * s} : LoudEnergy{2 * c.sample * c.sample, 0.0};
      const LoudEnergy above = c.format.IsFloat() ? LoudEnergy{0, std::nextafter(2 * s * s, 1.0)}
                                                  : LoudEnergy{2 * c.sample * c.sample + 1, 0.0};
      // 2W + 1 windows, all of them loud, or none.
      EXPECT_EQ(LowestLoudWindowRun(read, read, 0, count, c.format, {width, at}),
                (RunScan{true, 0, 0}));
      EXPECT_EQ(LowestLoudWindowRun(read, read, 0, count, c.format, {width, above}), RunScan{});
      EXPECT_EQ(HighestLoudWindowRun(read, read, count, c.format, {width, at}),
                (RunScan{true, count, 0}));
      EXPECT_EQ(HighestLoudWindowRun(read, read, count, c.format, {width, above}), RunScan{});
    }
  }
}

// A burst of k loud frames in silence makes the W + k - 1 windows that hold any of it loud: a
// burst of W frames (2W - 1 windows) never ends the silence, whatever its level; one of W + 1
// frames (2W windows) does, at the first window that holds it.
TEST(LoudWindowBursts, ABurstNoLongerThanTheWindowIsNoSound) {
  constexpr SampleFormat kStereo{kS, 2, 2};
  constexpr int32_t kWidth = 40;
  constexpr int32_t kCount = 1000;
  constexpr int32_t kBurst = 500;
  const LoudEnergy energy{33 * 33, 0.0};
  for (const int32_t length : {1, kWidth - 1, kWidth, kWidth + 1, kWidth + 2}) {
    SCOPED_TRACE("burst of " + std::to_string(length));
    std::vector<unsigned char> bytes(static_cast<size_t>(kCount) * 4, 0);
    for (int32_t i = kBurst; i < kBurst + length; ++i) {
      test::PutIntegerSample(bytes.data() + 4 * i, kStereo, -32768);
      test::PutIntegerSample(bytes.data() + 4 * i + 2, kStereo, -32768);
    }
    const FrameReader read = MemoryReader(bytes, kStereo);
    const bool sound = length > kWidth;
    const RunScan up = sound ? RunScan{true, kBurst - kWidth + 1, 0} : RunScan{};
    const RunScan down = sound ? RunScan{true, kBurst + length + kWidth - 1, 0} : RunScan{};
    const LoudWindowRule rule{kWidth, energy};
    EXPECT_EQ(LowestLoudWindowRun(read, read, 0, kCount, kStereo, rule), up);
    EXPECT_EQ(HighestLoudWindowRun(read, read, kCount, kStereo, rule), down);
  }
}

// Loud windows at the far end of the span that are fewer than 2W: how many, for the search of
// what lies beyond.
TEST(LoudWindowBursts, TheLoudWindowsAtTheFarEndAreCounted) {
  constexpr SampleFormat kMono{kS, 2, 1};
  constexpr int32_t kWidth = 10;
  const LoudEnergy energy{100, 0.0};
  std::vector<unsigned char> bytes(200 * 2, 0);
  // Frames 190 to 199 loud: windows from 181 to 190 hold some of them (the last window is 190).
  for (int32_t i = 190; i < 200; ++i) test::PutIntegerSample(bytes.data() + 2 * i, kMono, 1000);
  const FrameReader read = MemoryReader(bytes, kMono);
  EXPECT_EQ(LowestLoudWindowRun(read, read, 0, 200, kMono, {kWidth, energy}),
            (RunScan{false, 0, 10}));
  // Frames 0 to 4 loud: the windows ending at 9 to 13 hold some (the lowest window ends at 9).
  std::vector<unsigned char> low(200 * 2, 0);
  for (int32_t i = 0; i < 5; ++i) test::PutIntegerSample(low.data() + 2 * i, kMono, 1000);
  const FrameReader lowRead = MemoryReader(low, kMono);
  EXPECT_EQ(HighestLoudWindowRun(lowRead, lowRead, 200, kMono, {kWidth, energy}),
            (RunScan{false, 0, 5}));
  // No whole window: nothing to judge.
  EXPECT_EQ(LowestLoudWindowRun(read, read, 195, 200, kMono, {kWidth, energy}), RunScan{});
  EXPECT_EQ(HighestLoudWindowRun(read, read, 9, kMono, {kWidth, energy}), RunScan{});
}

// 24-bit samples of 32 channels at full scale over 4096 frames: twice the window's sum is 2^64,
// one more than 64 bits hold; the search must still find it loud at 0 dB.
TEST(LoudWindowSums, SumsPastSixtyFourBitsStayExact) {
  constexpr SampleFormat kWide{kS, 3, 32};
  constexpr int32_t kWidth = 4096;
  const std::vector<unsigned char> bytes = EvenFrames(kWide, 2 * kWidth + 10, -(int64_t{1} << 23));
  const FrameReader read = MemoryReader(bytes, kWide);
  const int64_t fullScale = (int64_t{1} << 23) - 1;
  const LoudEnergy zeroDb{fullScale * fullScale, 0.0};
  EXPECT_EQ(LowestLoudWindowRun(read, read, 0, 2 * kWidth + 10, kWide, {kWidth, zeroDb}),
            (RunScan{false, 0, kWidth + 11}));
  // 32-bit: a window of 2^62 squares in 6 channels, twice that past 2^66.
  constexpr SampleFormat kInt32{kS, 4, 6};
  const std::vector<unsigned char> loud =
      EvenFrames(kInt32, 40, std::numeric_limits<int32_t>::min());
  const FrameReader loudRead = MemoryReader(loud, kInt32);
  const int64_t max32 = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(LowestLoudWindowRun(loudRead, loudRead, 0, 40, kInt32, {20, {max32 * max32, 0.0}}),
            (RunScan{false, 0, 21}));
}

// A NaN or an infinity (or a square that overflows) makes every window that holds it loud.
TEST(LoudWindowFloats, SamplesThatAreNotFiniteAreLoud) {
  constexpr SampleFormat kFloat{kF, 4, 2};
  for (const float odd :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3e38f}) {
    SCOPED_TRACE(odd);
    std::vector<unsigned char> bytes(100 * 8, 0);
    // Frames 40 to 52: 13 frames, so with a window of 6 there are 18 >= 12 loud windows.
    for (int32_t i = 40; i < 53; ++i) std::memcpy(bytes.data() + 8 * i + 4, &odd, 4);
    const FrameReader read = MemoryReader(bytes, kFloat);
    const LoudWindowRule rule{6, {0, 0.5}};
    EXPECT_EQ(LowestLoudWindowRun(read, read, 0, 100, kFloat, rule), (RunScan{true, 35, 0}));
    EXPECT_EQ(HighestLoudWindowRun(read, read, 100, kFloat, rule), (RunScan{true, 58, 0}));
  }
}

}  // namespace
}  // namespace quorvel
