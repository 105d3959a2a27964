// SPDX-License-Identifier: MIT
// What the job keeps between and during files: the settings it works from, its guard against
// settings out of range, and its state after an I/O error.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/trim_job.h"
#include "platform/io_error.h"
#include "support/committed_wav.h"
#include "support/file_size_limit.h"
#include "support/frame_pattern.h"
#include "support/open_descriptors.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::Concat;
using test::FrameBytes;
using test::kTone;
using test::kZero;
using test::Pattern;
using test::Slice;

using Bytes = std::vector<uint8_t>;

TrimSettings ShortScans() {
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  return settings;
}

// Runs call, which must raise a IoError; returns its code.
template <typename Call>
int IoErrorCode(Call call) {
  try {
    call();
  } catch (const IoError& error) {
    return error.Code();
  }
  ADD_FAILURE() << "no I/O error";
  return 0;
}

// The next file after an error, with the job's live settings set back to a plain trim at both
// ends.
void ExpectPlainTrimWorks(TrimJob& job, TrimSettings& live, test::RecordingHost& host,
                          const test::TempDir& dir) {
  live = ShortScans();
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kZero}, {198500, kTone}, {500, kZero}});
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("next.wav", original);
  ASSERT_TRUE(test::RunJob(job, path, live).accepted);
  ASSERT_FALSE(host.results.empty());
  const FileReport& report = host.results.back();
  EXPECT_EQ(report.path, path);
  EXPECT_EQ(report.outcome, FileOutcome::kCleaned);
  ASSERT_TRUE(report.plan);
  EXPECT_EQ(report.plan->startCut, 1000);
  EXPECT_EQ(report.plan->endPos, 199500);
  EXPECT_EQ(report.plan->truncatedBytes, 500 * 4);
  EXPECT_TRUE(test::ReadFileBytes(path) ==
              test::CommittedWav(original, 44 + 4000, Slice(wav.frames, 1000, 199500)));
}

// Settings confirmed while a file is in progress (during a yield) apply from the next file on.
// Both files end with 1 000 quiet frames that only analog silence removes.
TEST(SettingsSnapshot, ChangeDuringAYieldWaitsForTheNextFile) {
  test::TempDir dir;
  test::WavBuilder first;
  first.frames = Pattern({{1000, kZero}, {198000, kTone}, {1000, {5, -5}}});
  first.trailing = Bytes(2048, 0xAB);
  const Bytes firstBytes = first.Bytes();
  const std::string firstPath = dir.Write("first.wav", firstBytes);
  test::WavBuilder second;
  second.frames = first.frames;
  const Bytes secondBytes = second.Bytes();
  const std::string secondPath = dir.Write("second.wav", secondBytes);

  TrimSettings live = ShortScans();
  test::RecordingHost host;
  host.onYield = [&] {
    if (host.yields != 1) return;
    live.truncateFile = false;
    live.compactFile = true;
    live.track2352 = true;
    live.silenceIsDigital = false;
  };
  TrimJob job(host);

  ASSERT_TRUE(test::RunJob(job, firstPath, live).accepted);
  // The first file ran with digital silence: its quiet end is only hinted at.
  ASSERT_EQ(host.results.size(), 1u);
  const TrimPlan firstPlan = *host.results[0].plan;
  EXPECT_EQ(firstPlan.startCut, 1000);
  EXPECT_EQ(firstPlan.endPos, 200000);
  EXPECT_EQ(firstPlan.truncatedBytes, 2048);
  EXPECT_EQ(firstPlan.ditherHint, (DitherHint{.startFrames = 0, .endFrames = 1000}));
  EXPECT_FALSE(firstPlan.compaction.requested);
  EXPECT_FALSE(firstPlan.paddingRequested);
  EXPECT_TRUE(test::ReadFileBytes(firstPath) ==
              test::CommittedWav(firstBytes, 44 + 4000, Slice(first.frames, 1000, 200000)));
  EXPECT_EQ(host.yields, 64);

  // Analog silence, compaction and sector padding now, no truncation: kept 198 000 frames and
  // 156 zero frames at byte 44; behind them the old tone, the zero frames where they were
  // appended, and the old quiet end.
  ASSERT_TRUE(test::RunJob(job, secondPath, live).accepted);
  ASSERT_EQ(host.results.size(), 2u);
  const TrimPlan secondPlan = *host.results[1].plan;
  EXPECT_EQ(secondPlan.startCut, 1000);
  EXPECT_EQ(secondPlan.endPos, 199000);
  EXPECT_EQ(secondPlan.compaction, (PlanStep{true, true}));
  EXPECT_EQ(secondPlan.compactedBytes, 1000 * 4);
  EXPECT_FALSE(secondPlan.truncation.requested);
  EXPECT_EQ(secondPlan.padFrames, 156);
  EXPECT_EQ(secondPlan.ditherHint, DitherHint{});
  Bytes tail = FrameBytes(Slice(second.frames, 198156, 199000));
  tail.resize(tail.size() + 4 * 156, 0);
  const Bytes quietEnd = FrameBytes(Slice(second.frames, 199156, 200000));
  tail.insert(tail.end(), quietEnd.begin(), quietEnd.end());
  EXPECT_TRUE(test::ReadFileBytes(secondPath) ==
              test::CommittedWav(
                  secondBytes, 44,
                  Concat(Slice(second.frames, 1000, 199000), Pattern({{156, kZero}})), tail));
}

