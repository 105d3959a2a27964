// SPDX-License-Identifier: MIT
// Every file call of a whole job (AnalyzeFile + ApplyPlan) made to fail in turn, for several
// plans and kinds of failure, against what the program promises about the file and itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
using fc::Call;

constexpr int32_t kLeadingZeros = 3000;
constexpr int32_t kAudioFrames = 290000;  // two blocks of the level passes
constexpr int32_t kTrailingZeros = 5000;

enum class FileLayout {
  kCanonical,      // data at 44, nothing after it
  kNoLeadingZero,  // the same without silence at the start: nothing to cut there
  kListChunk,      // a LIST chunk between fmt and data: the data starts beyond 44
  kTrailingChunk,  // a chunk after the data, outside the RIFF chunk
};

struct PlanCase {
  const char* name;
  FileLayout layout;
  test::EditChoices edit;
};

struct FaultCase {
  const char* name;
  int error;
  bool shortTransfer;
  bool persistent;
};

// Short names in test listings (and so in ctest's test names).
void PrintTo(const PlanCase& plan, std::ostream* out) {
  *out << plan.name;
}
void PrintTo(const FaultCase& fault, std::ostream* out) {
  *out << fault.name;
}

const PlanCase kPlans[] = {
    {.name = "TrimOnly", .layout = FileLayout::kListChunk, .edit = {}},
    {.name = "Truncate", .layout = FileLayout::kTrailingChunk, .edit = {.truncate = true}},
    {.name = "Compact",
     .layout = FileLayout::kListChunk,
     .edit = {.compact = true, .truncate = true}},
    {.name = "NormalizeInPlace", .layout = FileLayout::kNoLeadingZero, .edit = {.normalize = true}},
    {.name = "NormalizeMoved",
     .layout = FileLayout::kListChunk,
     .edit = {.truncate = true, .normalize = true}},
    {.name = "Pad",
     .layout = FileLayout::kCanonical,
     .edit = {.truncate = true, .endSilence = 5, .track2352 = true}},
    {.name = "Everything",
     .layout = FileLayout::kListChunk,
     .edit = {.compact = true,
              .truncate = true,
              .normalize = true,
              .endSilence = 3,
              .track2352 = true}},
};

const FaultCase kFaults[] = {
    {.name = "EIO", .error = EIO, .shortTransfer = false, .persistent = false},
    {.name = "ENOSPC", .error = ENOSPC, .shortTransfer = false, .persistent = false},
    {.name = "Short", .error = EIO, .shortTransfer = true, .persistent = false},
    {.name = "DiskStaysFull", .error = ENOSPC, .shortTransfer = false, .persistent = true},
};

