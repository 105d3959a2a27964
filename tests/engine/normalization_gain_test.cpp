// SPDX-License-Identifier: MIT
// The normalization gain of integer samples: 16 bits (and silence) by 2^(12 + B) * target /
// (peak + 1), 8, 24 and 32 bits by 2^13 * F * target / peak in double, both rounded down. Worked
// values, the cases where the double arithmetic rounds up to a whole gain, and over every target
// and peaks near 1 and near full scale: no scaled sample leaves the format's range, the vector
// kernels scale with every such gain as the rule says, and a second run finds nothing to do.
#include "engine/normalization_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/format_kernels.h"
#include "engine/sample_kernels.h"
#include "engine/wav_file.h"
#include "settings/trim_settings.h"
#include "support/format_wav.h"
#include "support/kernel_set_scope.h"
#include "support/loud_rule.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

constexpr SampleFormat kU8{SampleKind::kUnsignedInt, 1, 1};
constexpr SampleFormat kS16{SampleKind::kSignedInt, 2, 1};
constexpr SampleFormat kS24{SampleKind::kSignedInt, 3, 1};
constexpr SampleFormat kS32{SampleKind::kSignedInt, 4, 1};

// Targets just below k / (2^13 * F) for which 2^13 * F * target in double rounds up to the whole
// number k: the gain of a peak of 1 is then k, where the exact quotient's floor is k - 1.
constexpr double kRoundsUp8 = 0.500000961183563;    // k = 520193
constexpr double kRoundsUp24 = 0.5000000000145519;  // k = 34359734273
constexpr double kRoundsUp32 = 0.5000000000000568;  // k = 8796093018113
// The same for peaks that divide k, where dividing first (target / peak) gives one less: 8 bits,
// k = 936345 = 5 * 187269; 24 bits, k = 61847521718 = 19 * 3255132722.
constexpr double kRoundsUpOver5 = 0.8999994232898622;
constexpr double kRoundsUpOver19 = 0.9000000004132744;

int64_t FullScaleOf(const SampleFormat& format) {
  return (int64_t{1} << (format.BitsPerSample() - 1)) - 1;
}

// The README's decision: the peak off the target by more than 2 %, the ratio peak / F / target
// in extended precision, as a double.
bool Needed(int64_t peak, const SampleFormat& format, double target) {
  const auto ratio = static_cast<double>(static_cast<long double>(peak) /
                                         static_cast<long double>(FullScaleOf(format)) / target);
  return ratio < 0.98 || ratio > 1.02;
}

// floor(s * gain / 8192), exact.
int64_t Scaled(int64_t sample, int64_t gain) {
  const __int128 product = static_cast<__int128>(sample) * gain;
  __int128 quotient = product / 8192;
  if (product % 8192 != 0 && product < 0) --quotient;
  return static_cast<int64_t>(quotient);
}

