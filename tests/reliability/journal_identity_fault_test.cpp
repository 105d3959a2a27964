// A journal applies only to its file, in the state its edit left it: a replaced file that got
// the same inode number, a copied or renamed journal, and a journal whose edit is complete are
// refused at every stage, with nothing written; a disk that comes back under another device
// number is still recognised, or the entry says how to finish the edit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job/journal_format.h"
#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "platform/posix_file.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kTestBlockFrames = 16384;

// What the seam makes of every file's identity: the disk as the test wants it seen.
struct SeenIdentity {
  uint64_t deviceShift = 0;      // a remount under another device number
  uint64_t fileSystemShift = 0;  // ... of a file system whose id follows the device
  uint64_t generation = 1;       // shown as the inode's generation, unless hidden
  bool hideGenerationAndBirth = false;

  static void Filter(int, struct stat* info, FileIdentity* identity, void* context) {
    const auto& seen = *static_cast<const SeenIdentity*>(context);
    info->st_dev += seen.deviceShift;
    if (identity == nullptr) return;
    identity->device += seen.deviceShift;
    identity->fileSystem += seen.fileSystemShift;
    identity->hasGeneration = !seen.hideGenerationAndBirth;
    identity->generation = seen.hideGenerationAndBirth ? 0 : seen.generation;
    if (seen.hideGenerationAndBirth) {
      identity->hasBirth = false;
      identity->birthSeconds = 0;
      identity->birthNanoseconds = 0;
    }
  }
};

enum class Stop { kStarted, kMidPass, kFinishing };

struct Layout {
  bool inPlace;  // a canonical file normalized where it lies; else a compaction that also scales
};

// `endZeros` zero frames after the audio: with them (and the end kept) the last blocks of the
// pass are digital silence, which the scaling leaves as it is.
Bytes Fixture(bool inPlace, size_t endZeros = 0) {
  test::WavBuilder wav;
  if (!inPlace) wav.frames = test::ZeroFrames(1000);
  test::Append(wav.frames, test::PatternFrames(180000));
  test::Append(wav.frames, test::ZeroFrames(endZeros));
  if (!inPlace) wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
  return wav.Bytes();
}

TrimSettings SettingsFor(bool inPlace) {
  test::EditChoices edit;
  edit.normalize = true;
  edit.compact = !inPlace;
  TrimSettings settings = test::EditSettings(edit);
  if (inPlace) settings.trimBegin = settings.trimEnd = false;
  return settings;
}

class JournalIdentity : public testing::Test {
 protected:
  void SetUp() override {
    test::ClearJournals();
    fc::ClearFaultPlan();
    fc::SetIdentityFilter(SeenIdentity::Filter, &seen_);
    path_ = dir_.File("song.wav");
  }
  void TearDown() override {
    fc::ClearFaultPlan();
    fc::SetIdentityFilter(nullptr, nullptr);
  }

  bool RunJob(const TrimSettings& settings) {
    test::RecordingHost host;
    TrimJob job(host);
    job.SetPassBlockLimit(kTestBlockFrames);
    try {
      if (job.AnalyzeFile(path_, settings)) job.ApplyPlan();
      return true;
    } catch (const IoError&) {
      return false;
    }
  }

  // Leaves the edit stopped at `stop` and returns its journal; `result_` is what the whole edit
  // makes of the file.
  std::string LeavePending(bool inPlace, Stop stop) {
    original_ = Fixture(inPlace, endZeros_);
    settings_ = SettingsFor(inPlace);
    settings_.safeAgainstPowerLoss = syncing_;
    test::WriteFileBytes(path_, original_);
    fc::ClearFaultPlan();
    EXPECT_TRUE(RunJob(settings_));
    result_ = test::ReadFileBytes(path_);
    const std::vector<fc::Call> trace = fc::CallTrace();
    // The file's writes come after the journal's rename (or link); count them from there.
    const auto named = std::find(trace.begin(), trace.end(), fc::Call::kRename);
    std::vector<long> writes;
    for (auto at = named; at != trace.end(); ++at) {
      if (*at == fc::Call::kWrite) writes.push_back(at - trace.begin() + 1);
    }
    EXPECT_GT(writes.size(), 12u);
    long stopAt = 0;
    switch (stop) {
      case Stop::kStarted:
        stopAt = static_cast<long>(named - trace.begin()) + 2;  // the first call after the name
        break;
      case Stop::kMidPass:
        stopAt = writes[writes.size() / 2];
        break;
      case Stop::kFinishing:
        stopAt = writes[writes.size() - 1];  // the commit's last write
        break;
    }
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({stopAt, EIO, false, true, -1});
    EXPECT_FALSE(RunJob(settings_));
    fc::ClearFaultPlan();
    const std::vector<std::string> names = test::JournalNames();
    EXPECT_EQ(names.size(), 1u);
    stopped_ = test::ReadFileBytes(path_);
    return names.empty() ? std::string() : JournalDirectory() + "/" + names.front();
  }

