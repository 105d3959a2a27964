// SPDX-License-Identifier: MIT
// The level-pass kernels of every sample format in every instruction set against the portable
// loops, byte for byte.
#include "engine/format_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/kernel_set_scope.h"

namespace quorvel {
namespace {

struct NamedFormat {
  const char* name;
  SampleFormat format;
};

constexpr NamedFormat kFormats[] = {
    {"U8", {SampleKind::kUnsignedInt, 1, 1}}, {"S16", {SampleKind::kSignedInt, 2, 2}},
    {"S24", {SampleKind::kSignedInt, 3, 1}},  {"S32", {SampleKind::kSignedInt, 4, 2}},
    {"F32", {SampleKind::kFloat, 4, 2}},      {"F64", {SampleKind::kFloat, 8, 1}},
};

using Bytes = std::vector<unsigned char>;

Bytes RandomBytes(std::mt19937& random, size_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes bytes(count);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(random));
  return bytes;
}

void PutInteger(unsigned char* at, int32_t bytesPerSample, int64_t value) {
  if (bytesPerSample == 1) value += 128;
  for (int32_t i = 0; i < bytesPerSample; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutFloat(unsigned char* at, int32_t bytesPerSample, double value) {
  if (bytesPerSample == 4) {
    const auto single = static_cast<float>(value);
    std::memcpy(at, &single, 4);
  } else {
    std::memcpy(at, &value, 8);
  }
}

// The values where the kernels' arithmetic has its edges: full scale both ways and the most
// negative integer; for floats the non-finite values, both zeros, the largest and the smallest
// magnitudes.
std::vector<double> EdgeValues(const SampleFormat& format) {
  if (format.IsFloat()) {
    const double largest = format.bytesPerSample == 4 ? std::numeric_limits<float>::max()
                                                      : std::numeric_limits<double>::max();
    const double tiny = format.bytesPerSample == 4 ? std::numeric_limits<float>::denorm_min()
                                                   : std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    return {1.0,
            -1.0,
            0.0,
            -0.0,
            std::numeric_limits<double>::quiet_NaN(),
            -std::numeric_limits<double>::quiet_NaN(),
            inf,
            -inf,
            largest,
            -largest,
            tiny,
            -tiny,
            0.999999,
            -0.5};
  }
  const auto full = static_cast<double>(format.FullScale());
  return {full, -full, -full - 1, 0.0, 1.0, -1.0, full - 1, -full + 1};
}

Bytes EdgeSamples(const SampleFormat& format, std::mt19937& random, size_t count) {
  const std::vector<double> edges = EdgeValues(format);
  std::uniform_int_distribution<size_t> pick(0, edges.size() - 1);
  const auto size = static_cast<size_t>(format.bytesPerSample);
  Bytes bytes(count * size);
  for (size_t i = 0; i < count; ++i) {
    const double value = edges[pick(random)];
    if (format.IsFloat()) {
      PutFloat(&bytes[i * size], format.bytesPerSample, value);
    } else {
      PutInteger(&bytes[i * size], format.bytesPerSample, static_cast<int64_t>(value));
    }
  }
  return bytes;
}

// `samples` at byte `offset` of a buffer whose other bytes are large values of either sign
// (0x80 before, 0x7F after, which no range of the samples may take in).
Bytes Guarded(const Bytes& samples, size_t offset) {
  Bytes bytes(offset, 0x80);
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  bytes.insert(bytes.end(), 16, 0x7F);
  return bytes;
}

// Integer samples no larger than `peak` in magnitude, as the scaling gets them for a gain made
// from that peak.
Bytes SamplesWithin(const SampleFormat& format, std::mt19937& random, size_t count, int64_t peak) {
  std::uniform_int_distribution<int64_t> value(-peak, peak);
  const auto size = static_cast<size_t>(format.bytesPerSample);
  Bytes bytes(count * size);
  for (size_t i = 0; i < count; ++i)
    PutInteger(&bytes[i * size], format.bytesPerSample, value(random));
  return bytes;
}

// The gain of the normalization for a peak and a target of full scale: 2^28 / (peak + 1) for
// 16 bits, 2^13 * F / peak for the others.
int64_t GainFor(const SampleFormat& format, int64_t peak) {
  if (format.bytesPerSample == 2) {
    return static_cast<int64_t>(std::ldexp(1.0L, 12 + format.BitsPerSample()) / (peak + 1));
  }
  return static_cast<int64_t>(8192.0 * static_cast<double>(format.FullScale()) /
                              static_cast<double>(peak));
}

class FormatKernels : public testing::TestWithParam<std::tuple<NamedFormat, KernelSet>> {
 protected:
  void SetUp() override {
    if (!KernelSetAvailable(Set())) GTEST_SKIP() << "instruction set not available";
  }
  const SampleFormat& Format() const { return std::get<0>(GetParam()).format; }
  KernelSet Set() const { return std::get<1>(GetParam()); }
  size_t SampleBytes() const { return static_cast<size_t>(Format().bytesPerSample); }
  // Every length up to a few of the widest vector loops' groups (32 samples) and its tails.
  static std::vector<size_t> Lengths() {
    std::vector<size_t> lengths;
    for (size_t count = 0; count <= 36; ++count) lengths.push_back(count);
    for (const size_t count :
         {size_t{41}, size_t{47}, size_t{63}, size_t{64}, size_t{66}, size_t{70}})
      lengths.push_back(count);
    return lengths;
  }
  // Byte offsets of the first sample: every start within a 4-byte word. The 16-bit kernels take
  // their samples as int16_t, so those start at even offsets only.
  std::vector<size_t> Offsets() const {
    if (Format().bytesPerSample == 2) return {0, 2};
    return {0, 1, 2, 3};
  }

  // The range of `count` samples at byte `offset` of `bytes`, added to `start`, in the set under
  // test and in the portable loop; both must be the same bit for bit.
  void ExpectSameRange(const Bytes& bytes, size_t offset, size_t count, const SampleRange& start,
                       const std::string& what) {
    SampleRange portable = start;
    SampleRange tested = start;
    {
      const test::KernelSetScope kernels(KernelSet::kPortable);
      ExtendRange(bytes.data() + offset, count, Format(), portable);
    }
    {
      const test::KernelSetScope kernels(Set());
      ExtendRange(bytes.data() + offset, count, Format(), tested);
    }
    ASSERT_EQ(tested.low, portable.low) << what;
    ASSERT_EQ(tested.high, portable.high) << what;
    ASSERT_EQ(std::memcmp(&tested.magnitude, &portable.magnitude, sizeof(double)), 0)
        << what << ": " << tested.magnitude << " against " << portable.magnitude;
  }

  // Scales `count` samples at byte `offset` of a copy of `bytes` in both ways; the whole buffers
  // (so also the bytes around the samples) must be the same.
  void ExpectSameScaling(const Bytes& bytes, size_t offset, size_t count, double gain,
                         const std::string& what) {
    Bytes portable = bytes;
    Bytes tested = bytes;
    const auto scale = [&](Bytes& out) {
      if (Format().IsFloat()) {
        ScaleFloatSamples(out.data() + offset, count, Format(), gain);
      } else {
        ScaleIntegerSamples(out.data() + offset, count, Format(), static_cast<int64_t>(gain));
      }
    };
    {
      const test::KernelSetScope kernels(KernelSet::kPortable);
      scale(portable);
    }
    {
      const test::KernelSetScope kernels(Set());
      scale(tested);
    }
    ASSERT_TRUE(tested == portable) << what << ", gain " << gain;
  }

  // Gains near the ends of what the normalization gives and of the vector loops' lanes.
  std::vector<double> Gains() const {
    if (Format().IsFloat()) {
      return {1.0, 0.5, 2.0, 1.0 / 3.0, 0.98765432109876543, 1e-30, 1e30, 1e300, 3e-300};
    }
    const int64_t full = Format().FullScale();
    if (Format().bytesPerSample == 2) {
      // The 16-bit kernels take gains below 2^29, what the normalization gives 16-bit files.
      return {0.0,
              1.0,
              8191.0,
              8192.0,
              8193.0,
              static_cast<double>(GainFor(Format(), full)),
              static_cast<double>(GainFor(Format(), 1000)),
              536870911.0};
    }
    return {0.0,
            1.0,
            8191.0,
            8192.0,
            8193.0,
            static_cast<double>(GainFor(Format(), full)),
            static_cast<double>(GainFor(Format(), full / 3)),
            static_cast<double>(GainFor(Format(), 1000)),
            static_cast<double>(GainFor(Format(), 1)),
            2147483647.0,
            2147483648.0};
  }
  // The largest sample magnitude for which a gain's results stay within 64 bits.
  int64_t PeakFor(double gain) const {
    const int64_t full = Format().FullScale() + 1;
    if (gain < 1.0) return full;
    return std::min<int64_t>(full, static_cast<int64_t>(std::ldexp(1.0, 61) / gain));
  }
};

TEST_P(FormatKernels, RangeOfEveryLengthAndStart) {
  std::mt19937 random(7);
  for (const size_t count : Lengths()) {
    for (const size_t offset : Offsets()) {
      const std::string what =
          "count " + std::to_string(count) + " offset " + std::to_string(offset);
      ExpectSameRange(Guarded(RandomBytes(random, count * SampleBytes()), offset), offset, count,
                      {}, "noise, " + what);
      ExpectSameRange(Guarded(EdgeSamples(Format(), random, count), offset), offset, count, {},
                      "edges, " + what);
      // Up to the end of the buffer: a load past its samples is an error under the sanitizers.
      ExpectSameRange(RandomBytes(random, count * SampleBytes()), 0, count, {}, "exact, " + what);
    }
  }
}

TEST_P(FormatKernels, RangeCarriesTheEarlierBlocksAndFindsALateExtreme) {
  std::mt19937 random(9);
  const size_t count = 1029;
  // Samples at a tenth of full scale with one edge value at each place in turn: the vector
  // lanes, the last group and the tail all have to see it.
  for (const double edge : EdgeValues(Format())) {
    for (const size_t place : {size_t{0}, size_t{5}, size_t{1020}, size_t{1024}, size_t{1028}}) {
      Bytes bytes(count * SampleBytes());
      for (size_t i = 0; i < count; ++i) {
        const double value = i == place ? edge : 0.1 * std::sin(static_cast<double>(i));
        if (Format().IsFloat()) {
          PutFloat(&bytes[i * SampleBytes()], Format().bytesPerSample, value);
        } else {
          PutInteger(&bytes[i * SampleBytes()], Format().bytesPerSample,
                     i == place
                         ? static_cast<int64_t>(edge)
                         : static_cast<int64_t>(value * static_cast<double>(Format().FullScale())));
        }
      }
      const std::string what = "edge " + std::to_string(edge) + " at " + std::to_string(place);
      ExpectSameRange(bytes, 0, count, {}, what);
      SampleRange earlier;
      earlier.low = Format().IsFloat() ? 0 : -Format().FullScale() / 2;
      earlier.high = Format().IsFloat() ? 0 : Format().FullScale() / 2;
      earlier.magnitude = Format().IsFloat() ? 0.75 : 0.0;
      ExpectSameRange(bytes, 0, count, earlier, what + " after an earlier block");
    }
  }
  const Bytes noise = RandomBytes(random, 20003 * SampleBytes());
  ExpectSameRange(noise, 0, 20003, {}, "a block of noise");
}

TEST_P(FormatKernels, ScalingOfEveryLengthAndStart) {
  std::mt19937 random(13);
  for (const double gain : Gains()) {
    const int64_t peak = PeakFor(gain);
    for (const size_t count : Lengths()) {
      for (const size_t offset : Offsets()) {
        const std::string what =
            "count " + std::to_string(count) + " offset " + std::to_string(offset);
        // From the start of the buffer to its end (a load or store past the samples is an error
        // under the sanitizers), else with samples in front of and after the scaled ones, which
        // must stay as they are.
        const auto place = [&](const Bytes& samples) {
          return offset == 0 ? samples : Guarded(samples, offset);
        };
        if (Format().IsFloat()) {
          ExpectSameScaling(place(RandomBytes(random, count * SampleBytes())), offset, count, gain,
                            "noise, " + what);
        } else {
          ExpectSameScaling(place(SamplesWithin(Format(), random, count, peak)), offset, count,
                            gain, "samples, " + what);
        }
        // Any sample times a gain that fits a lane stays within 64 bits.
        if (Format().IsFloat() || gain <= 2147483648.0) {
          ExpectSameScaling(place(EdgeSamples(Format(), random, count)), offset, count, gain,
                            "edges, " + what);
        }
      }
    }
  }
}

TEST_P(FormatKernels, ScalingOfLongBlocksWithTheGainsOfRandomPeaks) {
  std::mt19937 random(17);
  const size_t count = 4099;
  for (int round = 0; round < 8; ++round) {
    if (Format().IsFloat()) {
      std::uniform_real_distribution<double> peak(1e-6, 4.0);
      ExpectSameScaling(RandomBytes(random, count * SampleBytes()), 0, count, 1.0 / peak(random),
                        "noise");
    } else {
      std::uniform_int_distribution<int64_t> peakOf(1, Format().FullScale() + 1);
      const int64_t peak = peakOf(random);
      ExpectSameScaling(SamplesWithin(Format(), random, count, peak), 0, count,
                        static_cast<double>(GainFor(Format(), peak)),
                        "peak " + std::to_string(peak));
    }
  }
}

// The lane extremes of every length and start in the set under test and in the portable loop,
// from no samples seen and after earlier ones; the doubles compared as values (the order of the
// comparisons may keep +0.0 where the portable loop keeps -0.0).
void ExpectSameLanes(const Bytes& bytes, size_t offset, size_t count, const SampleFormat& format,
                     KernelSet set, const LaneExtremes& start, const std::string& what) {
  LaneExtremes portable = start;
  LaneExtremes tested = start;
  {
    const test::KernelSetScope kernels(KernelSet::kPortable);
    ExtendLaneExtremes(bytes.data() + offset, count, format, portable);
  }
  {
    const test::KernelSetScope kernels(set);
    ExtendLaneExtremes(bytes.data() + offset, count, format, tested);
  }
  ASSERT_EQ(tested.low, portable.low) << what;
  ASSERT_EQ(tested.high, portable.high) << what;
  ASSERT_EQ(tested.lowReal, portable.lowReal) << what;
  ASSERT_EQ(tested.highReal, portable.highReal) << what;
}

TEST_P(FormatKernels, LaneExtremesOfEveryLengthAndStart) {
  std::mt19937 random(19);
  LaneExtremes earlier;
  earlier.low = {-3, 5};
  earlier.high = {4, 6};
  earlier.lowReal = {-0.25, 0.5};
  earlier.highReal = {0.25, 0.75};
  for (const size_t count : Lengths()) {
    for (const size_t offset : Offsets()) {
      const std::string what =
          "count " + std::to_string(count) + " offset " + std::to_string(offset);
      ExpectSameLanes(Guarded(RandomBytes(random, count * SampleBytes()), offset), offset, count,
                      Format(), Set(), {}, "noise, " + what);
      ExpectSameLanes(Guarded(EdgeSamples(Format(), random, count), offset), offset, count,
                      Format(), Set(), earlier, "edges after earlier ones, " + what);
      ExpectSameLanes(RandomBytes(random, count * SampleBytes()), 0, count, Format(), Set(), {},
                      "exact, " + what);
    }
  }
  // One extreme at each place in turn, in either lane, among the lanes of long groups.
  const size_t count = 1029;
  for (const double edge : EdgeValues(Format())) {
    for (const size_t place : {size_t{0}, size_t{1}, size_t{62}, size_t{63}, size_t{1028}}) {
      Bytes bytes = EdgeSamples(Format(), random, count);
      for (size_t i = 0; i < count; ++i) {
        const double value = i == place ? edge : 0.0;
        if (Format().IsFloat()) {
          PutFloat(&bytes[i * SampleBytes()], Format().bytesPerSample, value);
        } else {
          PutInteger(&bytes[i * SampleBytes()], Format().bytesPerSample,
                     static_cast<int64_t>(value));
        }
      }
      ExpectSameLanes(bytes, 0, count, Format(), Set(), {},
                      "edge " + std::to_string(edge) + " at " + std::to_string(place));
    }
  }
}

// The lanes worked out by hand: even samples in lane 0, odd ones in lane 1, 8 bits less 128, a
// NaN as 0 and the infinities kept; in every set and past the widest vector group.
TEST(FormatKernelsWorked, LaneExtremesSplitTheSamplesByTheirPlace) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    SampleFormat format;
    std::vector<double> values;  // repeated to 70 samples
    std::array<int64_t, 2> low;
    std::array<int64_t, 2> high;
    std::array<double, 2> lowReal;
    std::array<double, 2> highReal;
  };
  const LaneExtremes none;
  const std::vector<Case> cases = {
      {"U8",
       {SampleKind::kUnsignedInt, 1, 2},
       {-128, 127, 5, -5},
       {-128, -5},
       {5, 127},
       none.lowReal,
       none.highReal},
      {"S16",
       {SampleKind::kSignedInt, 2, 2},
       {-32768, 1, 32767, 2},
       {-32768, 1},
       {32767, 2},
       none.lowReal,
       none.highReal},
      {"S24",
       {SampleKind::kSignedInt, 3, 2},
       {7, -8388608, 8388607, 0},
       {7, -8388608},
       {8388607, 0},
       none.lowReal,
       none.highReal},
      {"S32",
       {SampleKind::kSignedInt, 4, 2},
       {0, 2147483647, -2147483648.0, 3},
       {-2147483648, 3},
       {0, 2147483647},
       none.lowReal,
       none.highReal},
      {"F32",
       {SampleKind::kFloat, 4, 2},
       {nan, -0.5, 0.25, inf},
       none.low,
       none.high,
       {0.0, -0.5},
       {0.25, inf}},
      {"F64",
       {SampleKind::kFloat, 8, 2},
       {-inf, nan, 2.5, -nan},
       none.low,
       none.high,
       {-inf, 0.0},
       {2.5, 0.0}},
  };
  for (const KernelSet set : {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2}) {
    const test::KernelSetScope kernels(set);
    if (!kernels.Active()) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + test::KernelSetName(set));
      const auto size = static_cast<size_t>(c.format.bytesPerSample);
      Bytes bytes(70 * size);
      for (size_t i = 0; i < 70; ++i) {
        const double value = c.values[i % c.values.size()];
        if (c.format.IsFloat()) {
          PutFloat(&bytes[i * size], c.format.bytesPerSample, value);
        } else {
          PutInteger(&bytes[i * size], c.format.bytesPerSample, static_cast<int64_t>(value));
        }
      }
      LaneExtremes extremes;
      ExtendLaneExtremes(bytes.data(), 70, c.format, extremes);
      EXPECT_EQ(extremes.low, c.low);
      EXPECT_EQ(extremes.high, c.high);
      EXPECT_EQ(extremes.lowReal, c.lowReal);
      EXPECT_EQ(extremes.highReal, c.highReal);
    }
  }
}

