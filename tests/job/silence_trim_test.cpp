// SPDX-License-Identifier: MIT
// End to end: a file goes through AnalyzeFile and ApplyPlan; the cuts, the facts of its report
// and the resulting bytes are checked (the report's words are the wording module's, tested
// there). Scan windows of 2 s (88 192 frames) keep the fixtures small;
// truncation is on and compaction off (the defaults), so every result is the kept frames behind
// a header whose data chunk starts where the cut put it, with nothing after the audio.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/committed_wav.h"
#include "support/frame_pattern.h"
#include "support/kernel_set_scope.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;
using test::Run;

// At 44 100 Hz 2 s are 88 200 frames; 2756 whole groups of 32 make 88 192. Fixtures of 200 000
// frames are longer than two windows, so the start and end windows do not overlap.
constexpr int32_t kWindow = 88192;  // 2 s, rounded down to a multiple of 32

// Everything but the scan lengths keeps its default. The cases below rely on that: a gap of 50
// zero frames is no silence but one of 200 is, which fits the run of 88 frames.
TrimSettings ShortScans() {
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  return settings;
}

// level is an index, not a number of decibels: 0 stands for a threshold of 1036 and 5 for one of
// 33, as kThresholds lists them.
TrimSettings AnalogShortScans(int32_t level) {
  TrimSettings settings = ShortScans();
  settings.silenceIsDigital = false;
  settings.silenceLevel = level;
  return settings;
}

struct TrimCase {
  std::string name;
  std::function<std::vector<StereoFrame>()> frames;
  TrimSettings settings;
  int32_t startCut = 0;
  int32_t endPos = 0;
  // The cut lies on the inner edge of its scan window: silence may go on beyond it.
  bool startFillsWindow = false;
  bool endFillsWindow = false;
  // What of each cut is audio taken for a neighbouring track: its frames, its gap, where it starts.
  RemnantCut startRemnant = {};
  RemnantCut endRemnant = {};
};

// Lets GoogleTest name the case in a failure instead of dumping its bytes.
void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << c.name;
}

// Run the case; check the plan, the report, the entry's completion and the file's bytes. Nothing
// follows the audio, so truncation recovers the frames cut at the end: 4 bytes each.
void CheckTrim(const TrimCase& c) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = c.frames();
  const std::vector<uint8_t> original = wav.Bytes();
  const std::string path = dir.Write("t.wav", original);
  test::RecordingHost host;
  TrimJob job(host);

  const test::JobOutcome outcome = test::RunJob(job, path, c.settings);

  ASSERT_TRUE(outcome.accepted);
  const TrimPlan& plan = outcome.plan;
  EXPECT_EQ(plan.startCut, c.startCut);
  EXPECT_EQ(plan.endPos, c.endPos);
  EXPECT_EQ(plan.padFrames, 0);
  EXPECT_EQ(plan.startCutFillsWindow, c.startFillsWindow);
  EXPECT_EQ(plan.endCutFillsWindow, c.endFillsWindow);
  EXPECT_EQ(plan.startRemnant, c.startRemnant);
  EXPECT_EQ(plan.endRemnant, c.endRemnant);
  const int64_t endCut = static_cast<int64_t>(wav.frames.size()) - c.endPos;
  EXPECT_EQ(plan.truncation.due, endCut > 0);
  EXPECT_EQ(plan.truncatedBytes, 4 * endCut);
  ASSERT_EQ(host.results.size(), 1u);
  EXPECT_EQ(host.results[0].outcome,
            c.startCut > 0 || endCut > 0 ? FileOutcome::kCleaned : FileOutcome::kNothingToDo);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_EQ(host.completedTexts, std::vector<std::string>{host.EntryText(0)});
  EXPECT_FALSE(job.Busy());
  const std::vector<uint8_t> expected = test::CommittedWav(
      original, 44 + 4 * c.startCut, test::Slice(wav.frames, c.startCut, c.endPos));
  EXPECT_TRUE(test::ReadFileBytes(path) == expected) << "file bytes differ";
}

class SilenceTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(SilenceTrim, CutsReportAndBytes) {
  CheckTrim(GetParam());
}

// Quiet and loud frames for the default analog level -60 dB (threshold 33, energy 1 089).
constexpr StereoFrame kQuietA{32, 8};     // 1 088
// Twice 23 squared is 1 058; one step further on both samples gives kLoudB, which is loud.
constexpr StereoFrame kQuietB{-23, -23};  // 1 058
constexpr StereoFrame kQuietC{-8, 32};    // 1 088
constexpr StereoFrame kLoudA{33, 0};      // 1 089: exactly the threshold energy is loud
constexpr StereoFrame kLoudB{-24, -24};   // 1 152: loud by the sum, though each sample is < 33
constexpr StereoFrame kLoudC{0, -33};
// One more than the largest 32-bit signed integer, so the energy has to be summed in a wider or
// unsigned type.
constexpr StereoFrame kMinimum{-32768, -32768};  // energy 2^31

std::vector<TrimCase> DigitalCases() {
  const TrimSettings s = ShortScans();
  return {
      {.name = "NothingToRemove",
       .frames =
           [] {
             return Pattern({{200000, kTone}});
           },
       .settings = s,
       .startCut = 0,
       .endPos = 200000},
      {.name = "FewerZeroFramesThanTheRunAtTheStart",
       .frames =
           [] {
             return Pattern({{40, kZero}, {199960, kTone}});
           },
       .settings = s,
       .startCut = 40,
       .endPos = 200000},
      {.name = "FewerZeroFramesThanTheRunAtTheEnd",
       .frames =
           [] {
             return Pattern({{199960, kTone}, {40, kZero}});
           },
       .settings = s,
       .startCut = 0,
       .endPos = 199960},
      {.name = "BothEnds",
       .frames =
           [] {
             return Pattern({{1000, kZero}, {198500, kTone}, {500, kZero}});
           },
       .settings = s,
       .startCut = 1000,
       .endPos = 199500},
      {.name = "OneZeroSampleDoesNotMakeAZeroFrame",
       .frames =
           [] {
             return Pattern(
                 {{40, kZero}, {100, {0, 1000}}, {199720, kTone}, {100, {1000, 0}}, {40, kZero}});
           },
       .settings = s,
       .startCut = 40,
       .endPos = 199960},
      // Leading silence, the end of another track, a gap of 200, the track with one isolated
      // zero frame at 50 000.
      {.name = "RemnantBeforeGapAtStartIsRemoved",
       .frames =
           [] {
             return Pattern({{1000, kZero},
                             {2000, kTone},
                             {200, kZero},
                             {46800, kTone},
                             {1, kZero},
                             {949999, kTone}});
           },
       .settings = s,
       .startCut = 3200,
       .endPos = 1000000,
       .startRemnant = {.audioFrames = 2000, .gapFrames = 200, .audioStart = 1000}},
      {.name = "GapShorterThanTheRunKeepsTheRemnant",
       .frames =
           [] {
             return Pattern({{1000, kZero},
                             {2150, kTone},
                             {50, kZero},
                             {46800, kTone},
                             {1, kZero},
                             {949999, kTone}});
           },
       .settings = s,
       .startCut = 1000,
       .endPos = 1000000},
      {.name = "TrailingSilence",
       .frames =
           [] {
             return Pattern({{990000, kTone}, {10000, kZero}});
           },
       .settings = s,
       .startCut = 0,
       .endPos = 990000},
      {.name = "LastFortyFramesZero",
       .frames =
           [] {
             return Pattern({{999960, kTone}, {40, kZero}});
           },
       .settings = s,
       .startCut = 0,
       .endPos = 999960},
      {.name = "RemnantAfterGapAtEndIsRemoved",
       .frames =
           [] {
             return Pattern({{990000, kTone}, {200, kZero}, {1800, kTone}, {8000, kZero}});
           },
       .settings = s,
       .startCut = 0,
       .endPos = 990000,
       .endRemnant = {.audioFrames = 1800, .gapFrames = 200, .audioStart = 990200}},
      // 32 000 bytes are exactly 31.25 Kb: the half rounds away from zero.
      {.name = "GapShorterThanTheRunAtEndKeepsTheRemnant",
       .frames =
           [] {
             return Pattern({{990000, kTone}, {50, kZero}, {1950, kTone}, {8000, kZero}});
           },
       .settings = s,
       .startCut = 0,
       .endPos = 992000},
      {.name = "SilentFileLosesBothWindows",
       .frames =
           [] {
             return Pattern({{200000, kZero}});
           },
       .settings = s,
       .startCut = kWindow,
       .endPos = 200000 - kWindow,
       .startFillsWindow = true,
       .endFillsWindow = true},
      {.name = "SilenceReachingTheTopOfTheStartWindow",
       .frames =
           [] {
             return Pattern({{1000, kTone}, {99000, kZero}, {100000, kTone}});
           },
       .settings = s,
       .startCut = kWindow,
       .endPos = 200000,
       .startFillsWindow = true,
       .startRemnant = {.audioFrames = 1000, .gapFrames = kWindow - 1000, .audioStart = 0}},
      {.name = "SilenceFromTheBottomOfTheEndWindow",
       .frames =
           [] {
             return Pattern({{100000, kTone}, {99000, kZero}, {1000, kTone}});
           },
       .settings = s,
       .startCut = 0,
       .endPos = 200000 - kWindow,
       .endFillsWindow = true,
       .endRemnant = {.audioFrames = 1000,
                      .gapFrames = 199000 - (200000 - kWindow),
                      .audioStart = 199000}},
  };
}

