// SPDX-License-Identifier: MIT
// An undo stopped for good at every file call (a process that dies there, inside a write too),
// then the next start: the file is as it was before its edit, or still as the edit left it with
// its record kept for another try; no journal is left behind and no descriptor open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/restore_journal.h"
#include "job/trim_job.h"
#include "job/undo_keeper.h"
#include "job/undo_restore.h"
#include "job/undo_store.h"
#include "platform/file_calls.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kAudioFrames = 34000;  // a little over two 2-second windows at 8 kHz

struct StopCase {
  const char* name;
  test::EditChoices edit;
  int16_t peak;           // of the pattern: raised or lowered by a normalization to -3 dB
  int32_t leadingZeros;   // frames of silence to cut at the start
  int32_t blockLimit;     // frames of the edit's blocks (and so of the undo's)
  bool listChunk = true;  // a LIST chunk before the audio (none: the audio starts at byte 44)
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

const StopCase kCases[] = {
    // The header, the cut ends and the tail only.
    {"TrimAndPad", {.truncate = true, .endSilence = 2, .track2352 = true}, 20000, 700, 0},
    // Blocks of 2048 frames moved back up by 3000 frames and the LIST chunk: none over its own
    // place.
    {"Compact", {.compact = true, .truncate = true}, 20000, 3000, 2048},
    // ... and of 4096 frames by 100 frames: each over its own place, its result in its record
    // first.
    {"CompactOverItsOwnPlace", {.compact = true}, 20000, 100, 4096},
    {"NormalizeUpInPlace", {.normalize = true}, 8000, 0, 4096, false},
    {"NormalizeUpMoved", {.truncate = true, .normalize = true, .endSilence = 1}, 8000, 300, 4096},
    {"NormalizeDown", {.truncate = true, .normalize = true}, 32000, 300, 8192},
    // Fades at both cuts: their original frames written in a step of their own.
    {"NormalizeUpWithFades", {.compact = true, .normalize = true, .fade = 20}, 8000, 300, 4096},
    {"EverythingSynced",
     {.compact = true, .truncate = true, .normalize = true, .syncing = true},
     8000,
     300,
     8192},
};

Bytes FixtureBytes(const StopCase& c) {
  test::WavBuilder wav;
  wav.sampleRate = 8000;
  wav.blockAlign = 4;
  wav.frames = test::ZeroFrames(static_cast<size_t>(c.leadingZeros));
  std::vector<StereoFrame> pattern = test::PatternFrames(kAudioFrames);
  // The pattern scaled to the case's peak.
  for (StereoFrame& frame : pattern) {
    frame.left = static_cast<int16_t>(frame.left * int32_t{c.peak} / 32767);
    frame.right = static_cast<int16_t>(frame.right * int32_t{c.peak} / 32767);
  }
  test::Append(wav.frames, pattern);
  test::Append(wav.frames, test::ZeroFrames(900));
  if (c.listChunk) wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
  wav.trailing = {'i', 'd', '3', ' ', 4, 0, 0, 0, 1, 2, 3, 4, 9, 9};
  return wav.Bytes();
}

class StoppedUndo : public testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    test::ClearJournals();
    fc::ClearFaultPlan();
    path_ = dir_.File("song.wav");
  }
  void TearDown() override {
    fc::ClearFaultPlan();
    test::ClearJournals();
  }

  // The edit, with its record kept; then the state it leaves, to start each undo from.
  void Edit(const StopCase& c) {
    original_ = FixtureBytes(c);
    test::WriteFileBytes(path_, original_);
    const TrimSettings settings = test::EditSettings(c.edit);
    test::RecordingHost host;
    TrimJob job(host);
    job.SetPassBlockLimit(c.blockLimit);
    ASSERT_TRUE(job.AnalyzeFile(path_, settings)) << job.Refusal();
    PosixFile probe;
    probe.OpenForReading(path_);
    const FileIdentity identity = probe.Identity();
    probe.Close();
    UndoKeeper::Begun begun = UndoKeeper::Begin(
        store_, path_, identity,
        ShapeOfEdit(job.Wav(), job.Plan(), static_cast<int64_t>(original_.size())), UndoRun::Next(),
        "stopped", c.edit.syncing);
    job.ApplyPlan();
    ASSERT_NE(begun.keeper, nullptr) << begun.unavailable;
    ASSERT_EQ(begun.keeper->Complete(), "");
    record_ = begun.keeper->Name();
    recordBytes_ = test::ReadFileBytes(RecordPath());
    edited_ = test::ReadFileBytes(path_);
  }

  std::string RecordPath() const { return UndoDirectory() + "/" + record_; }

  // The file as the edit left it and its record, nothing else in the store.
  void BackToTheEdit() {
    test::WriteFileBytes(path_, edited_);
    for (const auto& entry : fs::directory_iterator(UndoDirectory())) fs::remove(entry.path());
    for (const std::string& journal : PendingRestoreJournals()) fs::remove(journal);
    test::WriteFileBytes(RecordPath(), recordBytes_);
  }

  // The next start: every stopped undo is finished.
  void Restart() {
    for (const std::string& journal : PendingRestoreJournals()) RecoverRestore(journal, store_);
  }

  test::TempDir dir_;
  std::string path_;
  UndoStore store_{int64_t{2048} << 20};
  Bytes original_;
  Bytes edited_;
  std::string record_;
  Bytes recordBytes_;
};