TEST(SettingsSnapshot, ChangeBetweenAnalyzeAndApplyIsNotSeen) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kZero}, {100000, kTone}, {1, {16383, -16383}}, {98999, kTone}});
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("t.wav", original);
  TrimSettings live = ShortScans();
  test::RecordingHost host;
  TrimJob job(host);

  ASSERT_TRUE(job.AnalyzeFile(path, live));
  live.compactFile = true;
  live.normalize = true;
  live.truncateFile = false;
  live.endSilenceLength = 20;
  live.trimEnd = false;
  job.ApplyPlan();

  // The plan of the settings at the analysis, nothing of those set later.
  ASSERT_EQ(host.results.size(), 1u);
  const TrimPlan& plan = *host.results[0].plan;
  EXPECT_EQ(plan.startCut, 1000);
  EXPECT_EQ(plan.endPos, 200000);
  EXPECT_FALSE(plan.compaction.requested);
  EXPECT_FALSE(plan.normalization.requested);
  EXPECT_FALSE(plan.paddingRequested);
  EXPECT_TRUE(plan.truncation.requested);
  EXPECT_TRUE(test::ReadFileBytes(path) ==
              test::CommittedWav(original, 44 + 4000, Slice(wav.frames, 1000, 200000)));
}

// A second file asked for during a yield, while one is in progress, is the caller's error: it is
// refused at once and leaves the file in progress, its entry and its settings alone.
TEST(SecondFile, DuringAYieldIsRefusedWithoutHarm) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kZero}, {198500, kTone}, {500, kZero}});
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("t.wav", original);
  const std::string other = dir.Write("other.wav", original);
  TrimSettings live = ShortScans();
  test::RecordingHost host;
  bool refused = false;
  TrimJob job(host);
  host.onYield = [&] {
    if (host.yields != 3) return;
    live.truncateFile = false;
    try {
      job.AnalyzeFile(other, live);
    } catch (const std::logic_error&) {
      refused = true;
    }
  };

  ASSERT_TRUE(test::RunJob(job, path, live).accepted);

  EXPECT_TRUE(refused);
  ASSERT_EQ(host.entries.size(), 1u);
  ASSERT_EQ(host.results.size(), 1u);
  EXPECT_EQ(host.results[0].path, path);
  EXPECT_EQ(host.results[0].plan->truncatedBytes, 500 * 4) << "its truncation as it began";
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_TRUE(test::ReadFileBytes(path) ==
              test::CommittedWav(original, 44 + 4000, Slice(wav.frames, 1000, 199500)));
  EXPECT_TRUE(test::ReadFileBytes(other) == original);
}

// Settings that no Options dialog offers, handed straight to the job: whatever it makes of them,
// it must not overrun its buffer, must finish the entry, and must leave a valid WAV file.
struct WildCase {
  std::string name;
  std::function<void(TrimSettings&)> change;
};

void PrintTo(const WildCase& c, std::ostream* os) {
  *os << c.name;
}

class OutOfRangeSettings : public testing::TestWithParam<WildCase> {};

TEST_P(OutOfRangeSettings, NoOverrunAndAValidFile) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kZero}, {880500, kTone}, {500, kZero}});  // 20 s
  const std::string path = dir.Write("t.wav", wav.Bytes());
  TrimSettings settings;
  GetParam().change(settings);
  test::RecordingHost host;
  TrimJob job(host);

  test::JobOutcome outcome;
  ASSERT_NO_THROW(outcome = test::RunJob(job, path, settings));

  EXPECT_EQ(host.completed, 1);
  EXPECT_FALSE(job.Busy());
  WavFile check;
  ASSERT_EQ(check.Open(path), OpenResult::kOk);
  if (outcome.accepted) {
    EXPECT_LE(0, outcome.plan.startCut);
    EXPECT_LE(outcome.plan.startCut, outcome.plan.endPos);
    EXPECT_LE(outcome.plan.endPos, outcome.frames);
    EXPECT_GE(outcome.plan.padFrames, 0);
    EXPECT_EQ(check.Frames(), outcome.plan.endPos - outcome.plan.startCut + outcome.plan.padFrames);
  } else {
    EXPECT_EQ(check.Frames(), 882000);
  }
  check.CloseUnchanged();
}

