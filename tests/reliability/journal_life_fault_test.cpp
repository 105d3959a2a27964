// The life of a journal without races: where the file system can't make a file without a name,
// an unfinished journal is removed only once its maker is gone (it holds the journal's lock from
// right after making it, and its name carries the maker's process id); a lock that can't be
// taken ends the edit before anything is written.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "job/edit_journal.h"
#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::vector<std::string> Unfinished() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(JournalDirectory(), error)) {
    if (entry.path().string().ends_with(kUnfinishedSuffix)) paths.push_back(entry.path());
  }
  return paths;
}

// What the test does at the seam's calls: notes the number of the call that makes a file
// without a name in the journal folder, and, once the journal has its unfinished name, plays
// another start that tries to remove it at the journal's lock.
struct Race {
  long unnamedCall = 0;
  bool racing = false;
  bool inside = false;
  int removed = 0;
  int tried = 0;

  static void Hook(fc::Call kind, const char* path, void* context) {
    auto& race = *static_cast<Race*>(context);
    if (race.inside) return;
    if (kind == fc::Call::kOpen && path != nullptr && path == JournalDirectory()) {
      race.unnamedCall = fc::CallCount() + 1;
    }
    if (!race.racing || kind != fc::Call::kLock) return;
    race.inside = true;
    for (const std::string& unfinished : Unfinished()) {
      ++race.tried;
      if (RemoveUnfinishedJournal(unfinished)) ++race.removed;
    }
    race.inside = false;
  }
};

class JournalLife : public testing::Test {
 protected:
  void SetUp() override {
    test::ClearJournals();
    fc::ClearFaultPlan();
    test::WavBuilder wav;
    wav.frames = test::ZeroFrames(1000);
    test::Append(wav.frames, test::PatternFrames(180000));
    wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
    original_ = wav.Bytes();
    path_ = dir_.Write("song.wav", original_);
    test::EditChoices edit;
    edit.compact = edit.normalize = true;
    settings_ = test::EditSettings(edit);
  }
  void TearDown() override {
    fc::SetCallHook(nullptr, nullptr);
    fc::ClearFaultPlan();
  }

  bool RunJob() {
    test::RecordingHost host;
    TrimJob job(host);
    try {
      if (job.AnalyzeFile(path_, settings_)) job.ApplyPlan();
      return true;
    } catch (const IoError&) {
      return false;
    }
  }

  test::TempDir dir_;
  Bytes original_;
  std::string path_;
  TrimSettings settings_;
};

TEST_F(JournalLife, AnUnfinishedJournalIsNotRemovedWhileItsMakerLives) {
  Race race;
  fc::SetCallHook(Race::Hook, &race);
  ASSERT_TRUE(RunJob());
  const Bytes result = test::ReadFileBytes(path_);
  ASSERT_GT(race.unnamedCall, 0) << "the journal was not made without a name";

  // Again on a file system that can't make a file without a name, with another start trying to
  // remove the unfinished journal between its making and its lock.
  test::WriteFileBytes(path_, original_);
  race.racing = true;
  fc::SetFaultPlan({race.unnamedCall, EOPNOTSUPP, false, false, -1});
  EXPECT_TRUE(RunJob());
  EXPECT_GT(race.tried, 0) << "the race was not played";
  EXPECT_EQ(race.removed, 0) << "another start removed the journal of a running edit";
  EXPECT_TRUE(test::ReadFileBytes(path_) == result);
  EXPECT_TRUE(test::JournalNames().empty());
}

TEST_F(JournalLife, AnUnfinishedJournalOfAProcessThatIsGoneIsRemovedUnlessLocked) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  fs::create_directories(JournalDirectory());
  const std::string base =
      JournalDirectory() + "/0000000000000009-0000000000000001-0000000000000001";
  const std::string ofGone = base + "." + std::to_string(gone) + kUnfinishedSuffix;
  const std::string ofThis = base + "." + std::to_string(::getpid()) + kUnfinishedSuffix;
  const std::string locked = base + "1." + std::to_string(gone) + kUnfinishedSuffix;
  for (const std::string& path : {ofGone, ofThis, locked}) test::WriteFileBytes(path, Bytes(10));
  const int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  // A preview start removes nothing.
  test::RecordingHost previewHost;
  RecoverInterruptedEdits(previewHost, false);
  EXPECT_TRUE(fs::exists(ofGone) && fs::exists(ofThis) && fs::exists(locked));

  test::RecordingHost host;
  RecoverInterruptedEdits(host);
  EXPECT_FALSE(fs::exists(ofGone));
  EXPECT_TRUE(fs::exists(ofThis)) << "the journal of a live process was removed";
  EXPECT_TRUE(fs::exists(locked)) << "a locked journal was removed";
  ::close(holder);
  test::ClearJournals();
}

// The journal's lock that can't be taken ends the edit before the file is written, and the
// journal goes with it.
TEST_F(JournalLife, AFailedLockIsARefusalNotIgnored) {
  ASSERT_TRUE(RunJob());
  const std::vector<fc::Call> trace = fc::CallTrace();
  // The locks: the file's claim first, then the journal's.
  std::vector<long> locks;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i] == fc::Call::kLock) locks.push_back(static_cast<long>(i) + 1);
  }
  ASSERT_GE(locks.size(), 2u);
  for (const long lock : locks) {
    SCOPED_TRACE("lock at call " + std::to_string(lock));
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({lock, ENOLCK, false, false, -1});
    EXPECT_FALSE(RunJob());
    fc::ClearFaultPlan();
    EXPECT_TRUE(test::ReadFileBytes(path_) == original_) << "the file was written";
    EXPECT_TRUE(test::JournalNames().empty());
  }
}

// A journal folder that can't be used stops the edit before anything is written, and the entry
// names the folder and the reason, not the file; a start says the same in an entry of its own.
TEST_F(JournalLife, AJournalFolderThatCantBeUsedIsNamedAndNothingIsWritten) {
  const std::string folder = JournalDirectory();
  const std::string elsewhere = dir_.File("elsewhere");
  fs::create_directory(elsewhere);
  const struct {
    const char* name;
    void (*make)(const std::string& folder, const std::string& elsewhere);
    const char* reason;
  } cases[] = {
      {"a file", [](const std::string& f, const std::string&) { test::WriteFileBytes(f, {1}); },
       ": Not a directory"},
      {"a symbolic link",
       [](const std::string& f, const std::string& e) { fs::create_directory_symlink(e, f); },
       " is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearJournals();
    fs::create_directories(fs::path(folder).parent_path());
    c.make(folder, elsewhere);
    test::RecordingHost host;
    TrimJob job(host);
    EXPECT_THROW(
        {
          if (job.AnalyzeFile(path_, settings_)) job.ApplyPlan();
        },
        IoError);
    EXPECT_EQ(host.entries.at(0).title, "song.wav - the journal folder " + folder + c.reason);
    EXPECT_TRUE(test::ReadFileBytes(path_) == original_) << "the file was written";
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "a journal left the folder";

    test::RecordingHost start;
    RecoverInterruptedEdits(start);
    ASSERT_EQ(start.entries.size(), 1u);
    EXPECT_EQ(start.entries[0].title,
              "The journal folder " + folder + c.reason + " - Not recovered!");
    fs::remove(folder);
  }
}

}  // namespace
}  // namespace quorvel
