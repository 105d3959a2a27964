// SPDX-License-Identifier: MIT
// The loud-frame bits and loud-run searches in every instruction set against IsLoudFrameAt frame
// by frame: 16-bit mono and stereo (the vector forms) with samples at and around the thresholds'
// square roots and at full scale (-32768 twice is 2^31, the largest energy), thresholds from 1 to
// 2^32 and those no vector lane holds, every length of the tails; a few formats the portable form
// takes.
#include "engine/loud_run_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sample_kernels.h"
#include "support/format_frames.h"
#include "support/kernel_set_scope.h"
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
  constexpr int16_t kValues[] = {0,    1,     8,     32,    33,     1035,  1036,
                                 1037, 23170, 23171, 32767, -32767, -32768};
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
    loud.push_back(IsLoudFrameAt(bytes.data() + format.BytesOf(i), format, energy));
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
