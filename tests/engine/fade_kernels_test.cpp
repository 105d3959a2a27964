// SPDX-License-Identifier: MIT
// The raised-cosine fades: the gains against values worked out apart (to 50 digits) and their
// symmetry, the integer scaling of every 8 and 16-bit sample (and a sweep of 24 and 32-bit ones)
// against the rule "the nearest integer, halves away from zero" checked as an inequality, and the
// fades of frames in every format, floats that are not finite left as they are.
#include "engine/fade_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "support/format_frames.h"
#include "support/loud_rule.h"

namespace quorvel {
namespace {

// Checks the gains first, then the scaling of single samples, then whole buffers faded in place.
// FadeGain returns a fixed-point gain in units of 2^-30, so kOne stands for a gain of 1, and
// FadeGainReal gives the same curve as a double. The frame tests build their expected bytes from
// FadeSample and these two gain functions, so a wrong curve shows up in the FadeGains tests, not
// in the frame tests.
constexpr int64_t kOne = int64_t{1} << 30;

TEST(FadeGains, KnownValues) {
  // n = 1: g(0) = (1 - cos(pi / 2)) / 2 = 1/2.
  EXPECT_EQ(FadeGain(0, 1), kOne / 2);
  // n = 3: 1/2 - sqrt(2)/4, 1/2, 1/2 + sqrt(2)/4.
  EXPECT_EQ(FadeGain(0, 3), 157245850);
  EXPECT_EQ(FadeGain(1, 3), kOne / 2);
  // Adds up with the first gain to exactly 2^30: 157245850 + 916495974 = 1073741824.
  EXPECT_EQ(FadeGain(2, 3), 916495974);
  // n = 5: 1/2 - sqrt(3)/4, 1/4, 1/2, 3/4, 1/2 + sqrt(3)/4.
  EXPECT_EQ(FadeGain(0, 5), 71927064);
  EXPECT_EQ(FadeGain(1, 5), kOne / 4);
  EXPECT_EQ(FadeGain(2, 5), kOne / 2);
  EXPECT_EQ(FadeGain(3, 5), 3 * kOne / 4);
  EXPECT_EQ(FadeGain(4, 5), 1001814760);
  EXPECT_DOUBLE_EQ(FadeGainReal(1, 5), 0.25);
  EXPECT_DOUBLE_EQ(FadeGainReal(0, 1), 0.5);
}

// Rising, strictly inside (0, 1), and g(i) + g(n - 1 - i) = 1 to within the rounding of each.
TEST(FadeGains, RiseAndMirrorEachOther) {
  // The longest fade is the hard case for the strict bounds below: at n = 7680 the first gain is
  // about 44.9 / 2^30, which still rounds to 45 and not to 0.
  for (const int32_t n : {1, 2, 88, 220, 441, 882, 3840, 7680}) {
    SCOPED_TRACE(n);
    for (int32_t i = 0; i < n; ++i) {
      const int64_t g = FadeGain(i, n);
      ASSERT_GT(g, 0);
      ASSERT_LT(g, kOne);
      if (i > 0) {
        ASSERT_GT(g, FadeGain(i - 1, n));
      }
      // Each gain is rounded by at most half a unit, so a mirrored pair can miss kOne by one unit
      // at most.
      ASSERT_LE(std::llabs(g + FadeGain(n - 1 - i, n) - kOne), 1);
      // Half a unit of 2^-30 is about 4.7e-10, so 1e-9 leaves room for the rounding of the
      // fixed-point gain and little more.
      ASSERT_NEAR(FadeGainReal(i, n), static_cast<double>(g) / kOne, 1e-9);
    }
  }
}

// s * G / 2^30 to the nearest integer, halves away from zero: |2 * (r * 2^30 - s * G)| <= 2^30,
// and on a tie |r| is the larger.
void ExpectNearestAwayFromZero(int64_t s, int64_t gain) {
  const int64_t r = FadeSample(s, gain);
  // 128 bits keep the check exact whatever r comes back, even one so wrong that r * 2^30 would
  // overflow 64 bits.
  const __int128 exact = static_cast<__int128>(s) * gain;
  // Doubling keeps the half in integers. For s = 3 and a gain of 2^29 the product is 1.5: r = 2
  // and r = 1 both give a distance of kOne, and only r = 2 passes the tie check below.
  const __int128 twice = 2 * (static_cast<__int128>(r) * kOne - exact);
  const __int128 distance = twice < 0 ? -twice : twice;
  ASSERT_LE(distance, kOne) << s << " * " << gain;
  if (distance == kOne) {
    ASSERT_GT(static_cast<__int128>(std::llabs(r)) * kOne, exact < 0 ? -exact : exact)
        << s << " * " << gain;
  }
  ASSERT_LE(std::llabs(r), std::llabs(s)) << "a fade never makes a sample louder";
}

std::vector<int64_t> Gains() {
  // A gain of kOne / 2 makes every odd sample a tie; the gains one unit to either side of it break
  // those ties in opposite directions.
  return {0,         1,        2,    kOne / 2 - 1,     kOne / 2,           kOne / 2 + 1, kOne / 4,
          kOne - 45, kOne - 1, kOne, FadeGain(0, 220), FadeGain(219, 220), 123456789};
}

TEST(FadeSamples, EveryEightAndSixteenBitSample) {
  for (const int64_t gain : Gains()) {
    // The 8-bit values, -128 to 127, lie within this range. A failed ASSERT in the helper leaves
    // only the helper, so the loop goes on to the next sample.
    for (int64_t s = -32768; s <= 32767; ++s) ExpectNearestAwayFromZero(s, gain);
  }
}

TEST(FadeSamples, TwentyFourAndThirtyTwoBitSamples) {
  std::mt19937 random(3);
  for (const int64_t gain : Gains()) {
    // The odd step alternates even and odd samples, so ties come up here too. It steps over 2^23 -
    // 1, which the list below adds.
    for (int64_t s = -(int64_t{1} << 23); s < (int64_t{1} << 23); s += 997) {
      ExpectNearestAwayFromZero(s, gain);
    }
    for (const int64_t s : {int64_t{std::numeric_limits<int32_t>::min()},
                            int64_t{std::numeric_limits<int32_t>::max()}, int64_t{-1}, int64_t{1},
                            int64_t{0}, -(int64_t{1} << 23), (int64_t{1} << 23) - 1}) {
      ExpectNearestAwayFromZero(s, gain);
    }
    for (int k = 0; k < 100000; ++k) {
      ExpectNearestAwayFromZero(static_cast<int32_t>(random()), gain);
    }
  }
}

// Frames whose every sample is `value` (8 bits stored + 128; floats value / 1000).
std::vector<unsigned char> Frames(const SampleFormat& format, int32_t count, int64_t value) {
  std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesOf(count)));
  // The sign alternates by sample, not by frame: with an odd channel count a channel changes sign
  // from frame to frame, with an even one it keeps its sign.
  for (int64_t i = 0; i < int64_t{count} * format.channels; ++i) {
    unsigned char* at = bytes.data() + i * format.bytesPerSample;
    if (format.IsFloat()) {
      test::PutFloatSample(at, format, static_cast<double>(value) / 1000 * (i % 2 == 0 ? 1 : -1));
    } else {
      // -value - 1 reaches the most negative integer: 32767 is paired with -32768.
      test::PutIntegerSample(at, format, i % 2 == 0 ? value : -value - 1);
    }
  }
  return bytes;
}

