// SPDX-License-Identifier: MIT
// The progress bar and the yields of the silence search: maximum 64, positions 0..31 for the
// start window and 32..63 for the end window, one yield after each of the 32 slice reads, 64 at
// the end; nothing of this for a trim that is off.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/frame_pattern.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;

constexpr int32_t kWindow = 88192;
constexpr int32_t kSlice = kWindow / 32;  // 2 756

struct ProgressCase {
  std::string name;
  bool trimBegin;
  bool trimEnd;
  std::vector<int> positions;  // the positions set after the maximum of 64, in order
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> values;
  for (int i = from; i < to; ++i) values.push_back(i);
  return values;
}

std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SearchProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(SearchProgress, PositionsAndYields) {
  const ProgressCase& c = GetParam();
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{100, kZero}, {199800, kTone}, {100, kZero}});
  const std::string path = dir.Write("t.wav", wav.Bytes());
  test::RecordingHost host;
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  settings.trimBegin = c.trimBegin;
  settings.trimEnd = c.trimEnd;
  TrimJob job(host);

  ASSERT_TRUE(test::RunJob(job, path, settings).accepted);

  std::vector<std::pair<char, int>> expected = {{'M', 64}};
  for (int position : c.positions) expected.push_back({'P', position});
  expected.push_back({'P', 64});
  std::vector<std::pair<char, int>> actual;
  for (const auto& call : host.progress) actual.push_back({call.kind, call.value});
  EXPECT_EQ(actual, expected);
  // One yield after each slice read: at the position of that slice.
  EXPECT_EQ(host.yieldPositions, c.positions);
}

INSTANTIATE_TEST_SUITE_P(Trims, SearchProgress,
                         testing::Values(ProgressCase{"Both", true, true,
                                                      Then(Range(0, 32), Range(32, 64))},
                                         ProgressCase{"StartOnly", true, false, Range(0, 32)},
                                         ProgressCase{"EndOnly", false, true, Range(32, 64)},
                                         ProgressCase{"Neither", false, false, {}}),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// The level pass moves the bar after the search: the search's calls come first, unchanged.
TEST(SearchProgress, NormalizationFollowsTheSearch) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{200000, kTone}});
  const std::string path = dir.Write("t.wav", wav.Bytes());
  test::RecordingHost host;
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  settings.normalize = true;
  TrimJob job(host);

  ASSERT_TRUE(job.AnalyzeFile(path, settings));
  ASSERT_GE(host.progress.size(), 66u);
  EXPECT_EQ(host.progress[0].kind, 'M');
  EXPECT_EQ(host.progress[0].value, 64);
  EXPECT_EQ(host.progress[65].kind, 'P');
  EXPECT_EQ(host.progress[65].value, 64);
  // MeasurePeak: maximum 200 000 / 16 384 + 1 = 13, ends at 13.
  ASSERT_GT(host.progress.size(), 66u);
  EXPECT_EQ(host.progress[66].kind, 'M');
  EXPECT_EQ(host.progress[66].value, 13);
  EXPECT_EQ(host.progress.back().value, 13);
  EXPECT_EQ(host.yields, 64);
  job.ApplyPlan();
  EXPECT_EQ(host.yields, 64);  // the level pass doesn't yield
}

// The window is read slice by slice, each after the yield of the one before: a change to the
// file made during the first yield of a window is seen by the slices still to be read.
struct SliceCase {
  std::string name;
  int yieldIndex;    // the yield during which the file is changed
  int32_t zeroFrom;  // frames [ZeroFrom, ZeroFrom + kSlice) of the audio are zeroed then
  int32_t startCut;
  int32_t endPos;
};

void PrintTo(const SliceCase& c, std::ostream* os) {
  *os << c.name;
}

class SliceReads : public testing::TestWithParam<SliceCase> {};

TEST_P(SliceReads, LaterSlicesSeeTheChange) {
  const SliceCase& c = GetParam();
  test::TempDir dir;
  test::WavBuilder wav;
  const int32_t frames = 200000;
  wav.frames = Pattern({{static_cast<size_t>(frames), kTone}});
  const std::string path = dir.Write("t.wav", wav.Bytes());
  test::RecordingHost host;
  host.onYield = [&] {
    if (host.yields != c.yieldIndex + 1) return;
    const std::vector<uint8_t> zeros(4 * kSlice, 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 44 + 4 * c.zeroFrom),
              static_cast<ssize_t>(zeros.size()));
    ::close(fd);
  };
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  settings.truncateFile = false;
  TrimJob job(host);

  ASSERT_TRUE(job.AnalyzeFile(path, settings));
  EXPECT_EQ(job.Plan().startCut, c.startCut);
  EXPECT_EQ(job.Plan().endPos, c.endPos);
  job.ApplyPlan();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SliceReads,
    testing::Values(
        // Slice 1 of the start window is read after yield 0.
        SliceCase{"StartSliceStillToCome", 0, kSlice, 2 * kSlice, 200000},
        // Slice 0 was read before yield 0: the change comes too late.
        SliceCase{"StartSliceAlreadyRead", 0, 0, 0, 200000},
        // The end window starts at frame 200 000 - 88 192; its slice 31 is read after yield 62.
        SliceCase{"EndSliceStillToCome", 62, 200000 - kSlice, 0, 200000 - kSlice},
        SliceCase{"EndSliceAlreadyRead", 63, 200000 - kSlice, 0, 200000}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