TEST(NormalizationGain, WorkedValues) {
  const struct {
    SampleFormat format;
    int64_t peak;
    double target;
    int64_t gain;
  } cases[] = {
      // A peak of +-8 of 127: 8192 * 127 / 8 = 130048, +24.01 dB, and +-8 become +-127.
      {.format = kU8, .peak = 8, .target = 1.0, .gain = 130048},
      {.format = kU8, .peak = 1, .target = 1.0, .gain = 1040384},
      {.format = kU8, .peak = 128, .target = 1.0, .gain = 8128},
      {.format = kU8, .peak = 64, .target = 0.5, .gain = 8128},
      {.format = kU8, .peak = 0, .target = 1.0, .gain = 1048576},  // 2^20 / (0 + 1)
      // 16 bits keep their rule.
      {.format = kS16, .peak = 16383, .target = 1.0, .gain = 16384},
      {.format = kS16, .peak = 32111, .target = 1.0, .gain = 8359},
      {.format = kS16, .peak = 8, .target = 1.0, .gain = 29826161},  // 2^28 / 9
      {.format = kS16, .peak = 0, .target = 0.5, .gain = 134217728},
      {.format = kS24, .peak = 1, .target = 1.0, .gain = 68719468544},
      {.format = kS24, .peak = 8388608, .target = 1.0, .gain = 8191},
      {.format = kS24, .peak = 4194304, .target = 0.5, .gain = 8191},
      {.format = kS24, .peak = 0, .target = 1.0, .gain = 68719476736},  // 2^36
      {.format = kS32, .peak = 1, .target = 1.0, .gain = 17592186036224},
      {.format = kS32, .peak = 2147483648, .target = 1.0, .gain = 8191},
      {.format = kS32, .peak = 1073741824, .target = 0.5, .gain = 8191},
      {.format = kS32, .peak = 0, .target = 1.0, .gain = 17592186044416},  // 2^44
      // Where the double product rounds up to a whole number, that is the gain.
      {.format = kU8, .peak = 1, .target = kRoundsUp8, .gain = 520193},
      {.format = kS24, .peak = 1, .target = kRoundsUp24, .gain = 34359734273},
      {.format = kS32, .peak = 1, .target = kRoundsUp32, .gain = 8796093018113},
      {.format = kU8, .peak = 5, .target = kRoundsUpOver5, .gain = 187269},
      {.format = kS24, .peak = 19, .target = kRoundsUpOver19, .gain = 3255132722},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.BitsPerSample()) + " bits, peak " +
                 std::to_string(c.peak) + ", target " + std::to_string(c.target));
    EXPECT_EQ(IntegerNormalizationGain(c.format, c.peak, c.target), c.gain);
  }
}

// The rounding cases are real ones: target = M * 2^-53 exactly (0.5 <= target < 1), and
// 2^13 * F * M lies between (k - 1) * 2^53 and k * 2^53 for k = gain * peak.
TEST(NormalizationGain, TheRoundingCasesLieJustBelowTheirGain) {
  for (const auto& [format, peak, target, gain] :
       {std::tuple{kU8, 1, kRoundsUp8, int64_t{520193}},
        std::tuple{kS24, 1, kRoundsUp24, int64_t{34359734273}},
        std::tuple{kS32, 1, kRoundsUp32, int64_t{8796093018113}},
        std::tuple{kU8, 5, kRoundsUpOver5, int64_t{187269}},
        std::tuple{kS24, 19, kRoundsUpOver19, int64_t{3255132722}}}) {
    const auto mantissa = static_cast<unsigned __int128>(std::ldexp(target, 53));
    ASSERT_EQ(std::ldexp(static_cast<double>(mantissa), -53), target);
    const unsigned __int128 exact = mantissa * 8192 * static_cast<uint64_t>(FullScaleOf(format));
    const auto k = static_cast<unsigned __int128>(gain) * static_cast<unsigned>(peak);
    EXPECT_LT(exact, k << 53);
    EXPECT_GT(exact, (k - 1) << 53);
  }
}

// Peaks near 1 and near full scale, at powers of two and next to them.
std::vector<int64_t> PeaksOf(const SampleFormat& format) {
  const int64_t full = FullScaleOf(format);
  std::vector<int64_t> peaks;
  if (format.bytesPerSample == 1) {
    for (int64_t p = 1; p <= full + 1; ++p) peaks.push_back(p);
    return peaks;
  }
  for (int64_t p = 1; p <= 40; ++p) peaks.push_back(p);
  for (int64_t p = full - 40; p <= full + 1; ++p) peaks.push_back(p);
  for (int32_t bit = 6; bit < format.BitsPerSample() - 1; ++bit) {
    for (const int64_t d : {-1, 0, 1}) peaks.push_back((int64_t{1} << bit) + d);
  }
  for (int64_t p = 3; p < full; p *= 3) peaks.push_back(p);
  return peaks;
}