template <typename Field>
std::vector<WildCase> Values(const std::string& name, Field field, std::vector<int32_t> values,
                             std::function<void(TrimSettings&)> also = nullptr) {
  std::vector<WildCase> cases;
  for (int32_t value : values) {
    std::string label =
        name + (value < 0 ? "Minus" + std::to_string(-int64_t{value}) : std::to_string(value));
    cases.push_back({label, [=](TrimSettings& s) {
                       s.*field = value;
                       if (also) also(s);
                     }});
  }
  return cases;
}

std::vector<WildCase> WildCases() {
  const std::vector<int32_t> scans = {0, -2, 1, 11, 12, 1000, INT_MAX, INT_MIN};
  const std::vector<int32_t> indexes = {-1, 10, 11, 25, 1000, INT_MAX, INT_MIN};
  const auto analog = [](TrimSettings& s) { s.silenceIsDigital = false; };
  const auto normalize = [](TrimSettings& s) { s.normalize = true; };
  const auto track = [](TrimSettings& s) { s.track2352 = true; };
  std::vector<WildCase> cases;
  for (auto more : {Values("BeginScan", &TrimSettings::trimBeginLengthScan, scans),
                    Values("EndScan", &TrimSettings::trimEndLengthScan, scans),
                    Values("BeginZeroRun", &TrimSettings::trimBeginLengthZSi, indexes),
                    Values("EndZeroRun", &TrimSettings::trimEndLengthZSi, indexes),
                    Values("SilenceLevel", &TrimSettings::silenceLevel, indexes, analog),
                    Values("NormalizeLevel", &TrimSettings::normalizeLevel, indexes, normalize),
                    Values("EndSilence", &TrimSettings::endSilenceLength,
                           {-1, -20, 21, 1000, INT_MAX, INT_MIN}, track)}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Wild, OutOfRangeSettings, testing::ValuesIn(WildCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// An I/O error in ApplyPlan: a write past the size limit of the process. The error travels on,
// the entry keeps its title and lines without a suffix, is complete, nothing stays open, the
// header is not committed, and the next file works.
struct WriteFailureCase {
  std::string name;
  int64_t extraBytes;  // the limit: the file's size plus this
  int code;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteFailureInApply : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureInApply, LeavesTheJobReady) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{200000, kTone}});
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("t.wav", original);
  TrimSettings settings = ShortScans();
  settings.endSilenceLength = 1;
  test::RecordingHost host;
  TrimJob job(host);
  const int descriptors = test::OpenDescriptorCount();

  ASSERT_TRUE(job.AnalyzeFile(path, settings));
  {
    test::ScopedFileSizeLimit limit(static_cast<int64_t>(original.size()) + GetParam().extraBytes);
    EXPECT_EQ(IoErrorCode([&] { job.ApplyPlan(); }), GetParam().code);
  }

  // The journal could not finish the edit either while the limit held; it stays for the next start.
  ASSERT_EQ(host.results.size(), 1u);
  const FileReport& failed = host.results[0];
  EXPECT_EQ(failed.outcome, FileOutcome::kFailed);
  EXPECT_EQ(failed.errorCode, GetParam().code);
  EXPECT_EQ(failed.plan->padFrames, 4410);
  ASSERT_EQ(failed.editRecoveries.size(), 1u);
  EXPECT_EQ(failed.editRecoveries[0].refusal, RefusalCode::kRecoveryFailed);
  EXPECT_EQ(failed.editRecoveries[0].errorText, IoErrorText(GetParam().code));
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_FALSE(job.Busy());
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
  const Bytes after = test::ReadFileBytes(path);
  ASSERT_GE(after.size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), after.begin()))
      << "header or audio changed";
  test::ClearJournals();
  ExpectPlainTrimWorks(job, settings, host, dir);
}