INSTANTIATE_TEST_SUITE_P(Digital, SilenceTrim, testing::ValuesIn(DigitalCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// The silence search through each instruction set of the zero-frame kernels: runs and gaps of
// odd lengths, so that their edges fall inside the groups of frames a vector kernel compares at
// once, at both ends.
class SilenceTrimKernels : public testing::TestWithParam<KernelSet> {};

TEST_P(SilenceTrimKernels, RemnantsAtBothEnds) {
  const test::KernelSetScope kernels(GetParam());
  if (!kernels.Active()) GTEST_SKIP() << "instruction set not available";
  CheckTrim({"RemnantsAtBothEnds",
             [] {
               return Pattern({{1001, kZero},
                               {2003, kTone},
                               {201, kZero},
                               {46797, kTone},
                               {1, kZero},
                               {939994, kTone},
                               {203, kZero},
                               {1799, kTone},
                               {8001, kZero}});
             },
             ShortScans(),
             3205,
             989997,
             false,
             false,
             {.audioFrames = 2003, .gapFrames = 201, .audioStart = 1001},
             {.audioFrames = 1799, .gapFrames = 203, .audioStart = 990200}});
}

INSTANTIATE_TEST_SUITE_P(AllSets, SilenceTrimKernels,
                         testing::Values(KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2),
                         [](const auto& paramInfo) {
                           return test::KernelSetName(paramInfo.param);
                         });

std::vector<TrimCase> AnalogCases() {
  TrimSettings singleFrameRun = ShortScans();
  singleFrameRun.trimBeginLengthZSi = 0;
  singleFrameRun.trimEndLengthZSi = 0;
  return {
      // Fade-in after the gap: 300 quiet, 3 loud, 1 quiet, then loud from 3 504.
      {.name = "FadeInIsTrimmedUpToFourLoudFrames",
       .frames =
           [] {
             return Pattern({{1000, kZero},
                             {2000, kTone},
                             {200, kZero},
                             {150, kQuietA},
                             {150, kQuietB},
                             {1, kLoudA},
                             {1, kLoudB},
                             {1, kLoudC},
                             {1, kQuietC},
                             {46496, kTone},
                             {1, kZero},
                             {949999, kTone}});
           },
       .settings = AnalogShortScans(5),
       .startCut = 3504,
       .endPos = 1000000,
       // The gap: the zero run and the fade-in the analog search passed.
       .startRemnant = {.audioFrames = 2000, .gapFrames = 504, .audioStart = 1000}},
      // Fade-out: 984 994..984 997 loud, 984 998 quiet, 984 999 loud, then quiet and zero.
      {.name = "FadeOutIsTrimmedDownToFourLoudFrames",
       .frames =
           [] {
             return Pattern({{984994, kTone},
                             {1, kLoudA},
                             {1, kLoudB},
                             {1, kLoudC},
                             {1, kLoudA},
                             {1, kQuietA},
                             {1, kLoudB},
                             {2500, kQuietB},
                             {2500, kQuietC},
                             {10000, kZero}});
           },
       .settings = AnalogShortScans(5),
       .startCut = 0,
       .endPos = 984998},
      {.name = "QuietFileLosesBothWindows",
       .frames =
           [] {
             return Pattern({{200000, {5, -5}}});
           },
       .settings = AnalogShortScans(5),
       .startCut = kWindow,
       .endPos = 200000 - kWindow,
       .startFillsWindow = true,
       .endFillsWindow = true},
      // At -30 dB (energy 1 073 296) the loudest possible frame must not wrap to "quiet".
      {.name = "MinimumSamplesAreLoud",
       .frames =
           [] {
             return Pattern(
                 {{10, {1, 1}}, {4, kMinimum}, {199972, kTone}, {4, kMinimum}, {10, {-1, -1}}});
           },
       .settings = AnalogShortScans(0),
       .startCut = 10,
       .endPos = 199990},
      // Runs of one frame (zero-run index 0): the highest zero frame of the start window and
      // the lowest of the end window mark the cuts.
      {.name = "SingleZeroFramesMarkTheCuts",
       .frames =
           [] {
             return Pattern(
                 {{70000, kTone}, {1, kZero}, {79999, kTone}, {1, kZero}, {49999, kTone}});
           },
       .settings = singleFrameRun,
       .startCut = 70001,
       .endPos = 150000,
       .startRemnant = {.audioFrames = 70000, .gapFrames = 1, .audioStart = 0},
       .endRemnant = {.audioFrames = 49999, .gapFrames = 1, .audioStart = 150001}},
  };
}

INSTANTIATE_TEST_SUITE_P(Analog, SilenceTrim, testing::ValuesIn(AnalogCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// Each zero-run index, with a different index at the other end so that the two settings can't be
// mixed up: a run of exactly Z frames after 100 loud frames is silence, a run of Z - 1 is not.
struct ZeroRunCase {
  int32_t startIndex;
  int32_t endIndex;
};

class ZeroRunLength : public testing::TestWithParam<ZeroRunCase> {};

// Written out here and not taken from the job, so a change to the lengths the job uses makes these
// tests fail.
constexpr int32_t kZeroRunFrames[10] = {1, 44, 88, 220, 441, 882, 2205, 4410, 8820, 22050};

TEST_P(ZeroRunLength, RunOfExactlyZIsSilence) {
  const ZeroRunCase& c = GetParam();
  TrimSettings settings = ShortScans();
  settings.trimBeginLengthZSi = c.startIndex;
  settings.trimEndLengthZSi = c.endIndex;
  const size_t zs = kZeroRunFrames[c.startIndex];
  const size_t ze = kZeroRunFrames[c.endIndex];
  const size_t frames = 200000;
  CheckTrim(
      {"",
       [&] {
         return Pattern({{100, kTone},
                         {zs, kZero},
                         {frames - 200 - zs - ze, kTone},
                         {ze, kZero},
                         {100, kTone}});
       },
       settings,
       static_cast<int32_t>(100 + zs),
       static_cast<int32_t>(frames - 100 - ze),
       false,
       false,
       {.audioFrames = 100, .gapFrames = static_cast<int32_t>(zs), .audioStart = 0},
       {.audioFrames = 100, .gapFrames = static_cast<int32_t>(ze), .audioStart = frames - 100}});
}

TEST_P(ZeroRunLength, RunOfOneFrameLessIsNot) {
  const ZeroRunCase& c = GetParam();
  TrimSettings settings = ShortScans();
  settings.trimBeginLengthZSi = c.startIndex;
  settings.trimEndLengthZSi = c.endIndex;
  const size_t zs = kZeroRunFrames[c.startIndex] - 1;
  const size_t ze = kZeroRunFrames[c.endIndex] - 1;
  const size_t frames = 200000;
  CheckTrim({"",
             [&] {
               return Pattern({{100, kTone},
                               {zs, kZero},
                               {frames - 200 - zs - ze, kTone},
                               {ze, kZero},
                               {100, kTone}});
             },
             settings, 0, static_cast<int32_t>(frames)});
}

INSTANTIATE_TEST_SUITE_P(EachIndex, ZeroRunLength,
                         testing::Values(ZeroRunCase{.startIndex = 0, .endIndex = 9},
                                         ZeroRunCase{.startIndex = 1, .endIndex = 8},
                                         ZeroRunCase{.startIndex = 2, .endIndex = 7},
                                         ZeroRunCase{.startIndex = 3, .endIndex = 6},
                                         ZeroRunCase{.startIndex = 4, .endIndex = 5},
                                         ZeroRunCase{.startIndex = 5, .endIndex = 4},
                                         ZeroRunCase{.startIndex = 6, .endIndex = 3},
                                         ZeroRunCase{.startIndex = 7, .endIndex = 2},
                                         ZeroRunCase{.startIndex = 8, .endIndex = 1},
                                         ZeroRunCase{.startIndex = 9, .endIndex = 0}),
                         [](const auto& paramInfo) {
                           return "StartIndex" + std::to_string(paramInfo.param.startIndex);
                         });

// Each analog level, with frames built around its threshold T: at each end 10 zero frames, a
// fade of 300 quiet frames (energy below T squared), three loud frames (energy T squared or
// more, one of them loud only by the sum of both samples), one quiet frame, then the loud track.
class AnalogLevel : public testing::TestWithParam<int32_t> {};

// Sample thresholds by level. A frame is loud when the sum of its two squared samples reaches the
// square of the entry.
constexpr int16_t kThresholds[11] = {1036, 519, 260, 130, 65, 33, 16, 8, 4, 2, 1};

TEST_P(AnalogLevel, FadesAreTrimmedAtThreshold) {
  const int32_t level = GetParam();
  const int16_t t = kThresholds[level];
  int16_t below = 0;  // largest b with 2 b^2 < t^2
  while (2 * (below + 1) * (below + 1) < t * t) ++below;
  int16_t above = 1;  // smallest a with 2 a^2 >= t^2
  while (2 * above * above < t * t) ++above;
  const int16_t quiet = static_cast<int16_t>(t - 1);
  const size_t frames = 200000;
  CheckTrim({"",
             [&] {
               return Pattern({{10, kZero},
                               {150, {quiet, 0}},
                               {150, {below, static_cast<int16_t>(-below)}},
                               {1, {t, 0}},
                               {1, {static_cast<int16_t>(-above), static_cast<int16_t>(-above)}},
                               {1, {0, static_cast<int16_t>(-t)}},
                               {1, {0, quiet}},
                               {frames - 628, kTone},
                               {1, {static_cast<int16_t>(-quiet), 0}},
                               {1, {0, t}},
                               {1, {above, above}},
                               {1, {static_cast<int16_t>(-t), 0}},
                               {150, {static_cast<int16_t>(-below), below}},
                               {150, {0, static_cast<int16_t>(-quiet)}},
                               {10, kZero}});
             },
             AnalogShortScans(level), 314, static_cast<int32_t>(frames - 314)});
}

// The upper bound is excluded, so the levels run from 0 to 10, one for each entry of kThresholds.
INSTANTIATE_TEST_SUITE_P(EachLevel, AnalogLevel, testing::Range(0, 11));

}  // namespace
}  // namespace quorvel
