// SPDX-License-Identifier: MIT
// The undo of one run: the runs of files that a host puts into one run of the store, and the
// files of that run given back, only while their latest edit is the run's; a file the run did not
// change, or one edited again since, is left as it is.
#include "job/run_undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/parallel_batch.h"
#include "job/undo_store.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;

// A host that keeps the edits of every run of files it is given in one run of the store, as the
// window does for the requests of its run.
class OneRunHost : public test::RecordingHost {
 public:
  explicit OneRunHost(uint64_t run) : run_(run) {}
  uint64_t UndoRunId() const override { return run_; }

 private:
  uint64_t run_;
};

// Silence, a tone at 0.4 of full scale, silence, at 8 kHz: a trim cuts both ends, and a
// normalization changes it again afterwards.
Bytes SongBytes() {
  const test::FormatLayout layout{SampleKind::kSignedInt, 2, 2, 8000, false, false};
  test::FormatFile file;
  file.layout = layout;
  for (const Bytes& part : {test::SilentAudio(layout, 400), test::ToneAudio(layout, 36000, 0.4),
                            test::SilentAudio(layout, 600)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  return file.Bytes();
}

const TrimSettings kTrim = test::EditSettings({});
const TrimSettings kNormalize = test::EditSettings({.normalize = true});

class RunUndoTest : public testing::Test {
 protected:
  void SetUp() override { test::ClearJournals(); }
  void TearDown() override { test::ClearJournals(); }

  // The files cleaned with `settings`, their edits kept as run `run` (0: a run of their own).
  void Clean(const std::vector<std::string>& paths, const TrimSettings& settings, uint64_t run) {
    OneRunHost host(run);
    FileRun files{paths, 1, settings, JobMode::kApply, {}};
    TrimJob job(host);
    FileRunEnd end;
    ProcessFileRun(files, job, host, end);
    for (const FileReport& result : host.results) {
      ASSERT_EQ(result.outcome, FileOutcome::kCleaned) << result.path;
      ASSERT_EQ(result.undo, UndoKeeping::kKept) << result.path;
    }
  }

  std::vector<RestoreResult> Undo(const FileOfRun& file, uint64_t run) {
    UndoStore store(int64_t{2048} << 20);
    return UndoFileOfRun(file, run, store, false);
  }

  static std::vector<RestoreOutcome> OutcomesOf(const std::vector<RestoreResult>& results) {
    std::vector<RestoreOutcome> outcomes;
    for (const RestoreResult& result : results) outcomes.push_back(result.outcome);
    return outcomes;
  }

  std::string Song(const std::string& name) { return dir_.Write(name, SongBytes()); }

  test::TempDir dir_;
  const uint64_t run_ = UndoRun::Next().id;
};

// Two runs of files that the host keeps as one run are one run of the store, and an undo of
// that run gives back the files of both.
TEST_F(RunUndoTest, TheRunsOfFilesOfAHostsRunAreOneRunOfTheStore) {
  const std::string a = Song("a.wav");
  const std::string b = Song("b.wav");
  Clean({a}, kTrim, run_);
  Clean({b}, kTrim, run_);
  Clean({Song("other.wav")}, kTrim, 0);
  std::vector<uint64_t> runs;
  for (const ListedUndoRecord& listed : ReadableUndoRecords())
    runs.push_back(listed.record.head.run);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], run_);
  EXPECT_EQ(runs[1], run_);
  EXPECT_GT(runs[2], run_) << "a run of its own, younger";
  for (const std::string& path : {a, b}) {
    EXPECT_EQ(OutcomesOf(Undo({path, 1}, run_)), std::vector{RestoreOutcome::kRestored});
    EXPECT_EQ(test::ReadFileBytes(path), SongBytes());
  }
}

TEST_F(RunUndoTest, AFileTheRunDidNotChangeIsNotLookedAt) {
  const std::string missing = dir_.File("gone.wav");
  const std::vector<RestoreResult> results = Undo({missing, 0}, run_);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, RestoreOutcome::kUnchanged);
  EXPECT_EQ(results[0].path, missing);
  EXPECT_EQ(results[0].reason, "");
}

// Edited again by a later run, the file is refused and left as that run made it; that run's edit
// can still be undone, and then the one of the run.
TEST_F(RunUndoTest, AFileEditedAgainSinceIsRefusedUntouched) {
  const std::string song = Song("song.wav");
  Clean({song}, kTrim, run_);
  const Bytes trimmed = test::ReadFileBytes(song);
  Clean({song}, kNormalize, UndoRun::Next().id);
  const Bytes normalized = test::ReadFileBytes(song);
  ASSERT_NE(normalized, trimmed);

  const std::vector<RestoreResult> results = Undo({song, 1}, run_);
  ASSERT_EQ(OutcomesOf(results), std::vector{RestoreOutcome::kRefused});
  EXPECT_EQ(results[0].reason, "it was edited again after the run being undone");
  EXPECT_EQ(test::ReadFileBytes(song), normalized);

  UndoStore store(int64_t{2048} << 20);
  ASSERT_EQ(UndoLatestEdit(song, store, false).outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(test::ReadFileBytes(song), trimmed);
  EXPECT_EQ(OutcomesOf(Undo({song, 1}, run_)), std::vector{RestoreOutcome::kRestored});
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes());
}

// The run's edit is gone from the store (undone already) while an earlier run's is kept: that
// one is no edit of the run, and stays for an undo of its own.
TEST_F(RunUndoTest, AnEarlierRunsEditIsNotTheRuns) {
  const std::string song = Song("song.wav");
  Clean({song}, kTrim, UndoRun::Next().id);
  const uint64_t later = UndoRun::Next().id;
  Clean({song}, kNormalize, later);
  const Bytes normalized = test::ReadFileBytes(song);
  UndoStore store(int64_t{2048} << 20);
  ASSERT_EQ(UndoLatestEdit(song, store, false).outcome, RestoreOutcome::kRestored);
  const Bytes trimmed = test::ReadFileBytes(song);
  ASSERT_NE(trimmed, normalized);

  const std::vector<RestoreResult> results = Undo({song, 1}, later);
  ASSERT_EQ(OutcomesOf(results), std::vector{RestoreOutcome::kNothingKept});
  EXPECT_EQ(results[0].reason, "the store keeps no edit of it from the run being undone");
  EXPECT_EQ(test::ReadFileBytes(song), trimmed);
  EXPECT_EQ(UndoLatestEdit(song, store, false).outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes());
}

// Two edits of one file in the run are both given back, the latest first; an undo asked for more
// edits than the store keeps of the run stops at the first it does not find.
TEST_F(RunUndoTest, EveryEditOfTheRunIsGivenBackLatestFirst) {
  const std::string song = Song("song.wav");
  Clean({song}, kTrim, run_);
  Clean({song}, kNormalize, run_);
  EXPECT_EQ(OutcomesOf(Undo({song, 3}, run_)),
            (std::vector{RestoreOutcome::kRestored, RestoreOutcome::kRestored,
                         RestoreOutcome::kNothingKept}));
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes());
}

}  // namespace
}  // namespace quorvel