std::vector<double> Targets() {
  std::vector<double> targets(NormalizeLevels().begin(), NormalizeLevels().end());
  targets.insert(targets.end(),
                 {kRoundsUp8, kRoundsUp24, kRoundsUp32, kRoundsUpOver5, kRoundsUpOver19});
  return targets;
}

// The samples of a file whose peak is `peak`, at the edges of what the scaling meets: the peak
// with either sign (each where the format holds it), a step inside it, 1, 0, and a few between.
std::vector<int64_t> SamplesUpTo(const SampleFormat& format, int64_t peak) {
  const int64_t full = FullScaleOf(format);
  std::vector<int64_t> samples;
  for (const int64_t s : {peak, -peak, peak - 1, 1 - peak, int64_t{1}, int64_t{-1}, int64_t{0},
                          peak / 2, -peak / 3, peak * 2 / 3}) {
    if (s >= -full - 1 && s <= full) samples.push_back(s);
  }
  return samples;
}

// 8 bits: where F * target is below 50, one step is more than the 2 % either side of the target,
// so no gain brings every peak within it (at -27 dB, F * target = 5.67: no whole number lies
// between 5.56 and 5.79); the second run is judged where a step fits.
bool StepFitsTheBand(const SampleFormat& format, double target) {
  return static_cast<double>(FullScaleOf(format)) * target >= 50.0;
}

TEST(NormalizationGain, NoSampleLeavesTheRangeAndASecondRunFindsNothingToDo) {
  for (const SampleFormat& format : {kU8, kS24, kS32}) {
    const int64_t full = FullScaleOf(format);
    const auto bytes = static_cast<size_t>(format.bytesPerSample);
    for (const double target : Targets()) {
      for (const int64_t peak : PeaksOf(format)) {
        if (!Needed(peak, format, target)) continue;
        SCOPED_TRACE(std::to_string(format.BitsPerSample()) + " bits, peak " +
                     std::to_string(peak) + ", target " + std::to_string(target));
        const int64_t gain = IntegerNormalizationGain(format, peak, target);
        const std::vector<int64_t> samples = SamplesUpTo(format, peak);
        std::vector<int64_t> expected;
        for (const int64_t s : samples) {
          const int64_t scaled = Scaled(s, gain);
          ASSERT_GE(scaled, -full - 1) << s << " * " << gain;
          ASSERT_LE(scaled, full) << s << " * " << gain;
          expected.push_back(scaled);
        }
        // A second run measures the scaled peak (the peak sample with either sign).
        if (format.bytesPerSample > 1 || StepFitsTheBand(format, target)) {
          for (size_t i = 0; i < 2 && i < samples.size(); ++i) {
            if (std::abs(samples[i]) != peak) continue;
            EXPECT_FALSE(Needed(std::abs(expected[i]), format, target))
                << "the peak " << samples[i] << " became " << expected[i];
          }
        }
        // The kernels: 37 copies of the samples, the vector loops and their tails.
        std::vector<unsigned char> buffer;
        for (int copy = 0; copy < 37; ++copy) {
          for (const int64_t s : samples) {
            buffer.resize(buffer.size() + bytes);
            test::PutIntegerSample(buffer.data() + buffer.size() - bytes, format, s);
          }
        }
        for (const KernelSet set : {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2}) {
          const test::KernelSetScope kernels(set);
          if (!kernels.Active()) continue;
          std::vector<unsigned char> scaled = buffer;
          ScaleIntegerSamples(scaled.data(), scaled.size() / bytes, format, gain);
          for (size_t i = 0; i < scaled.size() / bytes; ++i) {
            ASSERT_EQ(IntegerSampleAt(scaled.data() + i * bytes, format.bytesPerSample),
                      expected[i % samples.size()])
                << test::KernelSetName(set) << ": sample " << i;
          }
        }
      }
    }
  }
}