TEST(FadeFrames, EachFrameByItsGainInEveryFormat) {
  constexpr SampleKind kU = SampleKind::kUnsignedInt;
  constexpr SampleKind kS = SampleKind::kSignedInt;
  constexpr SampleKind kF = SampleKind::kFloat;
  const SampleFormat formats[] = {{kU, 1, 1}, {kU, 1, 3}, {kS, 2, 1}, {kS, 2, 2}, {kS, 2, 6},
                                  {kS, 3, 1}, {kS, 3, 2}, {kS, 4, 2}, {kF, 4, 2}, {kF, 8, 6}};
  // An odd length has a middle frame, 18, whose gain is exactly one half in both directions.
  constexpr int32_t kLength = 37;
  for (const SampleFormat& format : formats) {
    SCOPED_TRACE(test::FormatName(format));
    const int64_t value = format.IsFloat() ? 987 : format.FullScale();
    const std::vector<unsigned char> original = Frames(format, kLength, value);
    for (const bool in : {true, false}) {
      std::vector<unsigned char> faded = original;
      if (in) {
        FadeIn(faded.data(), kLength, format);
      } else {
        FadeOut(faded.data(), kLength, format);
      }
      for (int32_t frame = 0; frame < kLength; ++frame) {
        // A fade-out uses the same gains backwards: frame 0 takes index 36 and the last frame
        // index 0.
        const int32_t index = in ? frame : kLength - 1 - frame;
        for (int32_t c = 0; c < format.channels; ++c) {
          const size_t at = static_cast<size_t>(format.BytesOf(frame) + c * format.bytesPerSample);
          // Must follow the same parity of the sample index as Frames, or the expected signs would
          // be wrong.
          const bool even = (frame * format.channels + c) % 2 == 0;
          std::vector<unsigned char> expected(static_cast<size_t>(format.bytesPerSample));
          if (format.IsFloat()) {
            const double s = static_cast<double>(value) / 1000 * (even ? 1 : -1);
            // 0.987 has no exact float, so for 4-byte samples the expected product has to start
            // from the rounded value that the buffer really holds.
            const double single = format.bytesPerSample == 4 ? static_cast<float>(s) : s;
            test::PutFloatSample(expected.data(), format, single * FadeGainReal(index, kLength));
          } else {
            const int64_t s = even ? value : -value - 1;
            test::PutIntegerSample(expected.data(), format,
                                   FadeSample(s, FadeGain(index, kLength)));
          }
          ASSERT_TRUE(std::equal(expected.begin(), expected.end(), faded.begin() + at))
              << (in ? "in" : "out") << ", frame " << frame << ", channel " << c;
        }
      }
    }
  }
}

TEST(FadeFrames, FloatsThatAreNotFiniteStayAsTheyAre) {
  constexpr SampleFormat kFloat{SampleKind::kFloat, 4, 2};
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  std::vector<unsigned char> bytes(3 * 8);
  for (int i = 0; i < 3; ++i) {
    // Each 8-byte frame holds an odd value on the left and 0.5 on the right.
    std::memcpy(bytes.data() + 8 * i, &odd[i], 4);
    const float half = 0.5f;
    std::memcpy(bytes.data() + 8 * i + 4, &half, 4);
  }
  const std::vector<unsigned char> before = bytes;
  FadeIn(bytes.data(), 3, kFloat);
  for (int i = 0; i < 3; ++i) {
    // Compares bytes because a NaN is not equal to itself.
    EXPECT_EQ(std::memcmp(bytes.data() + 8 * i, before.data() + 8 * i, 4), 0) << "frame " << i;
    float right = 0;
    std::memcpy(&right, bytes.data() + 8 * i + 4, 4);
    // The finite sample beside an odd one must still be faded; in the middle frame 0.5 becomes
    // 0.25.
    EXPECT_EQ(right, static_cast<float>(0.5 * FadeGainReal(i, 3)));
  }
}

}  // namespace
}  // namespace quorvel
