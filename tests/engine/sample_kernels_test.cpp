// SPDX-License-Identifier: MIT
#include "engine/sample_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "support/kernel_set_scope.h"

namespace quorvel {
namespace {

// The loops as the level pass states them, one sample at a time.
void ReferenceRange(const std::vector<int16_t>& samples, int16_t& minSample, int16_t& maxSample) {
  for (int16_t s : samples) {
    if (s < minSample) {
      minSample = s;
    } else if (s > maxSample) {
      maxSample = s;
    }
  }
}

int16_t ReferenceScale(int16_t s, int32_t gain) {
  return static_cast<int16_t>((static_cast<int32_t>(s) * gain) >> 13);
}

// The largest magnitude whose product with the gain stays within 32 bits.
int32_t LargestSafeSample(int32_t gain) {
  return static_cast<int32_t>(std::min<int64_t>(32768, std::numeric_limits<int32_t>::max() / gain));
}

// Runs each test once per instruction set that this processor has, and restores the default.
class SampleKernels : public ::testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    if (!kernels_.Active()) GTEST_SKIP() << "instruction set not available";
  }

 private:
  test::KernelSetScope kernels_{GetParam()};
};

std::vector<int16_t> RandomSamples(std::mt19937& random, size_t count, int32_t limit) {
  std::uniform_int_distribution<int32_t> value(-limit, std::min(limit, 32767));
  std::vector<int16_t> samples(count);
  for (int16_t& s : samples) s = static_cast<int16_t>(value(random));
  return samples;
}

TEST_P(SampleKernels, RangeMatchesReferenceForEveryLengthAndPlaceOfTheExtremes) {
  std::mt19937 random(11);
  for (size_t count = 0; count <= 70; ++count) {
    for (size_t place = 0; place < count; place += 7) {
      for (int16_t extreme : {int16_t{-32768}, int16_t{32767}}) {
        // Starts one sample into the buffer, so the vector loads are not aligned either.
        std::vector<int16_t> buffer = RandomSamples(random, count + 1, 1000);
        buffer[1 + place] = extreme;
        const std::vector<int16_t> samples(buffer.begin() + 1, buffer.end());
        int16_t low = 0, high = 0, expectedLow = 0, expectedHigh = 0;
        ExtendSampleRange(buffer.data() + 1, count, low, high);
        ReferenceRange(samples, expectedLow, expectedHigh);
        ASSERT_EQ(low, expectedLow) << "count " << count << " place " << place;
        ASSERT_EQ(high, expectedHigh) << "count " << count << " place " << place;
      }
    }
  }
}

TEST_P(SampleKernels, RangeCarriesTheEarlierBlocksRange) {
  const std::vector<int16_t> block(100, 3);
  int16_t low = -20, high = 40;
  ExtendSampleRange(block.data(), block.size(), low, high);
  EXPECT_EQ(low, -20);
  EXPECT_EQ(high, 40);
  const std::vector<int16_t> wider = {5, -32768, 32767, 0};
  ExtendSampleRange(wider.data(), wider.size(), low, high);
  EXPECT_EQ(low, -32768);
  EXPECT_EQ(high, 32767);
}

TEST_P(SampleKernels, ScaleMatchesReferenceForEverySampleValue) {
  // Gains of real targets (peak p and target t give 2^28 * t / (p + 1)) and the edges of the
  // 16-bit split of the gain.
  const std::vector<int32_t> gains = {259,   4096,  8030,   8191,    8192,     8193,     8359,
                                      12288, 16384, 32767,  32768,   32769,    65535,    65536,
                                      65537, 98304, 131071, 8388608, 16777216, 134217728};
  std::vector<int16_t> all;
  for (int32_t s = -32768; s <= 32767; ++s) all.push_back(static_cast<int16_t>(s));
  for (int32_t gain : gains) {
    const int32_t limit = LargestSafeSample(gain);
    std::vector<int16_t> samples;
    for (int16_t s : all) {
      if (-limit <= s && s < limit) samples.push_back(s);
    }
    std::vector<int16_t> scaled = samples;
    ScaleSamples(scaled.data(), scaled.size(), gain);
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(scaled[i], ReferenceScale(samples[i], gain))
          << "sample " << samples[i] << " gain " << gain;
    }
  }
}