TEST_P(StoppedUndo, AtEveryFileCallTheFileIsGivenBackOrLeftAsEdited) {
  const StopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Edit(c));
  ASSERT_NE(edited_, original_);
  BackToTheEdit();
  fc::ClearFaultPlan();
  ASSERT_EQ(UndoLatestEdit(path_, store_, c.edit.syncing).outcome, RestoreOutcome::kRestored);
  ASSERT_EQ(test::ReadFileBytes(path_), original_);
  const std::vector<fc::Call> trace = fc::CallTrace();
  const long calls = static_cast<long>(trace.size());
  int asEdited = 0;
  for (long n = 1; n <= calls; ++n) {
    std::vector<long> tears = {-1};
    if (trace[static_cast<size_t>(n - 1)] == fc::Call::kWrite) tears = {0, 511, 4099};
    for (const long torn : tears) {
      SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + ", torn " +
                   std::to_string(torn));
      BackToTheEdit();
      fc::SetFaultPlan({n, EIO, false, true, torn});
      const RestoreResult stopped = UndoLatestEdit(path_, store_, c.edit.syncing);
      fc::ClearFaultPlan();
      // Only a call after the last write (closing the record) can fail with the undo made.
      if (stopped.outcome == RestoreOutcome::kRestored) {
        ASSERT_EQ(test::ReadFileBytes(path_), original_);
      }
      ASSERT_EQ(fc::OpenDescriptors(), 0);
      Restart();
      ASSERT_TRUE(PendingRestoreJournals().empty()) << "a journal was left behind";
      ASSERT_EQ(fc::OpenDescriptors(), 0);
      const Bytes after = test::ReadFileBytes(path_);
      if (after == edited_) {
        ++asEdited;
        // Nothing was written: the record is there for another try.
        ASSERT_EQ(UndoLatestEdit(path_, store_, c.edit.syncing).outcome, RestoreOutcome::kRestored);
        ASSERT_EQ(test::ReadFileBytes(path_), original_);
      } else {
        ASSERT_TRUE(after == original_) << "neither the edited file nor the original";
        ASSERT_FALSE(fs::exists(RecordPath())) << "the record of an undo that was made is kept";
      }
    }
  }
  std::printf("%s: %ld calls, %d stopped undos left the file as edited, the rest finished\n",
              c.name, calls, asEdited);
}

INSTANTIATE_TEST_SUITE_P(Undos, StoppedUndo, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An undo stopped half way through its steps, and what then finds it.
class HalfUndone : public StoppedUndo {
 protected:
  void SetUp() override {
    StoppedUndo::SetUp();
    ASSERT_NO_FATAL_FAILURE(Edit(kCases[4]));  // a scaling moved back up, in 110 steps
    BackToTheEdit();
    fc::ClearFaultPlan();
    ASSERT_EQ(UndoLatestEdit(path_, store_, false).outcome, RestoreOutcome::kRestored);
    const long calls = fc::CallCount();
    BackToTheEdit();
    fc::SetFaultPlan({calls / 2, EIO, false, true, -1});
    ASSERT_EQ(UndoLatestEdit(path_, store_, false).outcome, RestoreOutcome::kFailed);
    fc::ClearFaultPlan();
    ASSERT_EQ(PendingRestoreJournals().size(), 1u);
    RestoreJournal::Loaded loaded = RestoreJournal::Load(PendingRestoreJournals()[0]);
    ASSERT_EQ(loaded.refusal, "");
    ASSERT_EQ(loaded.point.stage, RestoreStage::kStep);
    loaded.journal->Release();
    halfway_ = test::ReadFileBytes(path_);
    ASSERT_NE(halfway_, edited_);
    ASSERT_NE(halfway_, original_);
  }
  Bytes halfway_;
};

TEST_F(HalfUndone, TheNextStartFinishesIt) {
  Restart();
  EXPECT_EQ(test::ReadFileBytes(path_), original_);
  EXPECT_TRUE(PendingRestoreJournals().empty());
  EXPECT_FALSE(fs::exists(RecordPath()));
}

TEST_F(HalfUndone, TheNextStartOfQuorvelFinishesItInAnEntryOfItsOwn) {
  test::RecordingHost host;
  EXPECT_EQ(RecoverInterruptedEdits(host), 1);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.EntryText(0),
            "song.wav - Recovered.\n  An interrupted undo was completed from its journal.\n");
  EXPECT_EQ(test::ReadFileBytes(path_), original_);
  EXPECT_TRUE(PendingRestoreJournals().empty());
}

TEST_F(HalfUndone, APreviewStartOnlyNamesIt) {
  test::RecordingHost host;
  EXPECT_EQ(RecoverInterruptedEdits(host, false), 1);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.entries[0].title, "song.wav - Not recovered!");
  EXPECT_EQ(test::ReadFileBytes(path_), halfway_);
  EXPECT_EQ(PendingRestoreJournals().size(), 1u);
}

