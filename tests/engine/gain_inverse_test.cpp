// SPDX-License-Identifier: MIT
// The integer scaling undone: every sample the level pass scales comes back, and every value it
// cannot have written is refused. The scaled values come from the pass's own kernel.
#include "engine/gain_inverse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/format_kernels.h"

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

void PutInteger(unsigned char* at, int32_t bytesPerSample, int64_t value) {
  if (bytesPerSample == 1) value += 128;
  for (int32_t i = 0; i < bytesPerSample; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

int64_t GetInteger(const unsigned char* at, int32_t bytesPerSample) {
  uint64_t bits = 0;
  for (int32_t i = 0; i < bytesPerSample; ++i) bits |= uint64_t{at[i]} << (8 * i);
  if (bytesPerSample == 1) return static_cast<int64_t>(bits) - 128;
  const int shift = 64 - 8 * bytesPerSample;
  return static_cast<int64_t>(bits << shift) >> shift;
}

SampleFormat FormatOf(int32_t bytesPerSample) {
  return {bytesPerSample == 1 ? SampleKind::kUnsignedInt : SampleKind::kSignedInt, bytesPerSample,
          1};
}

int64_t Lowest(int32_t bytes) {
  return -(int64_t{1} << (8 * bytes - 1));
}
int64_t Highest(int32_t bytes) {
  return (int64_t{1} << (8 * bytes - 1)) - 1;
}

// The sample as the level pass scales it (its own kernel), kept as the file keeps it.
int64_t Scaled(int64_t sample, int32_t bytes, int64_t gain) {
  Bytes at(static_cast<size_t>(bytes));
  PutInteger(at.data(), bytes, sample);
  ScaleIntegerSamples(at.data(), 1, FormatOf(bytes), gain);
  return GetInteger(at.data(), bytes);
}

// Whether the pass can use `gain` on `sample`: the exact product fits the format, as the gain of
// a file whose peak the sample does not pass keeps it.
bool FitsScaled(int64_t sample, int32_t bytes, int64_t gain) {
  const __int128 product = static_cast<__int128>(sample) * gain;
  const __int128 scaled = product >= 0 ? product / 8192 : -((-product + 8191) / 8192);
  return scaled >= Lowest(bytes) && scaled <= Highest(bytes);
}

// The value turned back, or nothing when the inverse refuses it.
std::optional<int64_t> Inverted(int64_t value, int32_t bytes, const GainInverse& inverse) {
  Bytes at(static_cast<size_t>(bytes));
  PutInteger(at.data(), bytes, value);
  if (inverse.Apply(at.data(), 1) != 1) {
    Bytes unchanged(static_cast<size_t>(bytes));
    PutInteger(unchanged.data(), bytes, value);
    EXPECT_EQ(at, unchanged) << "a refused sample is left as it was";
    return std::nullopt;
  }
  return GetInteger(at.data(), bytes);
}

TEST(GainInverse, OnlyAGainOfAtLeastUnityIsInvertible) {
  EXPECT_FALSE(GainIsInvertible(8191));
  EXPECT_TRUE(GainIsInvertible(8192));
  EXPECT_FALSE(GainIsInvertible(0));
  // Below unity two samples meet: 1 and 0 both scale to 0.
  EXPECT_EQ(Scaled(1, 2, 8191), Scaled(0, 2, 8191));
}

struct ExhaustiveCase {
  const char* name;
  int32_t bytes;
  int64_t gain;
};

// Every value of the format: those the scaling writes turn back into their one sample, the
// others are refused.
class Exhaustive : public testing::TestWithParam<ExhaustiveCase> {};

TEST_P(Exhaustive, EverySampleComesBackAndEveryOtherValueIsRefused) {
  const auto [name, bytes, gain] = GetParam();
  std::map<int64_t, int64_t> originalOf;
  for (int64_t s = Lowest(bytes); s <= Highest(bytes); ++s) {
    if (!FitsScaled(s, bytes, gain)) continue;
    const int64_t scaled = Scaled(s, bytes, gain);
    ASSERT_FALSE(originalOf.contains(scaled)) << "two samples scale to " << scaled;
    originalOf[scaled] = s;
  }
  ASSERT_GT(originalOf.size(), 2u);
  const GainInverse inverse(FormatOf(bytes), gain);
  for (int64_t value = Lowest(bytes); value <= Highest(bytes); ++value) {
    const auto found = originalOf.find(value);
    const std::optional<int64_t> back = Inverted(value, bytes, inverse);
    if (found == originalOf.end()) {
      EXPECT_FALSE(back.has_value()) << "value " << value << " is no scaled sample";
    } else {
      ASSERT_TRUE(back.has_value()) << "value " << value;
      EXPECT_EQ(*back, found->second) << "value " << value;
    }
  }
}

// Unity; the smallest step above it; gains that leave gaps of one and of many values; the
// largest gain a peak of 1 takes (2^13 x full scale, as the 8-bit rule gives it).
INSTANTIATE_TEST_SUITE_P(
    Gains, Exhaustive,
    testing::Values(ExhaustiveCase{"U8Unity", 1, 8192}, ExhaustiveCase{"U8JustAbove", 1, 8193},
                    ExhaustiveCase{"U8Double", 1, 16384}, ExhaustiveCase{"U8Odd", 1, 23071},
                    ExhaustiveCase{"U8PeakOfOne", 1, 8192 * 127},
                    ExhaustiveCase{"S16Unity", 2, 8192}, ExhaustiveCase{"S16JustAbove", 2, 8193},
                    ExhaustiveCase{"S16ThreeDb", 2, 11585}, ExhaustiveCase{"S16Double", 2, 16384},
                    ExhaustiveCase{"S16Large", 2, 8192 * 300 + 7}),
    [](const testing::TestParamInfo<ExhaustiveCase>& param) { return param.param.name; });

struct WideCase {
  const char* name;
  int32_t bytes;
  int64_t gain;
};

// 24 and 32-bit samples: the ends of the range the gain can't clip, the samples around zero,
// and a spread of others; each comes back, and a value between two scaled neighbours is refused.
class Wide : public testing::TestWithParam<WideCase> {};

TEST_P(Wide, BoundariesComeBackAndTheValuesBetweenAreRefused) {
  const auto [name, bytes, gain] = GetParam();
  // The largest magnitudes the gain keeps in range.
  const int64_t high =
      static_cast<int64_t>((static_cast<__int128>(Highest(bytes) + 1) * 8192 - 1) / gain);
  const int64_t low = -static_cast<int64_t>((static_cast<__int128>(-Lowest(bytes)) * 8192) / gain);
  ASSERT_TRUE(FitsScaled(high, bytes, gain) && FitsScaled(low, bytes, gain));
  ASSERT_FALSE(FitsScaled(high + 1, bytes, gain));
  ASSERT_FALSE(FitsScaled(low - 1, bytes, gain));
  std::vector<int64_t> samples = {low, low + 1, -2, -1, 0, 1, 2, high - 1, high};
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> spread(low, high);
  for (int i = 0; i < 20000; ++i) samples.push_back(spread(random));
  const GainInverse inverse(FormatOf(bytes), gain);
  for (const int64_t s : samples) {
    if (s < low || s > high) continue;
    const int64_t scaled = Scaled(s, bytes, gain);
    const std::optional<int64_t> back = Inverted(scaled, bytes, inverse);
    ASSERT_TRUE(back.has_value()) << "sample " << s;
    EXPECT_EQ(*back, s);
    // Every value after it up to the next sample's is refused.
    if (s < high) {
      const int64_t next = Scaled(s + 1, bytes, gain);
      for (int64_t between = scaled + 1; between < next && between < scaled + 4; ++between) {
        EXPECT_FALSE(Inverted(between, bytes, inverse).has_value()) << "value " << between;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gains, Wide,
    testing::Values(WideCase{"S24Unity", 3, 8192}, WideCase{"S24JustAbove", 3, 8193},
                    WideCase{"S24ThreeDb", 3, 11585},
                    WideCase{"S24PeakOfOne", 3, 8192 * ((int64_t{1} << 23) - 1)},
                    WideCase{"S32Unity", 4, 8192}, WideCase{"S32JustAbove", 4, 8193},
                    WideCase{"S32Large", 4, 8192 * 1000 + 1},
                    WideCase{"S32PeakOfOne", 4, 8192 * ((int64_t{1} << 31) - 1)}),
    [](const testing::TestParamInfo<WideCase>& param) { return param.param.name; });

TEST(GainInverse, ABlockStopsAtItsFirstValueWithoutAnOriginal) {
  // 16-bit, a gain of 2: only even values are scaled samples.
  Bytes block(8);
  for (int i = 0; i < 4; ++i) PutInteger(block.data() + 2 * i, 2, std::vector{2, -4, 5, 6}[i]);
  EXPECT_EQ(InvertGain(block.data(), 4, FormatOf(2), 16384), 2u);
  EXPECT_EQ(GetInteger(block.data(), 2), 1);
  EXPECT_EQ(GetInteger(block.data() + 2, 2), -2);
  EXPECT_EQ(GetInteger(block.data() + 4, 2), 5) << "the refused sample is left as it was";
  EXPECT_EQ(GetInteger(block.data() + 6, 2), 6) << "nothing after it is touched";
}

}  // namespace
}  // namespace quorvel