// Single samples and whole blocks against values worked out by hand or by floating point.
TEST_P(SampleKernels, ScaleGivesTheWorkedValues) {
  struct Case {
    int16_t sample;
    int32_t gain;
    int16_t scaled;
  };
  const Case cases[] = {
      {-1, 8191, -1},          {1, 8191, 0},           {-3, 12288, -5},
      {3, 12288, 4},           {-32768, 8192, -32768}, {32767, 8192, 32767},
      {0, 268435456, 0},       {-1, 4096, -1},         {1, 4096, 0},
      {32767, 4096, 16383},    {-32767, 4096, -16384}, {16383, 16384, 32766},
      {-16384, 16384, -32768}, {100, 259, 3},          {-100, 259, -4},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> one = {c.sample};  // the tail loop
    ScaleSamples(one.data(), 1, c.gain);
    EXPECT_EQ(one[0], c.scaled) << c.sample << " * " << c.gain;
    std::vector<int16_t> block(33, c.sample);  // vector part and tail alike
    ScaleSamples(block.data(), block.size(), c.gain);
    for (int16_t s : block) ASSERT_EQ(s, c.scaled) << c.sample << " * " << c.gain;
  }
}

TEST_P(SampleKernels, ScaleAgainstTheExactQuotientForEveryLength) {
  std::mt19937 random(23);
  for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{16}, size_t{33}, size_t{600}}) {
    std::vector<int16_t> samples = RandomSamples(random, 600, 16383);
    const std::vector<int16_t> before = samples;
    ScaleSamples(samples.data(), count, 12288);
    for (size_t i = 0; i < samples.size(); ++i) {
      const int16_t want =
          i < count ? static_cast<int16_t>(std::floor(before[i] * 12288 / 8192.0)) : before[i];
      ASSERT_EQ(samples[i], want) << "count " << count << ", sample " << i;
    }
  }
}

TEST_P(SampleKernels, SilenceStaysSilentUnderTheLargestGain) {
  // A file whose samples are all zero has peak 0 and so gets the gain 2^28.
  std::vector<int16_t> samples(1000, 0);
  ScaleSamples(samples.data(), samples.size(), 268435456);
  for (int16_t s : samples) ASSERT_EQ(s, 0);
}

TEST_P(SampleKernels, ScaleTouchesExactlyTheGivenSamples) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> gainOf(259, 65536);
  for (size_t count = 0; count <= 70; ++count) {
    const int32_t gain = gainOf(random);
    std::vector<int16_t> buffer = RandomSamples(random, count + 2, LargestSafeSample(gain));
    const std::vector<int16_t> before = buffer;
    ScaleSamples(buffer.data() + 1, count, gain);
    ASSERT_EQ(buffer.front(), before.front());
    ASSERT_EQ(buffer.back(), before.back()) << "count " << count;
    for (size_t i = 1; i <= count; ++i) {
      ASSERT_EQ(buffer[i], ReferenceScale(before[i], gain)) << "count " << count << " i " << i;
    }
  }
}

TEST_P(SampleKernels, ScaleMatchesReferenceOnRandomBlocks) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int32_t> peakOf(0, 32767);
  for (int round = 0; round < 200; ++round) {
    // A gain as the normalization computes it for a random peak and full-scale target, and
    // samples that stay within that peak.
    const int32_t peak = peakOf(random);
    const int32_t gain = static_cast<int32_t>(268435456LL / (peak + 1));
    std::vector<int16_t> samples = RandomSamples(random, 4099, peak);
    const std::vector<int16_t> before = samples;
    ScaleSamples(samples.data(), samples.size(), gain);
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i], ReferenceScale(before[i], gain)) << "peak " << peak << " i " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllSets, SampleKernels,
                         ::testing::Values(KernelSet::kPortable, KernelSet::kSse2,
                                           KernelSet::kAvx2),
                         [](const auto& paramInfo) {
                           return test::KernelSetName(paramInfo.param);
                         });

}  // namespace
}  // namespace quorvel