std::vector<uint8_t> FixtureBytes(FileLayout layout) {
  test::WavBuilder wav;
  if (layout != FileLayout::kNoLeadingZero) wav.frames = test::ZeroFrames(kLeadingZeros);
  test::Append(wav.frames, test::PatternFrames(kAudioFrames));
  test::Append(wav.frames, test::ZeroFrames(kTrailingZeros));
  if (layout == FileLayout::kListChunk) {
    wav.chunksBeforeData.push_back({"LIST", std::vector<uint8_t>(26, 'i'), false, 0});
  }
  if (layout == FileLayout::kTrailingChunk) {
    wav.trailing = {'i', 'd', '3', ' ', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  }
  return wav.Bytes();
}

// Chunk headers read by Open: the fmt chunk's, the data chunk's, and one more for a LIST chunk.
int ChunksBeforeAudio(FileLayout layout) {
  return layout == FileLayout::kListChunk ? 3 : 2;
}

using test::IoErrors;
using test::JobOutcome;

struct ExpectedError {
  int code;
  const char* text;
};

// The error that a failure of `call` is to raise, as the user reads it.
ExpectedError ExpectedErrorFor(const FaultCase& fault, Call call) {
  if (fault.shortTransfer && call == Call::kRead) return {100, "Read beyond end of file"};
  if (fault.shortTransfer && call == Call::kWrite) return {101, "Disk full"};
  if (fault.error == ENOSPC) return {101, "Disk full"};
  return {EIO, "I/O error 5"};  // EIO (5) is not the program's code 5, "File access denied"
}

bool IsTransfer(Call call) {
  return call == Call::kRead || call == Call::kWrite;
}

// What the clean run of the job looks like.
struct CleanRun {
  std::vector<Call> trace;
  long firstChange = 0;  // number of the first write or truncation
  TrimPlan plan;
  int32_t originalOffset = 0;
  std::vector<uint8_t> result;
  int32_t resultOffset = 0;
};

// The kept audio must still be in the file: frames before some point at their new place (as the
// clean run left them: moved to 44 and maybe scaled), the others untouched at their old place.
// A write that stops short inside a frame that is rewritten where it stands (normalization in
// place) leaves that one frame torn: `torn` allows for it.
::testing::AssertionResult KeptAudioIsInTheFile(const std::vector<uint8_t>& file,
                                                const std::vector<uint8_t>& original,
                                                int64_t oldStart, const CleanRun& clean,
                                                int64_t torn) {
  const int64_t kept = clean.plan.endPos - clean.plan.startCut;
  const auto frameAt = [](const std::vector<uint8_t>& bytes,
                          int64_t at) -> std::optional<uint32_t> {
    if (at < 0 || at + 4 > static_cast<int64_t>(bytes.size())) return std::nullopt;
    uint32_t frame;
    std::memcpy(&frame, bytes.data() + at, 4);
    return frame;
  };
  int64_t moved = 0;  // frames found at their new place, from the first on
  while (moved < kept && frameAt(file, clean.resultOffset + 4 * moved) ==
                             frameAt(clean.result, clean.resultOffset + 4 * moved)) {
    ++moved;
  }
  int64_t untouched = kept;  // frames found at their old place, from the last down
  while (untouched > 0 && frameAt(file, oldStart + 4 * (untouched - 1)) ==
                              frameAt(original, oldStart + 4 * (untouched - 1))) {
    --untouched;
  }
  if (untouched <= moved + torn) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "frames " << moved << " to " << untouched - 1
                                       << " of the kept audio are neither moved nor in place";
}

// Without a rewrite pass nothing moves: whether the old header or the new one is in the file,
// it opens and its audio covers the kept frames.
::testing::AssertionResult StillDescribesTheKeptAudio(const std::string& path, int64_t oldStart,
                                                      const CleanRun& clean) {
  WavFile wav;
  const OpenResult result = wav.Open(path);
  const int64_t end = wav.DataOffset() + 4 * static_cast<int64_t>(wav.Frames());
  wav.CloseUnchanged();
  if (result != OpenResult::kOk) return ::testing::AssertionFailure() << "the file no longer opens";
  const int64_t keptEnd =
      oldStart + 4 * static_cast<int64_t>(clean.plan.endPos - clean.plan.startCut);
  if (wav.DataOffset() <= oldStart && end >= keptEnd) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the header describes bytes " << wav.DataOffset() << " to " << end
         << ", the kept audio lies at " << oldStart << " to " << keptEnd;
}

// A job on the fixture of one plan, with its clean run as the reference.
class JobFixture : public testing::Test {
 protected:
  void Prepare(const PlanCase& plan) {
    original_ = FixtureBytes(plan.layout);
    settings_ = test::EditSettings(plan.edit);
    path_ = dir_.File("song.wav");
    other_ = dir_.File("other.wav");
    fc::ClearFaultPlan();
  }
  void TearDown() override { fc::ClearFaultPlan(); }

  CleanRun RunClean() {
    CleanRun clean;
    test::WriteFileBytes(path_, original_);
    WavFile wav;
    EXPECT_EQ(wav.Open(path_), OpenResult::kOk);
    clean.originalOffset = wav.DataOffset();
    wav.CloseUnchanged();
    fc::ClearFaultPlan();
    const JobOutcome outcome = test::RunJob(job_, path_, settings_, IoErrors::kCatch);
    EXPECT_TRUE(outcome.accepted && !outcome.error) << "the clean run failed";
    clean.trace = fc::CallTrace();
    clean.plan = job_.Plan();
    clean.result = test::ReadFileBytes(path_);
    EXPECT_EQ(wav.Open(path_), OpenResult::kOk);
    clean.resultOffset = wav.DataOffset();
    wav.CloseUnchanged();
    const auto change = std::find_if(clean.trace.begin(), clean.trace.end(), [](Call c) {
      return c == Call::kWrite || c == Call::kTruncate;
    });
    clean.firstChange = change - clean.trace.begin() + 1;
    return clean;
  }

  test::TempDir dir_;
  std::vector<uint8_t> original_;
  TrimSettings settings_;
  std::string path_;
  std::string other_;
  test::RecordingHost host_;
  TrimJob job_{host_};
};

class JobFaultTest : public JobFixture,
                     public testing::WithParamInterface<std::tuple<PlanCase, FaultCase>> {
 protected:
  void SetUp() override { Prepare(std::get<0>(GetParam())); }
};

TEST_P(JobFaultTest, EveryFileCallOfTheJob) {
  const auto& [plan, fault] = GetParam();
  const CleanRun clean = RunClean();
  const long calls = static_cast<long>(clean.trace.size());
  // The claim first (open, lock, identity), then the header: open, size, RIFF header, chunk
  // headers, format bytes.
  const long claimCalls = 3;
  const long headerCalls = claimCalls + 4 + ChunksBeforeAudio(plan.layout);
  ASSERT_GT(calls, headerCalls + 64) << "the clean run made too few calls";
  ASSERT_EQ(clean.trace.front(), Call::kOpen);
  ASSERT_EQ(clean.trace.back(), Call::kClose);
  ASSERT_LT(clean.firstChange, calls);
  const int64_t oldStart = clean.originalOffset + 4 * static_cast<int64_t>(clean.plan.startCut);

  int faulted = 0;
  int errors = 0;
  int keptEveryByte = 0;
  for (long n = 1; n <= calls; ++n) {
    const Call call = clean.trace[n - 1];
    if (fault.shortTransfer && !IsTransfer(call)) continue;
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls));
    const int completed = host_.completed;
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({n, fault.error, fault.shortTransfer, fault.persistent});
    const JobOutcome outcome = test::RunJob(job_, path_, settings_, IoErrors::kCatch);
    const long failed = fc::FailedCalls();
    fc::ClearFaultPlan();
    ++faulted;

    ASSERT_GE(failed, 1) << "the job no longer makes the same calls";
    EXPECT_EQ(fc::OpenDescriptors(), 0) << "the file was left open";
    EXPECT_FALSE(job_.Busy());
    EXPECT_EQ(host_.completed, completed + 1) << "the entry was not completed once";
    ASSERT_FALSE(host_.results.empty());
    const FileReport& report = host_.results.back();
    if (n > claimCalls + 1 && n <= headerCalls) {
      // Reading the header or walking the chunks failed: a refusal, not an error.
      EXPECT_FALSE(outcome.accepted);
      EXPECT_EQ(report.refusal, RefusalCode::kBadHeader);
      // On a disk that stays bad the close after the refusal fails as well, and says so.
      EXPECT_EQ(outcome.error.has_value(), fault.persistent);
      EXPECT_EQ(report.outcome, fault.persistent ? FileOutcome::kFailed : FileOutcome::kRefused);
      if (outcome.error) {
        EXPECT_EQ(report.errorCode, outcome.error->Code());
      }
    } else {
      const ExpectedError expected = ExpectedErrorFor(fault, call);
      ASSERT_TRUE(outcome.error.has_value()) << "the failure did not reach the caller";
      EXPECT_EQ(outcome.error->Code(), expected.code);
      EXPECT_STREQ(outcome.error->what(), expected.text);
      // An entry ended by an error says what ended it.
      EXPECT_EQ(report.outcome, FileOutcome::kFailed);
      EXPECT_EQ(report.errorCode, expected.code);
      EXPECT_EQ(report.errorText, expected.text);
    }
    if (outcome.error) ++errors;

    const std::vector<uint8_t> after = test::ReadFileBytes(path_);
    if (n < clean.firstChange || (n == clean.firstChange && !fault.shortTransfer)) {
      EXPECT_TRUE(after == original_)
          << "a job that failed before its first write changed the file";
      ++keptEveryByte;
    } else {
      if (!plan.edit.compact && !plan.edit.normalize) {
        EXPECT_TRUE(StillDescribesTheKeptAudio(path_, oldStart, clean));
      }
      EXPECT_TRUE(
          KeptAudioIsInTheFile(after, original_, oldStart, clean, fault.shortTransfer ? 1 : 0));
    }

    // Whatever the failure left, the next start finishes: the file is then what the clean run
    // made of it, or as it was, and no journal is left.
    test::RecordingHost startHost;
    RecoverInterruptedEdits(startHost);
    const std::vector<uint8_t> recovered = test::ReadFileBytes(path_);
    EXPECT_TRUE(recovered == clean.result || recovered == original_)
        << "the file is neither the clean result nor the original after recovery";
    EXPECT_TRUE(std::filesystem::is_empty(JournalDirectory())) << "a journal was left behind";

    // The same job object takes the next file as if nothing had happened.
    test::WriteFileBytes(other_, original_);
    const JobOutcome next = test::RunJob(job_, other_, settings_, IoErrors::kCatch);
    EXPECT_TRUE(next.accepted && !next.error) << "the next job failed";
    EXPECT_TRUE(test::ReadFileBytes(other_) == clean.result) << "the next job did not do its work";
    EXPECT_EQ(fc::OpenDescriptors(), 0);
    if (HasFailure()) break;  // the first call that breaks a promise is report enough
  }
  std::printf(
      "%s/%s: %ld calls in the job, %d faulted, %d errors reached the caller, %d runs "
      "failed before the first write and kept every byte\n",
      plan.name, fault.name, calls, faulted, errors, keptEveryByte);
}

