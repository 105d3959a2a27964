// SPDX-License-Identifier: MIT
// A sample torn by a write inside it: the scaled samples it can have been, against every sample
// that shares the bytes the write left, scaled by the rule and kept where its first bytes are the
// ones written.

#include "job/torn_sample.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr SampleFormat kInt16{SampleKind::kSignedInt, 2, 2};
constexpr SampleFormat kInt32{SampleKind::kSignedInt, 4, 2};
constexpr SampleFormat kFloat32{SampleKind::kFloat, 4, 2};

struct TornCase {
  const char* name;
  SampleFormat format;
  int64_t gain = 0;
  double floatGain = 1.0;
  uint64_t original = 0;  // the sample's bit pattern before the scaling
  // Also torn after 3 of its 4 bytes, which the check below tries 2^24 samples for.
  bool tornLate = false;
};

uint64_t Mask(size_t bytes) {
  return (uint64_t{1} << (8 * bytes)) - 1;
}

// The rule: an integer sample s becomes floor(s * gain / 2^13), exact, and never leaves the
// sample's range (the gain can't make the peak clip); a finite float becomes float(s * gain) in
// double, a non-finite one stays as it is. Nothing where the rule gives no sample (a value out of
// range, an infinity from a finite sample).
std::optional<uint64_t> ScaledByTheRule(const TornCase& c, uint64_t pattern) {
  const auto bytes = static_cast<size_t>(c.format.bytesPerSample);
  if (c.format.IsFloat()) {
    const float value = std::bit_cast<float>(static_cast<uint32_t>(pattern));
    if (!std::isfinite(value)) return pattern;
    const float scaled = static_cast<float>(static_cast<double>(value) * c.floatGain);
    if (!std::isfinite(scaled)) return std::nullopt;
    return std::bit_cast<uint32_t>(scaled);
  }
  const int shift = 64 - static_cast<int>(8 * bytes);
  const int64_t s = static_cast<int64_t>(pattern << shift) >> shift;
  const __int128 exact = static_cast<__int128>(s) * c.gain;
  const __int128 floored = exact >= 0 ? exact / 8192 : -((-exact + 8191) / 8192);
  const __int128 largest = (__int128{1} << (8 * bytes - 1)) - 1;
  if (floored > largest || floored < -largest - 1) return std::nullopt;
  return static_cast<uint64_t>(static_cast<int64_t>(floored)) & Mask(bytes);
}

class TornSampleTest : public testing::TestWithParam<TornCase> {};

TEST_P(TornSampleTest, GivesEveryScaledSampleThatFitsTheTornBytes) {
  const TornCase& c = GetParam();
  const auto bytes = static_cast<size_t>(c.format.bytesPerSample);
  const SectorScaler scaler{c.format, c.gain, c.floatGain};
  const std::optional<uint64_t> scaled = ScaledByTheRule(c, c.original);
  ASSERT_TRUE(scaled.has_value());
  for (size_t written = 1; written < (c.tornLate ? bytes : std::min<size_t>(bytes, 3)); ++written) {
    SCOPED_TRACE("torn after " + std::to_string(written) + " bytes");
    const uint64_t low = Mask(written);
    const uint64_t torn = (*scaled & low) | (c.original & ~low & Mask(bytes));
    std::vector<unsigned char> tornBytes(bytes);
    for (size_t i = 0; i < bytes; ++i) tornBytes[i] = static_cast<unsigned char>(torn >> (8 * i));
    std::vector<uint64_t> values;
    TornSampleValues(scaler, tornBytes.data(), written, values);
    const std::set<uint64_t> found(values.begin(), values.end());
    EXPECT_EQ(found.size(), values.size()) << "a value given twice";
    EXPECT_TRUE(found.contains(*scaled)) << "the sample that was written is missing";

    std::set<uint64_t> expected;
    for (uint64_t unknown = 0; unknown <= low; ++unknown) {
      const uint64_t candidate = (c.original & ~low & Mask(bytes)) | unknown;
      const std::optional<uint64_t> value = ScaledByTheRule(c, candidate);
      if (value && (*value & low) == (torn & low)) expected.insert(*value);
    }
    EXPECT_EQ(found, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, TornSampleTest,
    testing::Values(
        TornCase{"Int16Louder", kInt16, 12000, 1.0, 12345},
        TornCase{"Int16Quieter", kInt16, 4000, 1.0, static_cast<uint16_t>(-20000)},
        // A 16-bit file that peaks at 1, made louder by 61 dB.
        TornCase{"Int16QuietFile", kInt16, 93952409, 1.0, static_cast<uint16_t>(-1)},
        TornCase{"Int32Louder", kInt32, 12000, 1.0, 123456789},
        TornCase{"Int32Quieter", kInt32, 5000, 1.0, static_cast<uint32_t>(-987654321)},
        // A quiet 32-bit file made 2^20 times louder: many more scaled values than samples.
        TornCase{"Int32QuietFile", kInt32, int64_t{1} << 33, 1.0, 1234, true},
        TornCase{"Float32Louder", kFloat32, 0, 1.37, std::bit_cast<uint32_t>(0.3f)},
        TornCase{"Float32Quieter", kFloat32, 0, 0.25, std::bit_cast<uint32_t>(-0.75f)},
        TornCase{"Float32Subnormal", kFloat32, 0, 1048576.0, std::bit_cast<uint32_t>(1e-40f), true},
        TornCase{"Float32NaN", kFloat32, 0, 1.5, 0x7FC01234}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace quorvel
