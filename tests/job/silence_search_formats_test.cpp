// SPDX-License-Identifier: MIT
// The two searches in every sample format and instruction set, on windows in memory and read a
// piece at a time: they land where the frame-by-frame search lands, on dithered windows with zero
// runs one frame short and just long enough, loud and quiet stretches, digital and analog.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sample_kernels.h"
#include "job/silence_search.h"
#include "support/format_frames.h"
#include "support/kernel_set_scope.h"
#include "support/loud_rule.h"
#include "support/loud_window_rule.h"

namespace quorvel {
namespace {

using test::FrameKind;

// Loud frames in a row that end an analog search. The references carry their own copy of this
// number, so it has to agree with the searches under test.
constexpr int kLoudRun = 4;

// The searches frame by frame, as the README gives them, with its rule for a loud frame.
int32_t ReferenceStartCut(const MemoryWindow& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return 0;
  int32_t index = length - 1;
  int32_t count = 0;
  for (;;) {
    count = window.IsZero(index) ? count + 1 : 0;
    if (index == 0 || count >= rule.minZeroRun) break;
    --index;
  }
  const int32_t cut = index + count;
  if (rule.digitalOnly) return cut;
  int32_t k = cut;
  count = 0;
  while (k < length && count < kLoudRun) {
    count = test::IsLoudByRule(window.FrameAt(k), window.Format(), rule.thresholdEnergy) ? count + 1
                                                                                         : 0;
    ++k;
  }
  return k - count;
}

int32_t ReferenceEndCut(const MemoryWindow& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return 0;
  int32_t index = 0;
  int32_t count = 0;
  for (;;) {
    count = window.IsZero(index) ? count + 1 : 0;
    if (index == length - 1 || count >= rule.minZeroRun) break;
    ++index;
  }
  if (rule.digitalOnly) return index + 1 - count;
  int32_t k = index;
  count = 0;
  while (k >= 0 && count < kLoudRun) {
    count = test::IsLoudByRule(window.FrameAt(k), window.Format(), rule.thresholdEnergy) ? count + 1
                                                                                         : 0;
    --k;
  }
  return k + 1 + count;
}

// The RMS detection as the README gives it, with its rules for loud windows and frames: from the
// digital cut, the first window of the first 2W loud ones in a row (or of the loud ones at the
// top), then its first loud frame; then the margin, back over the silence and the zero frames
// that end at the digital cut.
int32_t ReferenceRmsStartCut(const MemoryWindow& window, const SilenceRule& rule) {
  SilenceRule digital = rule;
  digital.digitalOnly = true;
  const int32_t digitalCut = ReferenceStartCut(window, digital);
  const int32_t length = static_cast<int32_t>(window.size());
  const int32_t width = rule.rmsWindow;
  const RunScan run = test::LowestLoudWindowRunByRule(window.FrameAt(0), digitalCut, length,
                                                      window.Format(), width, rule.thresholdEnergy);
  int32_t cut = length;
  if (run.found || run.open > 0) {
    cut = run.found ? run.edge : length - width - run.open + 1;
    while (cut < length &&
           !test::IsLoudByRule(window.FrameAt(cut), window.Format(), rule.thresholdEnergy)) {
      ++cut;
    }
  }
  int32_t zerosFrom = digitalCut;
  while (zerosFrom > 0 && window.IsZero(zerosFrom - 1)) --zerosFrom;
  return std::max({cut - rule.marginFrames, zerosFrom, 0});
}

int32_t ReferenceRmsEndCut(const MemoryWindow& window, const SilenceRule& rule) {
  SilenceRule digital = rule;
  digital.digitalOnly = true;
  const int32_t digitalKeep = ReferenceEndCut(window, digital);
  const int32_t length = static_cast<int32_t>(window.size());
  const int32_t width = rule.rmsWindow;
  // The windows of the frames before the digital cut.
  const int32_t from = digitalKeep;
  const RunScan run = test::HighestLoudWindowRunByRule(window.FrameAt(0), from, window.Format(),
                                                       width, rule.thresholdEnergy);
  int32_t keep = 0;
  if (run.found || run.open > 0) {
    keep = run.found ? run.edge : width + run.open - 1;
    while (keep > 0 &&
           !test::IsLoudByRule(window.FrameAt(keep - 1), window.Format(), rule.thresholdEnergy)) {
      --keep;
    }
  }
  int32_t zerosTo = digitalKeep;
  while (zerosTo < length && window.IsZero(zerosTo)) ++zerosTo;
  return std::min({keep + rule.marginFrames, zerosTo, length});
}

// Stretches of dither, zero runs around the shortest run's length, loud and near-zero frames.
std::vector<FrameKind> WindowKinds(std::mt19937& random, int32_t minRun) {
  std::vector<FrameKind> kinds;
  const int stretches = 1 + static_cast<int>(random() % 10);
  for (int s = 0; s < stretches; ++s) {
    const uint32_t pick = random() % 8;
    const FrameKind kind = pick < 3   ? FrameKind::kDither
                           : pick < 6 ? FrameKind::kZero
                           : pick < 7 ? FrameKind::kLoud
                                      : FrameKind::kNearZero;
    size_t count = 1 + random() % 400;
    if (kind == FrameKind::kZero) {
      // Half of the zero runs are exactly the limit or one frame short of it. With minRun 1 the
      // short one is empty, so a window may even hold no frames.
      count = random() % 2 == 0 ? static_cast<size_t>(minRun) - random() % 2 : 1 + random() % 150;
    }
    if (kind == FrameKind::kLoud || kind == FrameKind::kNearZero) count = 1 + random() % 6;
    kinds.insert(kinds.end(), count, kind);
  }
  return kinds;
}

// Dither is quiet (2 * C * step^2 at most, below C * 3 * step^2), loud frames are loud.
LoudEnergy EnergyOf(const SampleFormat& format) {
  const double step = 1.0 / 32768;
  return format.IsFloat() ? LoudEnergy{0, 3 * step * step} : LoudEnergy{3, 0.0};
}

// A window read a piece of `piece` frames at a time from bytes.
PagedWindow PagedOf(const std::vector<unsigned char>& bytes, const SampleFormat& format,
                    std::vector<unsigned char>& buffer) {
  const int32_t frameBytes = format.BytesPerFrame();
  return PagedWindow(buffer, format, static_cast<int32_t>(bytes.size() / frameBytes),
                     [&bytes, frameBytes](std::span<unsigned char> piece, int32_t first, int32_t) {
                       // first counts frames but piece is measured in bytes, hence the
                       // multiplication. The reader refers to bytes, which must outlive the
                       // window.
                       std::copy_n(bytes.begin() + first * frameBytes, piece.size(), piece.begin());
                     });
}

class SearchInEveryFormat : public testing::TestWithParam<std::tuple<KernelSet, SampleFormat>> {
 protected:
  void SetUp() override {
    if (!kernels_.Active()) GTEST_SKIP() << "instruction set not available";
  }
  test::KernelSetScope kernels_{std::get<0>(GetParam())};
};

TEST_P(SearchInEveryFormat, LandsWhereTheFrameByFrameSearchLands) {
  const SampleFormat& format = std::get<1>(GetParam());
  std::mt19937 random(13);
  constexpr int32_t kRuns[] = {1, 3, 64, 88, 130};
  constexpr int32_t kPieces[] = {1, 64, 700};
  for (int round = 0; round < 6; ++round) {
    // Six rounds over five lengths: the run of one frame comes up twice, digital in round 0 and
    // analog in round 5.
    const int32_t minRun = kRuns[round % std::size(kRuns)];
    const test::KindFrames frames = FramesOfKinds(format, WindowKinds(random, minRun), random);
    const MemoryWindow memory(frames.bytes, format);
    const SilenceRule rule{minRun, EnergyOf(format), round % 2 == 0};
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(memory.size()) +
                 " frames, runs of " + std::to_string(minRun));
    const int32_t start = ReferenceStartCut(memory, rule);
    const int32_t end = ReferenceEndCut(memory, rule);
    EXPECT_EQ(FindStartCut(memory, rule), start);
    EXPECT_EQ(FindEndCut(memory, rule), end);
    for (const int32_t piece : kPieces) {
      std::vector<unsigned char> buffer(static_cast<size_t>(format.BytesOf(piece)));
      PagedWindow paged = PagedOf(frames.bytes, format, buffer);
      EXPECT_EQ(FindStartCut(paged, rule), start) << "pieces of " << piece;
      // Runs on the window the start search has already moved through, so the result must not
      // depend on which piece was read last.
      EXPECT_EQ(FindEndCut(paged, rule), end) << "pieces of " << piece;
    }
  }
}

// RMS detection with windows of 1 to 50 frames and margins of 0 to 300, in memory and a piece at
// a time, lands where the README's rules land.
TEST_P(SearchInEveryFormat, RmsDetectionLandsWhereItsRulesLand) {
  const SampleFormat& format = std::get<1>(GetParam());
  std::mt19937 random(29);
  constexpr int32_t kRuns[] = {1, 3, 64, 88, 130};
  constexpr int32_t kWidths[] = {1, 3, 16, 50};
  constexpr int32_t kMargins[] = {0, 7, 300};
  constexpr int32_t kPieces[] = {1, 64, 700};
  for (int round = 0; round < 8; ++round) {
    const int32_t minRun = kRuns[round % std::size(kRuns)];
    const test::KindFrames frames = FramesOfKinds(format, WindowKinds(random, minRun), random);
    const MemoryWindow memory(frames.bytes, format);
    const SilenceRule rule{minRun, EnergyOf(format), false, kWidths[round % std::size(kWidths)],
                           kMargins[round % std::size(kMargins)]};
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(memory.size()) +
                 " frames, runs of " + std::to_string(minRun) + ", window " +
                 std::to_string(rule.rmsWindow) + ", margin " + std::to_string(rule.marginFrames));
    const int32_t start = ReferenceRmsStartCut(memory, rule);
    const int32_t end = ReferenceRmsEndCut(memory, rule);
    EXPECT_EQ(FindStartCut(memory, rule), start);
    EXPECT_EQ(FindEndCut(memory, rule), end);
    for (const int32_t piece : kPieces) {
      std::vector<unsigned char> buffer(static_cast<size_t>(format.BytesOf(piece)));
      PagedWindow paged = PagedOf(frames.bytes, format, buffer);
      EXPECT_EQ(FindStartCut(paged, rule), start) << "pieces of " << piece;
      EXPECT_EQ(FindEndCut(paged, rule), end) << "pieces of " << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllSetsAndFrameLengths, SearchInEveryFormat,
                         testing::Combine(testing::Values(KernelSet::kPortable, KernelSet::kSse2,
                                                          KernelSet::kAvx2),
                                          testing::ValuesIn(test::ZeroTestFormats())),
                         [](const auto& paramInfo) {
                           return std::string(test::KernelSetName(std::get<0>(paramInfo.param))) +
                                  "_" + test::FormatName(std::get<1>(paramInfo.param));
                         });

}  // namespace
}  // namespace quorvel