  // The next start; returns what it said.
  std::string Restart() {
    test::RecordingHost host;
    RecoverInterruptedEdits(host);
    std::string said;
    for (size_t i = 0; i < host.entries.size(); ++i) said += host.EntryText(i);
    lastMismatches_.clear();
    for (const FileReport& report : host.results) {
      for (const InterruptedEdit& edit : report.interruptedEdits) {
        lastMismatches_.push_back(edit.mismatch.code);
      }
    }
    return said;
  }

  void ExpectRefusedUntouched(const std::string& said, const std::string& reason) {
    EXPECT_NE(said.find("Not recovered!"), std::string::npos) << said;
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_TRUE(test::ReadFileBytes(path_) == stopped_) << "the file was written";
  }

  test::TempDir dir_;
  std::vector<MismatchCode> lastMismatches_;  // of the edits the last Restart came upon
  SeenIdentity seen_;
  size_t endZeros_ = 0;
  bool syncing_ = false;  // "safe against power loss"
  std::string path_;
  Bytes original_;
  Bytes result_;
  Bytes stopped_;
  TrimSettings settings_;
};

TEST_F(JournalIdentity, AReplacedFileWithTheSameInodeIsRefusedAtEveryStage) {
  for (const Stop stop : {Stop::kStarted, Stop::kMidPass, Stop::kFinishing}) {
    SCOPED_TRACE("stage " + std::to_string(static_cast<int>(stop)));
    test::ClearJournals();
    seen_.generation = 1;
    const std::string journal = LeavePending(false, stop);
    ASSERT_FALSE(journal.empty());
    seen_.generation = 2;  // the inode number went to a new file
    ExpectRefusedUntouched(Restart(), "the file was moved or replaced");
    EXPECT_TRUE(fs::exists(journal));
  }
}

// Where the file system tells nothing but device and inode, the content decides: a file of the
// same size put in place of the stopped one (the same inode) is refused at every stage.
TEST_F(JournalIdentity, WithoutGenerationOrBirthTimeTheContentDecides) {
  seen_.hideGenerationAndBirth = true;
  for (const Stop stop : {Stop::kStarted, Stop::kMidPass, Stop::kFinishing}) {
    SCOPED_TRACE("stage " + std::to_string(static_cast<int>(stop)));
    test::ClearJournals();
    const std::string journal = LeavePending(false, stop);
    ASSERT_FALSE(journal.empty());
    Bytes other = stopped_;
    for (size_t i = 200; i < other.size(); i += 97) other[i] ^= 0x5A;
    test::WriteFileBytes(path_, other);  // in place: the same inode
    stopped_ = other;
    ExpectRefusedUntouched(Restart(), "the file has changed since");
  }
}

TEST_F(JournalIdentity, ACopiedOrRenamedJournalIsRefusedAndTheFileIsEditedOnce) {
  const std::string journal = LeavePending(true, Stop::kMidPass);
  ASSERT_FALSE(journal.empty());
  // Copied to the name the journal of another file would get, and renamed to a made-up name.
  const std::string otherPath = dir_.Write("other.wav", original_);
  PosixFile other;
  other.OpenForReading(otherPath);
  const std::string copy = JournalDirectory() + "/" + JournalNameOf(other.Identity());
  other.Close();
  fs::copy_file(journal, copy);
  const std::string renamed = JournalDirectory() + "/0000000000000001-0-0.journal";
  fs::copy_file(journal, renamed);

  const std::string said = Restart();
  EXPECT_TRUE(test::ReadFileBytes(path_) == result_) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n') > 0, true);
  size_t recovered = 0;
  for (size_t at = said.find("Recovered."); at != std::string::npos;
       at = said.find("Recovered.", at + 1)) {
    ++recovered;
  }
  EXPECT_EQ(recovered, 1u) << said;
  EXPECT_NE(said.find("the journal's name is not the one of its file"), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(copy) && fs::exists(renamed)) << "a refused journal is kept";
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(test::ReadFileBytes(otherPath) == original_);
}

// A scaling in place leaves the header as it was: a journal of it brought back after the edit
// was finished must not scale the rest of the audio a second time, also where the audio ends in
// more than a block of digital silence (the end not trimmed), which the scaling leaves as it was.
TEST_F(JournalIdentity, AJournalOfAFinishedEditIsRefused) {
  for (const size_t endZeros : {size_t{0}, size_t{20000}})
    for (const Stop stop : {Stop::kStarted, Stop::kMidPass, Stop::kFinishing}) {
      SCOPED_TRACE("stage " + std::to_string(static_cast<int>(stop)) + ", " +
                   std::to_string(endZeros) + " zero frames at the end");
      endZeros_ = endZeros;
      test::ClearJournals();
      const std::string journal = LeavePending(true, stop);
      ASSERT_FALSE(journal.empty());
      const Bytes saved = test::ReadFileBytes(journal);
      Restart();
      ASSERT_TRUE(test::ReadFileBytes(path_) == result_);
      test::WriteFileBytes(journal, saved);
      const std::string said = Restart();
      // Finishing again (a truncation and a header already made) changes nothing; any other stage
      // is refused.
      EXPECT_TRUE(test::ReadFileBytes(path_) == result_) << said;
      if (stop != Stop::kFinishing) {
        EXPECT_NE(said.find("Not recovered!"), std::string::npos) << said;
        EXPECT_EQ(lastMismatches_, std::vector{MismatchCode::kAudioFinishedAlready}) << said;
      }
    }
}

