// SPDX-License-Identifier: MIT
// What the structured results say of an interrupted edit: why it was left, with its code, the
// journal kept; that a file whose journal was applied when the batch took it was written; and a
// journal folder that can't be used as what it is.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/recovery_text.h"
#include "job/trim_job.h"
#include "platform/io_error.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class InterruptedEditResult : public testing::Test {
 protected:
  void SetUp() override {
    test::ClearJournals();
    test::WavBuilder wav;
    wav.frames = test::ToneFrames(200000);
    original_ = wav.Bytes();
    path_ = dir_.Write("song.wav", original_);
  }
  void TearDown() override { test::ClearJournals(); }

  // An edit that appends a second of zero frames, stopped by a file size limit: its journal stays
  // for the next start (the job could not finish it while the limit held).
  std::string LeavePending() {
    test::RecordingHost host;
    TrimJob job(host);
    test::ScopedFileSizeLimit limit(static_cast<int64_t>(original_.size()));
    EXPECT_THROW(job.ProcessFile(path_, test::EditSettings({.endSilence = 10})), IoError);
    const std::vector<std::string> names = test::JournalNames();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : JournalDirectory() + "/" + names.front();
  }

  test::TempDir dir_;
  std::vector<uint8_t> original_;
  std::string path_;
};

// The file moved since: the next start can't find it by the journal's path and says why; the
// batch then finds the journal by the file's identity and applies it where the file is now.
TEST_F(InterruptedEditResult, AJournalAppliedAtTheFilesNewPathCountsAsWritten) {
  const std::string journal = LeavePending();
  const std::string moved = dir_.File("moved.wav");
  fs::rename(path_, moved);

  test::RecordingHost start;
  RecoverInterruptedEdits(start);
  ASSERT_EQ(start.results.size(), 1u);
  const FileReport& left = start.results[0];
  EXPECT_EQ(left.outcome, FileOutcome::kNotRecovered);
  EXPECT_EQ(left.path, path_);
  EXPECT_EQ(left.refusal, RefusalCode::kJournalRefused);
  EXPECT_EQ(ReasonOf(left), "the file is no longer there");
  ASSERT_TRUE(left.InterruptedEditTold().has_value());
  EXPECT_FALSE(left.InterruptedEditTold()->applied);
  EXPECT_EQ(left.InterruptedEditTold()->journalPath, journal);
  EXPECT_EQ(RecoveryReason(*left.InterruptedEditTold()), "the file is no longer there");
  EXPECT_TRUE(RecoverCommand(*left.InterruptedEditTold()).empty());

  // Neither end trimmed, no padding: the plan changes nothing, but the file got its second.
  TrimSettings plain = test::EditSettings({});
  plain.trimBegin = plain.trimEnd = false;
  test::RecordingHost batch;
  TrimJob job(batch);
  job.ProcessFile(moved, plain);
  ASSERT_EQ(batch.results.size(), 1u);
  const FileReport& written = batch.results[0];
  EXPECT_EQ(written.outcome, FileOutcome::kRecovered);
  ASSERT_TRUE(written.plan.has_value());
  EXPECT_TRUE(written.plan->nothingChanged);
  ASSERT_TRUE(written.InterruptedEditTold().has_value());
  EXPECT_TRUE(written.InterruptedEditTold()->applied);
  EXPECT_EQ(written.InterruptedEditTold()->journalPath, journal);
  EXPECT_EQ(test::ReadFileBytes(moved).size(), original_.size() + 44100 * 4);
  EXPECT_TRUE(test::JournalNames().empty());
}

// A plan that changes the file after its journal was applied is cleaned, and says both.
TEST_F(InterruptedEditResult, ACleanedFileSaysItsJournalWasAppliedFirst) {
  const std::string journal = LeavePending();
  test::RecordingHost batch;
  TrimJob job(batch);
  job.ProcessFile(path_, test::EditSettings({.endSilence = 10}));  // trims the second, adds it
  ASSERT_EQ(batch.results.size(), 1u);
  EXPECT_EQ(batch.results[0].outcome, FileOutcome::kCleaned);
  ASSERT_TRUE(batch.results[0].InterruptedEditTold().has_value());
  EXPECT_TRUE(batch.results[0].InterruptedEditTold()->applied);
  EXPECT_EQ(batch.results[0].InterruptedEditTold()->journalPath, journal);
}

// A preview writes nothing: the journal is named as pending, at the start and for the file.
TEST_F(InterruptedEditResult, APreviewNamesThePendingJournal) {
  const std::string journal = LeavePending();
  test::RecordingHost start;
  RecoverInterruptedEdits(start, false);
  ASSERT_EQ(start.results.size(), 1u);
  EXPECT_EQ(start.results[0].outcome, FileOutcome::kNotRecovered);
  EXPECT_EQ(start.results[0].refusal, RefusalCode::kPendingUntilRun);
  ASSERT_TRUE(start.results[0].InterruptedEditTold().has_value());
  EXPECT_EQ(start.results[0].InterruptedEditTold()->journalPath, journal);

  test::RecordingHost preview;
  TrimJob job(preview);
  EXPECT_FALSE(job.PreviewFile(path_, test::EditSettings({})));
  ASSERT_EQ(preview.results.size(), 1u);
  const FileReport& refused = preview.results[0];
  EXPECT_EQ(refused.outcome, FileOutcome::kRefused);
  EXPECT_EQ(refused.refusal, RefusalCode::kEditPending);
  EXPECT_EQ(refused.detail.code, DetailCode::kInterruptedEditFirst);
  ASSERT_TRUE(refused.InterruptedEditTold().has_value());
  EXPECT_FALSE(refused.InterruptedEditTold()->applied);
  EXPECT_EQ(refused.InterruptedEditTold()->refusal, RefusalCode::kPendingUntilRun);
  EXPECT_EQ(refused.InterruptedEditTold()->journalPath, journal);
  EXPECT_EQ(test::JournalNames().size(), 1u);
}

// A journal folder that is a symbolic link is not used; its result is the folder's, not a file's.
TEST(InterruptedEditFolder, AFolderThatCantBeUsedIsToldAsTheFolder) {
  test::TempDir state;
  fs::create_directory(state.File("elsewhere"));
  fs::create_directory_symlink(state.File("elsewhere"), state.File("quorvel"));
  const std::string saved = ::getenv("XDG_STATE_HOME");
  ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  test::RecordingHost start;
  RecoverInterruptedEdits(start);
  ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  ASSERT_EQ(start.results.size(), 1u);
  EXPECT_EQ(start.results[0].outcome, FileOutcome::kNotRecovered);
  EXPECT_EQ(start.results[0].refusal, RefusalCode::kStateFolderUnusable);
  EXPECT_EQ(start.results[0].path, state.File("quorvel"));
  EXPECT_EQ(ReasonOf(start.results[0]),
            "the journal folder " + state.File("quorvel") + " is a symbolic link");
}

}  // namespace
}  // namespace quorvel
