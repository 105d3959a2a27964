// SPDX-License-Identifier: MIT
// KeepFileTime: a cleaned file keeps the access and modification times it had before its edit
// (as `touch -r` from a copy made before would set them), through every kind of edit and when an
// interrupted edit is finished from its journal at the next start; without it the edit's time
// stands. The bytes are those of the same edit without the setting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/recovery_text.h"
#include "job/report_text.h"
#include "job/trim_job.h"
#include "platform/io_error.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// Times no edit of today can give a file by chance, with nanoseconds that a copy of only the
// seconds would lose.
constexpr FileTimes kBefore{1000000000, 123456789, 1200000000, 987654321};

void SetTimes(const std::string& path, const FileTimes& times) {
  const struct timespec both[2] = {{times.accessSeconds, times.accessNanoseconds},
                                   {times.modifySeconds, times.modifyNanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), both, 0), 0);
}

FileTimes TimesOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return FileTimesOf(info);
}

// Silence to cut at both ends around a pattern that peaks near full scale.
std::vector<uint8_t> SongBytes() {
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(1000);
  test::Append(wav.frames, test::PatternFrames(200000));
  test::Append(wav.frames, test::ZeroFrames(3000));
  return wav.Bytes();
}

class KeepFileTime : public testing::Test {
 protected:
  void SetUp() override { test::ClearJournals(); }
  void TearDown() override { test::ClearJournals(); }

  // The file written afresh with the old times, processed with the settings.
  FileReport Process(const TrimSettings& settings, JobMode mode = JobMode::kApply,
                     const std::vector<uint8_t>& bytes = SongBytes()) {
    test::WriteFileBytes(path_, bytes);
    SetTimes(path_, kBefore);
    test::RecordingHost host;
    TrimJob job(host);
    job.ProcessFile(path_, settings, mode);
    EXPECT_EQ(host.results.size(), 1u);
    return host.results.empty() ? FileReport{} : host.results.back();
  }

  test::TempDir dir_;
  std::string path_ = dir_.File("song.wav");
};

TEST_F(KeepFileTime, EveryKindOfEditGivesTheTimesBack) {
  for (const test::SettingsMode& mode : test::EveryMode()) {
    SCOPED_TRACE(mode.name);
    TrimSettings settings = mode.settings;
    const FileReport plain = Process(settings);
    ASSERT_EQ(plain.outcome, FileOutcome::kCleaned);
    const std::vector<uint8_t> edited = test::ReadFileBytes(path_);
    EXPECT_NE(TimesOf(path_).modifySeconds, kBefore.modifySeconds) << "the edit's time stands";

    settings.keepFileTime = true;
    const FileReport kept = Process(settings);
    EXPECT_EQ(kept.outcome, FileOutcome::kCleaned);
    EXPECT_EQ(kept.fileTimeError, "");
    EXPECT_EQ(TimesOf(path_), kBefore);
    EXPECT_TRUE(test::ReadFileBytes(path_) == edited) << "the same edit otherwise";
    EXPECT_EQ(EntryTextOf(kept).details, EntryTextOf(plain).details);
  }
  // Tags and markers kept: the layout's commit ends the edit.
  TrimSettings metadata = test::EditSettings({.keepMetadata = true});
  metadata.keepFileTime = true;
  test::WavBuilder tagged;
  tagged.chunksBeforeData.push_back({"LIST", std::vector<uint8_t>(20, 'x')});
  tagged.frames = test::ZeroFrames(1000);
  test::Append(tagged.frames, test::PatternFrames(200000));
  EXPECT_EQ(Process(metadata, JobMode::kApply, tagged.Bytes()).outcome, FileOutcome::kCleaned);
  EXPECT_EQ(TimesOf(path_), kBefore);
}

// Nothing is written for a preview or a file that needs nothing: their modification times stay as
// they were with the setting or without it (reading them is no edit: the access time is the
// file system's to keep).
TEST_F(KeepFileTime, FilesThatAreNotWrittenKeepTheirTimesAnyway) {
  for (const bool keep : {false, true}) {
    TrimSettings settings = test::ShortWindowSettings();
    settings.keepFileTime = keep;
    EXPECT_EQ(Process(settings, JobMode::kPreview).outcome, FileOutcome::kPreviewed);
    EXPECT_EQ(TimesOf(path_).modifySeconds, kBefore.modifySeconds);
    EXPECT_EQ(TimesOf(path_).modifyNanoseconds, kBefore.modifyNanoseconds);
    test::WavBuilder clean;
    clean.frames = test::PatternFrames(200000);
    EXPECT_EQ(Process(settings, JobMode::kApply, clean.Bytes()).outcome, FileOutcome::kNothingToDo);
    EXPECT_EQ(TimesOf(path_).modifySeconds, kBefore.modifySeconds);
    EXPECT_EQ(TimesOf(path_).modifyNanoseconds, kBefore.modifyNanoseconds);
  }
}

// An edit stopped by a file size limit (it appends end silence) leaves its journal; the next
// start finishes it and gives the file the times from before the edit, as the edit itself would
// have. An edit that did not keep them is finished with the time of its finishing.
TEST_F(KeepFileTime, AnEditFinishedFromItsJournalGivesTheTimesBackToo) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    const std::vector<uint8_t> original = SongBytes();
    test::WriteFileBytes(path_, original);
    SetTimes(path_, kBefore);
    TrimSettings settings = test::EditSettings({.endSilence = 10});
    settings.keepFileTime = keep;
    {
      test::RecordingHost host;
      TrimJob job(host);
      test::ScopedFileSizeLimit limit(static_cast<int64_t>(original.size()));
      EXPECT_THROW(job.ProcessFile(path_, settings), IoError);
    }
    ASSERT_EQ(test::JournalNames().size(), 1u) << "the edit is pending";

    test::RecordingHost start;
    RecoverInterruptedEdits(start);
    ASSERT_EQ(start.results.size(), 1u);
    EXPECT_EQ(start.results[0].outcome, FileOutcome::kRecovered);
    EXPECT_EQ(start.entries[0].details,
              std::vector<std::string>{"An interrupted edit was completed from its journal."});
    EXPECT_TRUE(test::JournalNames().empty());
    if (keep) {
      EXPECT_EQ(TimesOf(path_), kBefore);
    } else {
      EXPECT_NE(TimesOf(path_).modifySeconds, kBefore.modifySeconds);
    }
  }
}

// An edit whose file could not be given its times back (only its owner may set them) is done all
// the same, and its entry says so; so is an interrupted one completed.
TEST(FileTimeLine, SaysThatTheTimeCouldNotBeKept) {
  FileReport cleaned;
  cleaned.path = "a.wav";
  cleaned.finished = true;
  cleaned.outcome = FileOutcome::kCleaned;
  cleaned.fileTimeError = "File access denied";
  EXPECT_EQ(EntryTextOf(cleaned).details,
            std::vector<std::string>{"Its modification time could not be kept (File access "
                                     "denied)."});
  InterruptedEdit completed;
  completed.applied = true;
  completed.fileTimeError = "File access denied";
  EXPECT_EQ(RecoveryLines(completed, EntryKind::kJournal),
            (std::vector<std::string>{"An interrupted edit was completed from its journal.",
                                      "Its modification time could not be kept (File access "
                                      "denied)."}));
}

}  // namespace
}  // namespace quorvel