TEST_F(JournalIdentity, ADiskMountedAgainUnderAnotherDeviceNumberIsRecovered) {
  // The same file system id (from its UUID), or another one with the inode's generation.
  for (const uint64_t fileSystemShift : {uint64_t{0}, uint64_t{7}}) {
    SCOPED_TRACE("file system id shifted by " + std::to_string(fileSystemShift));
    test::ClearJournals();
    seen_ = {};
    LeavePending(false, Stop::kMidPass);
    seen_.deviceShift = 3;
    seen_.fileSystemShift = fileSystemShift;
    const std::string said = Restart();
    EXPECT_NE(said.find("Recovered."), std::string::npos) << said;
    EXPECT_TRUE(test::ReadFileBytes(path_) == result_);
    EXPECT_TRUE(test::JournalNames().empty());
  }
}

TEST_F(JournalIdentity, WhereIdentityCantBeShownTheEntryGivesTheRecoverCommand) {
  seen_.hideGenerationAndBirth = true;
  const std::string journal = LeavePending(false, Stop::kMidPass);
  ASSERT_FALSE(journal.empty());
  seen_.deviceShift = 3;
  seen_.fileSystemShift = 7;
  const std::string said = Restart();
  ExpectRefusedUntouched(said, "nothing shows that it is the same file");
  EXPECT_NE(said.find("it stopped in the rewrite pass"), std::string::npos) << said;
  EXPECT_NE(said.find("\"quorvel --recover " + journal + " " + path_ + "\""), std::string::npos)
      << said;
  // Processing the file says the same and leaves it alone.
  {
    test::RecordingHost host;
    TrimJob job(host);
    EXPECT_FALSE(job.AnalyzeFile(path_, settings_));
    EXPECT_NE(host.EntryText(0).find("--recover"), std::string::npos) << host.EntryText(0);
    EXPECT_TRUE(test::ReadFileBytes(path_) == stopped_);
  }
  // The user's word for it: the content is checked, and the edit finished.
  test::RecordingHost host;
  EXPECT_EQ(RecoverJournalInto(journal, path_, host), RecoveryResult::kCompleted)
      << host.EntryText(0);
  EXPECT_EQ(host.entries.at(0).title, "song.wav - Recovered.");
  EXPECT_TRUE(test::ReadFileBytes(path_) == result_);
  EXPECT_TRUE(test::JournalNames().empty());
}

TEST_F(JournalIdentity, TheRecoverCommandStillChecksTheContent) {
  seen_.hideGenerationAndBirth = true;
  const std::string journal = LeavePending(false, Stop::kMidPass);
  const std::string wrong = dir_.Write("wrong.wav", original_);
  test::RecordingHost host;
  EXPECT_EQ(RecoverJournalInto(journal, wrong, host), RecoveryResult::kRefused);
  EXPECT_EQ(host.entries.at(0).title, "wrong.wav - Not recovered!");
  EXPECT_TRUE(test::ReadFileBytes(wrong) == original_);
  EXPECT_TRUE(fs::exists(journal));
}

// A journal named to `quorvel --recover` where it lies, with no state folder at all: an edit made
// "safe against power loss" (whose end syncs the folder of its journal) is finished, and the
// entry says so.
TEST_F(JournalIdentity, TheRecoverCommandFinishesASyncedEditWithoutTheStateFolder) {
  syncing_ = true;
  const std::string journal = LeavePending(false, Stop::kMidPass);
  ASSERT_FALSE(journal.empty());
  const std::string kept = dir_.File(fs::path(journal).filename());
  fs::copy_file(journal, kept);
  test::ClearJournals();
  ASSERT_FALSE(fs::exists(JournalDirectory()));
  test::RecordingHost host;
  EXPECT_EQ(RecoverJournalInto(kept, path_, host), RecoveryResult::kCompleted) << host.EntryText(0);
  EXPECT_EQ(host.entries.at(0).title, "song.wav - Recovered.");
  EXPECT_EQ(host.entries.at(0).details,
            std::vector<std::string>{"An interrupted edit was completed from its journal."});
  EXPECT_TRUE(test::ReadFileBytes(path_) == result_);
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(JournalDirectory())) << "the recovery made the state folder";
}

// A journal that is not there: nothing is written, and no journal is said to be kept.
TEST_F(JournalIdentity, TheRecoverCommandWithoutAJournalKeepsNone) {
  const std::string file = dir_.Write("song.wav", Fixture(true));
  test::RecordingHost host;
  EXPECT_EQ(RecoverJournalInto(dir_.File("none.journal"), file, host), RecoveryResult::kRefused);
  EXPECT_EQ(host.entries.at(0).title, "song.wav - Not recovered!");
  EXPECT_EQ(host.entries.at(0).details.at(0),
            "An interrupted edit was not applied: the journal can't be opened (File not found). "
            "Nothing was written.");
}

}  // namespace
}  // namespace quorvel