// A few results worked out by hand, so that the portable loops the others are held to are right.
TEST(FormatKernelsWorked, ScalingGivesTheFloorOfTheProduct) {
  const SampleFormat s24{SampleKind::kSignedInt, 3, 1};
  const SampleFormat s32{SampleKind::kSignedInt, 4, 1};
  struct Case {
    SampleFormat format;
    int64_t sample;
    int64_t gain;
    int64_t scaled;
  };
  const Case cases[] = {
      {s24, -1, 8191, -1},
      {s24, 1, 8191, 0},
      {s24, -8388608, 8191, -8387584},
      {s24, 8388607, 8191, 8387583},
      {s24, -3, 12288, -5},
      {s32, -2147483648, 8192, -2147483648},
      {s32, 2147483647, 4096, 1073741823},
      {s32, -2147483647, 4096, -1073741824},
      {s32, 1000, 2147483647, 262143999},
      {s32, -1000, 2147483647, -262144000},
  };
  for (const KernelSet set : {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2}) {
    const test::KernelSetScope kernels(set);
    if (!kernels.Active()) continue;
    for (const Case& c : cases) {
      // 33 samples: the vector loops and the tail alike.
      const auto size = static_cast<size_t>(c.format.bytesPerSample);
      Bytes bytes(33 * size);
      for (size_t i = 0; i < 33; ++i)
        PutInteger(&bytes[i * size], c.format.bytesPerSample, c.sample);
      ScaleIntegerSamples(bytes.data(), 33, c.format, c.gain);
      for (size_t i = 0; i < 33; ++i) {
        ASSERT_EQ(IntegerSampleAt(&bytes[i * size], c.format.bytesPerSample), c.scaled)
            << test::KernelSetName(set) << ": " << c.sample << " * " << c.gain;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndSet, FormatKernels,
                         testing::Combine(testing::ValuesIn(kFormats),
                                          testing::Values(KernelSet::kPortable, KernelSet::kSse2,
                                                          KernelSet::kAvx2)),
                         [](const auto& paramInfo) {
                           return std::string(std::get<0>(paramInfo.param).name) + "_" +
                                  test::KernelSetName(std::get<1>(paramInfo.param));
                         });

}  // namespace
}  // namespace quorvel
