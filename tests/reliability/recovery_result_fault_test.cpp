// SPDX-License-Identifier: MIT
// Where nothing shows that a file is its journal's own (a disk mounted again under another device
// number, a file system without generations or birth times), the results carry the command
// that finishes the edit after a check of the file's content, beside the reason and the journal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/recovery_text.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;

// Every identity as another mount shows it, once `remounted`; never a generation or birth time.
struct Mount {
  bool remounted = false;

  static void Filter(int, struct stat* info, FileIdentity* identity, void* context) {
    const bool remounted = static_cast<const Mount*>(context)->remounted;
    if (remounted) info->st_dev += 3;
    if (identity == nullptr) return;
    if (remounted) {
      identity->device += 3;
      identity->fileSystem += 7;
    }
    identity->hasGeneration = false;
    identity->generation = 0;
    identity->hasBirth = false;
    identity->birthSeconds = 0;
    identity->birthNanoseconds = 0;
  }
};

TEST(RecoveryResult, AnUnprovenFileGetsTheRecoverCommandInItsResults) {
  test::ClearJournals();
  fc::ClearFaultPlan();
  Mount mount;
  fc::SetIdentityFilter(Mount::Filter, &mount);
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::ToneFrames(200000);
  const std::vector<uint8_t> original = wav.Bytes();
  const std::string path = dir.Write("song.wav", original);
  const TrimSettings padding = test::EditSettings({.endSilence = 10});
  {
    test::RecordingHost host;
    TrimJob job(host);
    test::ScopedFileSizeLimit limit(static_cast<int64_t>(original.size()));
    EXPECT_THROW(job.ProcessFile(path, padding), IoError);
  }
  const std::vector<std::string> names = test::JournalNames();
  ASSERT_EQ(names.size(), 1u);
  const std::string journal = JournalDirectory() + "/" + names.front();
  const std::string command = "quorvel --recover " + journal + " " + path;
  mount.remounted = true;

  test::RecordingHost start;
  RecoverInterruptedEdits(start);
  ASSERT_EQ(start.results.size(), 1u);
  const FileReport& left = start.results[0];
  EXPECT_EQ(left.outcome, FileOutcome::kNotRecovered);
  EXPECT_EQ(left.refusal, RefusalCode::kFileUnproven);
  EXPECT_FALSE(ReasonOf(left).empty());
  ASSERT_TRUE(left.InterruptedEditTold().has_value());
  EXPECT_EQ(left.InterruptedEditTold()->journalPath, journal);
  EXPECT_EQ(RecoverCommand(*left.InterruptedEditTold()), command);
  EXPECT_NE(start.EntryText(0).find(ReasonOf(left)), std::string::npos) << start.EntryText(0);
  EXPECT_NE(start.EntryText(0).find("\"" + command + "\""), std::string::npos)
      << start.EntryText(0);

  // The batch that takes the file is refused for it, and names the same.
  test::RecordingHost batch;
  TrimJob job(batch);
  EXPECT_FALSE(job.AnalyzeFile(path, padding));
  ASSERT_EQ(batch.results.size(), 1u);
  EXPECT_EQ(batch.results[0].refusal, RefusalCode::kEditPending);
  ASSERT_TRUE(batch.results[0].InterruptedEditTold().has_value());
  EXPECT_EQ(batch.results[0].InterruptedEditTold()->refusal, RefusalCode::kFileUnproven);
  EXPECT_EQ(RecoverCommand(*batch.results[0].InterruptedEditTold()), command);

  // The command: the content is checked, and the edit finished.
  test::RecordingHost told;
  EXPECT_EQ(RecoverJournalInto(journal, path, told), RecoveryResult::kCompleted);
  ASSERT_EQ(told.results.size(), 1u);
  EXPECT_EQ(told.results[0].outcome, FileOutcome::kRecovered);
  ASSERT_TRUE(told.results[0].InterruptedEditTold().has_value());
  EXPECT_TRUE(told.results[0].InterruptedEditTold()->applied);
  EXPECT_EQ(told.results[0].refusal, RefusalCode::kNone);
  EXPECT_EQ(test::ReadFileBytes(path).size(), original.size() + 44100 * 4);
  fc::SetIdentityFilter(nullptr, nullptr);
  test::ClearJournals();
}

}  // namespace
}  // namespace quorvel