TEST_F(HalfUndone, AFileIsGivenBackBeforeItIsAnalysedAgain) {
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(job.AnalyzeFile(path_, test::EditSettings({})));
  EXPECT_EQ(host.entries.at(0).details.at(0),
            "An interrupted undo was completed from its journal.");
  EXPECT_EQ(job.Plan().frames, 300 + kAudioFrames + 900) << "the file as it was before its edit";
  job.ApplyPlan();
  EXPECT_TRUE(PendingRestoreJournals().empty());
}

TEST_F(HalfUndone, TheNextUndoOfTheFileFinishesItInstead) {
  const RestoreResult result = UndoLatestEdit(path_, store_, false);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRecovered) << result.reason;
  EXPECT_EQ(test::ReadFileBytes(path_), original_);
  EXPECT_EQ(UndoLatestEdit(path_, store_, false).outcome, RestoreOutcome::kNothingKept);
}

TEST_F(HalfUndone, AudioChangedSinceIsRefusedAndTheJournalKept) {
  // The first block goes back last: it is still as the edit wrote it.
  Bytes changed = halfway_;
  changed[44 + 10] ^= 1;
  test::WriteFileBytes(path_, changed);
  const RestoreResult result = RecoverRestore(PendingRestoreJournals().at(0), store_);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRefused);
  EXPECT_EQ(result.reason, "the file has changed since its edit (its audio)");
  EXPECT_EQ(test::ReadFileBytes(path_), changed) << "nothing was written";
  EXPECT_EQ(PendingRestoreJournals().size(), 1u);
}

TEST_F(HalfUndone, AHeaderChangedSinceIsRefusedAndTheJournalKept) {
  Bytes changed = halfway_;
  changed[24] ^= 1;  // the sample rate
  test::WriteFileBytes(path_, changed);
  const RestoreResult result = RecoverRestore(PendingRestoreJournals().at(0), store_);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRefused);
  EXPECT_EQ(result.reason, "the file has changed since its edit (its header)");
  EXPECT_EQ(test::ReadFileBytes(path_), changed);
  EXPECT_EQ(PendingRestoreJournals().size(), 1u);
}

// A journal whose record's name gives another file's inode number, as the undo of a file of that
// number on another disk does: that file is not held up by it, and the journal is left to its own.
TEST_F(HalfUndone, AnotherFilesUndoOfTheSameInodeNumberIsLeftToIt) {
  const std::string other = dir_.File("other.wav");
  test::WriteFileBytes(other, original_);
  PosixFile probe;
  probe.OpenForReading(other);
  const uint64_t inode = probe.Identity().inode;
  probe.Close();
  const std::optional<UndoEntry> entry = ParseUndoRecordName(record_);
  ASSERT_TRUE(entry.has_value());
  const std::string name = UndoRecordName(entry->run, entry->sequence, inode);
  fs::copy_file(RecordPath(), UndoDirectory() + "/" + name);
  const std::string journal = JournalDirectory() + "/" + RestoreJournalNameOf(name);
  fs::copy_file(PendingRestoreJournals().at(0), journal);
  test::RecordingHost host;
  TrimJob job(host);
  EXPECT_TRUE(job.AnalyzeFile(other, test::EditSettings({}))) << job.Refusal();
  EXPECT_EQ(test::ReadFileBytes(other), original_);
  EXPECT_EQ(test::ReadFileBytes(path_), halfway_);
  EXPECT_TRUE(fs::exists(journal)) << "another file's journal was taken";
}

TEST_F(HalfUndone, AJournalPutToAnotherRecordIsRefused) {
  // Another file's record, and this journal under its name.
  const std::string other = dir_.File("other.wav");
  test::WriteFileBytes(other, FixtureBytes(kCases[4]));
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(job.AnalyzeFile(other, test::EditSettings(kCases[4].edit)));
  PosixFile probe;
  probe.OpenForReading(other);
  UndoKeeper::Begun begun = UndoKeeper::Begin(
      store_, other, probe.Identity(),
      ShapeOfEdit(job.Wav(), job.Plan(), static_cast<int64_t>(fs::file_size(other))),
      UndoRun::Next(), "other", false);
  probe.Close();
  job.ApplyPlan();
  ASSERT_NE(begun.keeper, nullptr);
  ASSERT_EQ(begun.keeper->Complete(), "");
  const Bytes otherEdited = test::ReadFileBytes(other);
  const std::string moved = JournalDirectory() + "/" + RestoreJournalNameOf(begun.keeper->Name());
  fs::rename(PendingRestoreJournals().at(0), moved);
  const RestoreResult result = RecoverRestore(moved, store_);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRefused);
  EXPECT_EQ(result.reason, "the undo's journal is not its record's (a copied journal)");
  EXPECT_EQ(test::ReadFileBytes(other), otherEdited);
  EXPECT_EQ(test::ReadFileBytes(path_), halfway_);
}

}  // namespace
}  // namespace quorvel