INSTANTIATE_TEST_SUITE_P(Plans, JobFaultTest,
                         testing::Combine(testing::ValuesIn(kPlans), testing::ValuesIn(kFaults)),
                         [](const auto& paramInfo) {
                           return std::string(std::get<0>(paramInfo.param).name) + "_" +
                                  std::get<1>(paramInfo.param).name;
                         });

// A read or a write that a signal interrupts (EINTR) before it moved anything is made again:
// whichever one it is, the job ends as the clean run did.
class JobInterruptTest : public JobFixture, public testing::WithParamInterface<PlanCase> {
 protected:
  void SetUp() override { Prepare(GetParam()); }
};

TEST_P(JobInterruptTest, EveryReadAndWriteOfTheJob) {
  const CleanRun clean = RunClean();
  int interrupted = 0;
  for (long n = 1; n <= static_cast<long>(clean.trace.size()); ++n) {
    if (!IsTransfer(clean.trace[n - 1])) continue;
    SCOPED_TRACE("call " + std::to_string(n));
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({n, EINTR, false, false});
    const JobOutcome outcome = test::RunJob(job_, path_, settings_, IoErrors::kCatch);
    const long failed = fc::FailedCalls();
    fc::ClearFaultPlan();
    ASSERT_EQ(failed, 1) << "the job no longer makes the same calls";
    ++interrupted;
    EXPECT_TRUE(outcome.accepted);
    EXPECT_FALSE(outcome.error.has_value()) << outcome.error->what();
    EXPECT_TRUE(test::ReadFileBytes(path_) == clean.result) << "the job did not do its work";
    EXPECT_EQ(fc::OpenDescriptors(), 0);
    if (HasFailure()) break;
  }
  EXPECT_GT(interrupted, 64);
}

INSTANTIATE_TEST_SUITE_P(Plans, JobInterruptTest, testing::ValuesIn(kPlans),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace quorvel
