// SPDX-License-Identifier: MIT
// The zero-frame bits and the zero-run searches in every instruction set and every frame length
// the vector forms treat apart, against the definition worked out frame by frame: spans of
// dithered frames with runs one frame short and just long enough, at the span's edges, across
// the 64-frame words and the 1024-frame steps of the search, and with zero frames carried in.
#include "engine/zero_run_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

using test::FrameKind;

class ZeroRunKernels : public testing::TestWithParam<std::tuple<KernelSet, SampleFormat>> {
 protected:
  void SetUp() override {
    if (!kernels_.Active()) GTEST_SKIP() << "instruction set not available";
  }
  const SampleFormat& Format() const { return std::get<1>(GetParam()); }

  test::KernelSetScope kernels_{std::get<0>(GetParam())};
};

// The search done frame by frame on the known zero flags.
RunScan ReferenceLowest(const std::vector<bool>& zero, int32_t minRun, int32_t before) {
  int32_t open = before;
  for (int32_t i = 0; i < static_cast<int32_t>(zero.size()); ++i) {
    open = zero[i] ? open + 1 : 0;
    if (open >= minRun) return {true, i + 1 - open, 0};
  }
  return {false, 0, open};
}

RunScan ReferenceHighest(const std::vector<bool>& zero, int32_t minRun, int32_t after) {
  int32_t open = after;
  for (int32_t i = static_cast<int32_t>(zero.size()) - 1; i >= 0; --i) {
    open = zero[i] ? open + 1 : 0;
    if (open >= minRun) return {true, i + open, 0};
  }
  return {false, 0, open};
}

// Every frame zero or near zero at random, for every length up to 100 and a few longer ones;
// each span in a buffer of its own length, so that a vector form reading past it is caught by
// the sanitizers.
TEST_P(ZeroRunKernels, BitsMarkExactlyTheZeroFrames) {
  std::mt19937 random(5);
  std::vector<int32_t> lengths;
  for (int32_t n = 0; n <= 100; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {255, 256, 257, 1000});
  for (const int32_t length : lengths) {
    std::vector<FrameKind> kinds;
    for (int32_t i = 0; i < length; ++i) {
      kinds.push_back(random() % 2 == 0 ? FrameKind::kZero : FrameKind::kNearZero);
    }
    const test::KindFrames frames = FramesOfKinds(Format(), kinds, random);
    const auto bytes = std::make_unique<unsigned char[]>(frames.bytes.size());
    std::copy(frames.bytes.begin(), frames.bytes.end(), bytes.get());
    std::vector<uint64_t> bits((length + 63) / 64 + 1, ~uint64_t{0});
    ZeroFrameBits(bytes.get(), length, Format(), bits.data());
    for (int32_t i = 0; i < (length + 63) / 64 * 64; ++i) {
      const bool expected = i < length && frames.zero[i];
      ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, expected ? 1u : 0u)
          << "frame " << i << " of " << length;
    }
    EXPECT_EQ(bits.back(), ~uint64_t{0}) << "a word past the span was written";
  }
}

// A dithered span with runs of minRun - 1 and minRun zero frames planted at random places,
// sometimes at its very start or end, or across a word or step boundary.
std::vector<FrameKind> PlantedSpan(std::mt19937& random, int32_t length, int32_t minRun) {
  std::vector<FrameKind> kinds(length, FrameKind::kDither);
  const auto plant = [&](int32_t at, int32_t run) {
    for (int32_t i = std::max(at, 0); i < std::min(at + run, length); ++i)
      kinds[i] = FrameKind::kZero;
  };
  const int32_t places[] = {
      0, length - minRun, length - minRun + 1, 1024 - minRun / 2, 64 - minRun / 2, 2048 - minRun};
  for (int r = 0; r < 4; ++r) {
    const int32_t run = minRun - 1 + static_cast<int32_t>(random() % 2);
    const int32_t at = random() % 2 == 0 ? places[random() % std::size(places)]
                                         : static_cast<int32_t>(random() % (length + 1));
    plant(at, run);
  }
  // Dithered frames next to a planted run may lengthen it; a near-zero frame now and then cuts
  // one short.
  for (int32_t i = 0; i < length; ++i) {
    if (random() % 40 == 0) kinds[i] = FrameKind::kNearZero;
  }
  return kinds;
}

