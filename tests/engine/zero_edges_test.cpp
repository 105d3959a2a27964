// SPDX-License-Identifier: MIT
// How far the zero frames at the edges of a span reach, in every instruction set and frame
// length of the zero-frame kernels, against the zero flags worked out frame by frame.
#include "engine/zero_edges.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sample_kernels.h"
#include "support/format_frames.h"
#include "support/kernel_set_scope.h"

namespace quorvel {
namespace {

using test::FrameKind;

class ZeroEdges : public testing::TestWithParam<std::tuple<KernelSet, SampleFormat>> {
 protected:
  void SetUp() override {
    if (!kernels_.Active()) GTEST_SKIP() << "instruction set not available";
  }
  const SampleFormat& Format() const { return std::get<1>(GetParam()); }

  test::KernelSetScope kernels_{std::get<0>(GetParam())};
};

// Zero frames at each edge of every length around the kernels' words and steps (none, all of
// them, one frame short), with a frame that is zero but for one bit between them, and zero
// frames in the middle that do not count.
TEST_P(ZeroEdges, CountTheZeroFramesAtEachEdge) {
  std::mt19937 random(11);
  const int32_t edges[] = {0, 1, 31, 63, 64, 65, 1023, 1024, 1025, 2100};
  for (const int32_t leading : edges) {
    for (const int32_t trailing : {0, 1, 64, 1025}) {
      std::vector<FrameKind> kinds(leading, FrameKind::kZero);
      kinds.push_back(FrameKind::kNearZero);
      kinds.insert(kinds.end(), 70, FrameKind::kZero);
      kinds.push_back(random() % 2 == 0 ? FrameKind::kDither : FrameKind::kNearZero);
      kinds.insert(kinds.end(), trailing, FrameKind::kZero);
      test::KindFrames frames = FramesOfKinds(Format(), kinds, random);
      // A dithered frame may come out all zero: the flags say what the frames hold.
      const auto count = static_cast<int32_t>(kinds.size());
      int32_t zerosFirst = 0;
      while (zerosFirst < count && frames.zero[zerosFirst]) ++zerosFirst;
      int32_t zerosLast = 0;
      while (zerosLast < count && frames.zero[count - 1 - zerosLast]) ++zerosLast;
      SCOPED_TRACE(std::to_string(leading) + " and " + std::to_string(trailing) + " zero frames");
      // In a buffer of its own length, so that a read past the span is caught by the sanitizers.
      const auto bytes = std::make_unique<unsigned char[]>(frames.bytes.size());
      std::copy(frames.bytes.begin(), frames.bytes.end(), bytes.get());
      EXPECT_EQ(zerosFirst, leading);
      EXPECT_EQ(LeadingZeroFrames(bytes.get(), count, Format()), zerosFirst);
      EXPECT_EQ(TrailingZeroFrames(bytes.get(), count, Format()), zerosLast);
    }
  }
}

TEST_P(ZeroEdges, AllZeroAndEmptySpans) {
  std::mt19937 random(2);
  const test::KindFrames silent =
      FramesOfKinds(Format(), std::vector<FrameKind>(2100, FrameKind::kZero), random);
  EXPECT_EQ(LeadingZeroFrames(silent.bytes.data(), 2100, Format()), 2100);
  EXPECT_EQ(TrailingZeroFrames(silent.bytes.data(), 2100, Format()), 2100);
  EXPECT_EQ(LeadingZeroFrames(nullptr, 0, Format()), 0);
  EXPECT_EQ(TrailingZeroFrames(nullptr, 0, Format()), 0);
}

INSTANTIATE_TEST_SUITE_P(AllSetsAndFrameLengths, ZeroEdges,
                         testing::Combine(testing::Values(KernelSet::kPortable, KernelSet::kSse2,
                                                          KernelSet::kAvx2),
                                          testing::ValuesIn(test::ZeroTestFormats())),
                         [](const auto& paramInfo) {
                           return std::string(test::KernelSetName(std::get<0>(paramInfo.param))) +
                                  "_" + test::FormatName(std::get<1>(paramInfo.param));
                         });

}  // namespace
}  // namespace quorvel