INSTANTIATE_TEST_SUITE_P(Limits, WriteFailureInApply,
                         testing::Values(WriteFailureCase{"NothingFits", 0, 27},
                                         WriteFailureCase{"PartOfABlockFits", 100, 101}),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// The file is cut short behind the job's back between AnalyzeFile and ApplyPlan: the check
// before the first write refuses the edit instead of letting the pass read past the end.
TEST(ReadFailure, FileCutShortBeforeTheRewritePass) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kZero}, {199000, kTone}});
  const std::string path = dir.Write("t.wav", wav.Bytes());
  TrimSettings settings = ShortScans();
  settings.compactFile = true;
  test::RecordingHost host;
  TrimJob job(host);
  const int descriptors = test::OpenDescriptorCount();

  ASSERT_TRUE(job.AnalyzeFile(path, settings));
  ASSERT_EQ(::truncate(path.c_str(), 10000), 0);
  const std::vector<uint8_t> cut = test::ReadFileBytes(path);
  // The check before the first write finds the change: the edit is refused, nothing written.
  EXPECT_NO_THROW(job.ApplyPlan());

  ASSERT_EQ(host.results.size(), 1u);
  const FileReport& refused = host.results[0];
  EXPECT_EQ(refused.outcome, FileOutcome::kRefused);
  EXPECT_EQ(refused.refusal, RefusalCode::kFileChanged);
  EXPECT_EQ(refused.changedSinceAnalysis, FileChange::kSize);
  EXPECT_EQ(refused.plan->compactedBytes, 1000 * 4);
  EXPECT_EQ(job.Report().refusal, RefusalCode::kFileChanged);
  EXPECT_TRUE(test::JournalNames().empty());
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_FALSE(job.Busy());
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
  EXPECT_TRUE(test::ReadFileBytes(path) == cut) << "the changed file was written";
  ExpectPlainTrimWorks(job, settings, host, dir);
}

struct CutDuringSearchCase {
  std::string name;
  int yield;  // the yield (0..63) during which the file is cut to 10 000 bytes
  bool normalize;
  // A normalized file of up to 16 MiB of audio is read whole at the start of the search (then
  // its yields are those of that read); a longer one by the windows, then the peak pass.
  int64_t frames = 200000;
};

void PrintTo(const CutDuringSearchCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadFailureInAnalyze : public testing::TestWithParam<CutDuringSearchCase> {};

TEST_P(ReadFailureInAnalyze, LeavesTheJobReady) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{static_cast<size_t>(GetParam().frames), kTone}});
  const std::string path = dir.Write("t.wav", wav.Bytes());
  TrimSettings settings = ShortScans();
  settings.normalize = GetParam().normalize;
  test::RecordingHost host;
  host.onYield = [&] {
    if (host.yields == GetParam().yield + 1) {
      ASSERT_EQ(::truncate(path.c_str(), 10000), 0);
    }
  };
  TrimJob job(host);
  const int descriptors = test::OpenDescriptorCount();

  EXPECT_EQ(IoErrorCode([&] { job.AnalyzeFile(path, settings); }), 100);

  ASSERT_EQ(host.results.size(), 1u);
  EXPECT_EQ(host.results[0].outcome, FileOutcome::kFailed);
  EXPECT_EQ(host.results[0].errorCode, 100);
  EXPECT_FALSE(host.results[0].plan) << "no plan was decided";
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_EQ(host.completedTexts, std::vector<std::string>{host.EntryText(0)})
      << "finished before it was complete";
  EXPECT_FALSE(job.Busy());
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
  host.onYield = nullptr;
  ExpectPlainTrimWorks(job, settings, host, dir);
}

INSTANTIATE_TEST_SUITE_P(Yields, ReadFailureInAnalyze,
                         testing::Values(CutDuringSearchCase{"StartWindow", 5, false},
                                         CutDuringSearchCase{"EndWindow", 40, false},
                                         CutDuringSearchCase{"AudioReadOnce", 40, true},
                                         CutDuringSearchCase{"PeakPass", 63, true, 4300000}),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// Refused, done, or ended by an I/O error: each file's entry is completed once, after its lines.
TEST(EntryComplete, OncePerFile) {
  test::TempDir dir;
  test::WavBuilder bad;
  bad.riffId = "RIFX";
  const std::string badPath = dir.Write("bad.wav", bad.Bytes());
  test::WavBuilder good;
  good.frames = Pattern({{200000, kTone}});
  const std::string goodPath = dir.Write("good.wav", good.Bytes());
  TrimSettings settings = ShortScans();
  test::RecordingHost host;
  TrimJob job(host);

  EXPECT_FALSE(test::RunJob(job, dir.File("missing.wav"), settings).accepted);
  EXPECT_FALSE(test::RunJob(job, badPath, settings).accepted);
  EXPECT_TRUE(test::RunJob(job, goodPath, settings).accepted);
  EXPECT_EQ(IoErrorCode([&] { test::RunJob(job, dir.Path(), settings); }), 5);
  job.ProcessFile(goodPath, settings);

  EXPECT_EQ(host.completedEntries, (std::vector<size_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(host.results.size(), 5u);
  EXPECT_EQ(host.results[0].refusal, RefusalCode::kReadOnly);  // it does not exist
  EXPECT_EQ(host.results[1].refusal, RefusalCode::kBadHeader);
  EXPECT_EQ(host.results[2].outcome, FileOutcome::kNothingToDo);
  EXPECT_EQ(host.results[3].outcome, FileOutcome::kFailed);
  EXPECT_EQ(host.results[4].outcome, FileOutcome::kNothingToDo);
}

}  // namespace
}  // namespace quorvel