TEST_P(ZeroRunKernels, SearchesFindTheRunsOfTheDefinition) {
  std::mt19937 random(9);
  constexpr int32_t kRuns[] = {1, 2, 7, 63, 64, 65, 88, 200};
  for (int round = 0; round < 16; ++round) {
    const int32_t minRun = kRuns[round % std::size(kRuns)];
    const int32_t length = round % 3 == 0 ? static_cast<int32_t>(random() % 300)
                                          : 900 + static_cast<int32_t>(random() % 1300);
    const test::KindFrames frames =
        FramesOfKinds(Format(), PlantedSpan(random, length, minRun), random);
    const int32_t carried = random() % 2 == 0 ? 0 : static_cast<int32_t>(random() % minRun);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(length) +
                 " frames, runs of " + std::to_string(minRun) + ", " + std::to_string(carried) +
                 " carried in");
    EXPECT_EQ(LowestZeroRun(frames.bytes.data(), length, Format(), minRun, carried),
              ReferenceLowest(frames.zero, minRun, carried));
    EXPECT_EQ(HighestZeroRun(frames.bytes.data(), length, Format(), minRun, carried),
              ReferenceHighest(frames.zero, minRun, carried));
  }
}

TEST_P(ZeroRunKernels, SearchesOfWholeSpans) {
  std::mt19937 random(3);
  const auto span = [&](int32_t length, FrameKind kind) {
    return FramesOfKinds(Format(), std::vector<FrameKind>(length, kind), random);
  };
  const test::KindFrames silent = span(2100, FrameKind::kZero);
  const unsigned char* zero = silent.bytes.data();
  EXPECT_EQ(LowestZeroRun(zero, 2100, Format(), 88, 0), (RunScan{true, 0, 0}));
  EXPECT_EQ(HighestZeroRun(zero, 2100, Format(), 88, 0), (RunScan{true, 2100, 0}));
  EXPECT_EQ(LowestZeroRun(zero, 2100, Format(), 2101, 0), (RunScan{false, 0, 2100}));
  EXPECT_EQ(LowestZeroRun(zero, 51, Format(), 88, 37), (RunScan{true, -37, 0}));
  EXPECT_EQ(HighestZeroRun(zero, 51, Format(), 88, 37), (RunScan{true, 88, 0}));
  EXPECT_EQ(HighestZeroRun(zero, 50, Format(), 88, 37), (RunScan{false, 0, 87}));
  const test::KindFrames loud = span(2100, FrameKind::kNearZero);
  EXPECT_EQ(LowestZeroRun(loud.bytes.data(), 2100, Format(), 1, 0), (RunScan{false, 0, 0}));
  EXPECT_EQ(HighestZeroRun(loud.bytes.data(), 2100, Format(), 6, 5), (RunScan{false, 0, 0}));
  EXPECT_EQ(LowestZeroRun(nullptr, 0, Format(), 88, 7), (RunScan{false, 0, 7}));
}

INSTANTIATE_TEST_SUITE_P(AllSetsAndFrameLengths, ZeroRunKernels,
                         testing::Combine(testing::Values(KernelSet::kPortable, KernelSet::kSse2,
                                                          KernelSet::kAvx2),
                                          testing::ValuesIn(test::ZeroTestFormats())),
                         [](const auto& paramInfo) {
                           return std::string(test::KernelSetName(std::get<0>(paramInfo.param))) +
                                  "_" + test::FormatName(std::get<1>(paramInfo.param));
                         });

}  // namespace
}  // namespace quorvel