// The reproducer, through the whole file: 8-bit samples of +-8 normalized to 0 dB become +-127
// in one run, which reports +24.0 dB (20 * log10(130048 / 8192)), and the next run finds
// nothing to do; the same for small 24-bit and 32-bit peaks, where the rounding toward minus
// infinity takes the negative peak one step further than the positive one.
TEST(NormalizationGain, OneRunReachesTheTargetInTheFile) {
  const struct {
    SampleFormat format;
    int64_t peak;
    int64_t maxAfter, minAfter;
    double gainDb;
  } cases[] = {
      {.format = kU8, .peak = 8, .maxAfter = 127, .minAfter = -127, .gainDb = 24.0143},
      // 8192 * 8388607 / 1000 = 68719468.5: 1000 * 68719468 / 8192 = 8388606.9
      {.format = kS24, .peak = 1000, .maxAfter = 8388606, .minAfter = -8388607, .gainDb = 78.4738},
      // 8192 * 2147483647 / 3 = 5864062012074.7: 3 * 5864062012074 / 8192 = 2147483646.9998
      {.format = kS32,
       .peak = 3,
       .maxAfter = 2147483646,
       .minAfter = -2147483647,
       .gainDb = 177.0962},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.BitsPerSample()) + " bits, peak " +
                 std::to_string(c.peak));
    test::FormatFile file;
    file.layout = {c.format.kind, c.format.bytesPerSample, 2, 44100, false, false};
    for (int i = 0; i < 500; ++i) {
      test::PutSample(file.audio, file.layout, static_cast<double>(i % 3 == 0 ? c.peak : -c.peak));
      test::PutSample(file.audio, file.layout, static_cast<double>(i % 5 - 2));
    }
    const std::string path = dir.Write("a.wav", file.Bytes());
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    ASSERT_TRUE(wav.NeedsNormalization(1.0));
    EXPECT_NEAR(wav.GainDb(), c.gainDb, 5e-4);
    wav.RewriteData(true, 1.0);
    wav.Commit();
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    wav.MeasurePeak();
    EXPECT_EQ(wav.MaxSample(), c.maxAfter);
    EXPECT_EQ(wav.MinSample(), c.minAfter);
    EXPECT_FALSE(wav.NeedsNormalization(1.0));
    wav.CloseUnchanged();
  }
}

// 8 bits at -9 dB: F * target = 127 * 10^(-9/20) = 45.06, so a peak of 46 is 2.1 % over. Its
// gain, floor(8192 * 45.06 / 46) = 8024, takes +46 to 45, but -46 to floor(-45.06) = -46: where
// the peak is the negative sample, scaling would leave it where it is and only shrink the
// positive half, in this run and in every later one, so the file is left as it is.
TEST(NormalizationGain, AScalingThatCannotMoveThePeakIsNotMade) {
  const double target = std::pow(10.0, -9.0 / 20.0);
  const struct {
    int64_t high, low;
    bool needed;
    int64_t highAfter, lowAfter;
  } cases[] = {
      {.high = 40, .low = -46, .needed = false, .highAfter = 40, .lowAfter = -46},
      {.high = 46, .low = -40, .needed = true, .highAfter = 45, .lowAfter = -40},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("samples " + std::to_string(c.low) + " to " + std::to_string(c.high));
    test::FormatFile file;
    file.layout = {kU8.kind, kU8.bytesPerSample, 1, 44100, false, false};
    for (int i = 0; i < 300; ++i) {
      test::PutSample(file.audio, file.layout, static_cast<double>(i % 2 == 0 ? c.high : c.low));
    }
    const std::string path = dir.Write("a.wav", file.Bytes());
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    ASSERT_EQ(wav.NeedsNormalization(target), c.needed);
    wav.RewriteData(true, target);
    wav.Commit();
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    wav.MeasurePeak();
    EXPECT_EQ(wav.MaxSample(), c.highAfter);
    EXPECT_EQ(wav.MinSample(), c.lowAfter);
    EXPECT_FALSE(wav.NeedsNormalization(target));
    wav.CloseUnchanged();
  }
}

}  // namespace
}  // namespace quorvel
