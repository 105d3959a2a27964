// One edit per file, whatever its name: a second job reaching a file that a first one holds, by
// the same path, a hard link or a symbolic link, is refused before it reads the header; and a
// file that another program changes between the analysis and the edit is not written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "job/file_claim.h"
#include "job/trim_job.h"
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

Bytes Fixture() {
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(3000);
  test::Append(wav.frames, test::PatternFrames(180000));
  test::Append(wav.frames, test::ZeroFrames(700));
  return wav.Bytes();
}

// What another program that appends to the file does.
void AppendToFile(const std::string& path, size_t bytes, uint8_t value) {
  Bytes content = test::ReadFileBytes(path);
  content.resize(content.size() + bytes, value);
  test::WriteFileBytes(path, content);
}

TrimSettings Settings() {
  test::EditChoices edit;
  edit.compact = true;
  edit.normalize = true;
  return test::EditSettings(edit);
}

class OneEditPerFile : public testing::Test {
 protected:
  void SetUp() override {
    test::ClearJournals();
    fc::ClearFaultPlan();
    path_ = dir_.Write("d.wav", original_);
  }
  void TearDown() override { fc::ClearFaultPlan(); }

  test::TempDir dir_;
  const Bytes original_ = Fixture();
  std::string path_;
};

TEST_F(OneEditPerFile, ASecondJobOnAnyNameIsRefusedBeforeItReadsTheHeader) {
  ASSERT_EQ(::link(path_.c_str(), dir_.File("link.wav").c_str()), 0);
  fs::create_symlink(path_, dir_.File("symlink.wav"));
  test::RecordingHost firstHost;
  TrimJob first(firstHost);
  ASSERT_TRUE(first.AnalyzeFile(path_, Settings()));

  for (const std::string name : {"d.wav", "link.wav", "symlink.wav"}) {
    for (const JobMode mode : {JobMode::kApply, JobMode::kPreview}) {
      SCOPED_TRACE(name + (mode == JobMode::kPreview ? " (preview)" : ""));
      test::RecordingHost host;
      TrimJob second(host);
      fc::ClearFaultPlan();  // counts the second job's calls
      second.ProcessFile(dir_.File(name), Settings(), mode);
      EXPECT_EQ(host.entries.at(0).title, name + " - another Quorvel is cleaning this file");
      EXPECT_EQ(second.Refusal(), "another Quorvel is cleaning this file");
      const std::vector<fc::Call>& calls = fc::CallTrace();
      EXPECT_EQ(std::count(calls.begin(), calls.end(), fc::Call::kRead), 0)
          << "the second job read the file";
      EXPECT_FALSE(second.Busy());
    }
  }
  first.ApplyPlan();
  EXPECT_EQ(firstHost.entries.at(0).title, "d.wav - Done.");
  const Bytes result = test::ReadFileBytes(path_);

  // Once the first is done, the file is free again: by its other name it has nothing left to do.
  test::RecordingHost host;
  TrimJob again(host);
  again.ProcessFile(dir_.File("link.wav"), Settings());
  EXPECT_TRUE(again.Refusal().empty()) << host.EntryText(0);
  EXPECT_TRUE(test::ReadFileBytes(path_) == result);
  EXPECT_TRUE(test::JournalNames().empty());
}

TEST_F(OneEditPerFile, PreviewsDoNotRefuseEachOther) {
  test::RecordingHost firstHost;
  TrimJob first(firstHost);
  FileClaim look;
  ASSERT_TRUE(look.Take(path_, FileAccess::kReadOnly));
  EXPECT_TRUE(first.PreviewFile(path_, Settings())) << firstHost.EntryText(0);
  // A look holds off an edit, which must not rewrite what is being looked at.
  EXPECT_FALSE(first.AnalyzeFile(path_, Settings()));
  EXPECT_EQ(first.Refusal(), "another Quorvel is cleaning this file");
  look.Release();
  EXPECT_TRUE(test::ReadFileBytes(path_) == original_);
}

struct Change {
  const char* name;
  const char* what;  // what the check names
  void (*apply)(const std::string& path);
};

const Change kChanges[] = {
    {"Appended", "its size", [](const std::string& path) { AppendToFile(path, 4 << 20, 7); }},
    {"HeaderRewrittenSameSize", "its change time",
     [](const std::string& path) {
       Bytes bytes = test::ReadFileBytes(path);
       bytes[24] ^= 1;  // the sample rate
       test::WriteFileBytes(path, bytes);
     }},
    {"AudioRewrittenSameSize", "its change time",
     [](const std::string& path) {
       Bytes bytes = test::ReadFileBytes(path);
       bytes[bytes.size() / 2] ^= 0x55;
       test::WriteFileBytes(path, bytes);
     }},
};

class ChangedBetweenAnalysisAndEdit : public OneEditPerFile,
                                      public testing::WithParamInterface<Change> {};

TEST_P(ChangedBetweenAnalysisAndEdit, NothingIsWritten) {
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(job.AnalyzeFile(path_, Settings()));
  GetParam().apply(path_);
  const Bytes changed = test::ReadFileBytes(path_);
  EXPECT_NO_THROW(job.ApplyPlan());
  EXPECT_EQ(host.entries.at(0).title, "d.wav - File changed since its analysis - not processed!");
  EXPECT_EQ(host.entries.at(0).details.back(),
            std::string("Another program changed the file since it was analysed (") +
                GetParam().what + "); nothing was written.");
  EXPECT_EQ(job.Refusal(), "File changed since its analysis - not processed!");
  EXPECT_TRUE(test::ReadFileBytes(path_) == changed) << "the changed file was written";
  EXPECT_TRUE(test::JournalNames().empty());
  EXPECT_FALSE(job.Busy());
  EXPECT_EQ(fc::OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBetweenAnalysisAndEdit, testing::ValuesIn(kChanges),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Another program that appends to the file while the edit runs keeps what it appended: the
// truncation, which would cut it off, is left out.
TEST_F(OneEditPerFile, WhatAnotherProgramAppendsDuringTheEditIsKept) {
  test::RecordingHost cleanHost;
  TrimJob clean(cleanHost);
  clean.ProcessFile(path_, Settings());
  const Bytes result = test::ReadFileBytes(path_);
  test::WriteFileBytes(path_, original_);
  struct Appender {
    std::string path;
    int writes = 0;
    Bytes appended = Bytes(4 * 1024 * 1024, 0x3C);
  } appender{path_};
  fc::SetCallHook(
      [](fc::Call kind, const char*, void* context) {
        auto& a = *static_cast<Appender*>(context);
        if (kind != fc::Call::kWrite || ++a.writes != 8) return;
        AppendToFile(a.path, a.appended.size(), a.appended.front());
      },
      &appender);
  test::RecordingHost host;
  TrimJob job(host);
  job.ProcessFile(path_, Settings());
  fc::SetCallHook(nullptr, nullptr);
  EXPECT_EQ(host.entries.at(0).title, "d.wav - Done.");
  const Bytes after = test::ReadFileBytes(path_);
  ASSERT_GT(after.size(), result.size() + appender.appended.size() - 1);
  EXPECT_TRUE(std::equal(appender.appended.begin(), appender.appended.end(),
                         after.end() - static_cast<ptrdiff_t>(appender.appended.size())))
      << "the appended bytes were cut off";
  // The header and the audio are what the edit makes of the file.
  EXPECT_TRUE(std::equal(result.begin(), result.end(), after.begin()));
  EXPECT_TRUE(test::JournalNames().empty());
}

// What another program does to the file while the edit keeps what it takes to undo it (written
// before the edit's journal; a copy of the whole audio may take a while).
struct ChangeWhileUndoIsKept {
  const char* name;
  const char* what;  // what the check names
  void (*apply)(const std::string& path);
};

const ChangeWhileUndoIsKept kChangesWhileUndoIsKept[] = {
    {"Appended", "its size", [](const std::string& path) { AppendToFile(path, 100000, 0x3C); }},
    {"Replaced", "its change time",
     [](const std::string& path) {
       Bytes other = test::ReadFileBytes(path);
       other[other.size() / 2] ^= 0x55;
       test::WriteFileBytes(path + ".new", other);
       fs::rename(path + ".new", path);
     }},
};

// The file is refused as changed since its analysis and stays as the other program left it: not
// truncated by an edit that took the grown size for its own, not ended by an I/O error.
TEST_F(OneEditPerFile, WhatAnotherProgramDoesWhileTheUndoIsKeptIsKept) {
  for (const ChangeWhileUndoIsKept& change : kChangesWhileUndoIsKept) {
    SCOPED_TRACE(change.name);
    test::WriteFileBytes(path_, original_);
    UndoStore store(int64_t{64} << 20);
    struct Hook {
      const ChangeWhileUndoIsKept* change;
      std::string path;
      bool done = false;
      Bytes changed;
    } hook{&change, path_, false, {}};
    test::RecordingHost host;
    TrimJob job(host);
    job.SetUndo(&store, UndoRun::Next());
    ASSERT_TRUE(job.AnalyzeFile(path_, Settings()));
    fc::SetCallHook(
        [](fc::Call kind, const char*, void* context) {
          auto& h = *static_cast<Hook*>(context);
          if (h.done || kind != fc::Call::kWrite) return;
          h.done = true;  // the first write: the undo record's
          h.change->apply(h.path);
          h.changed = test::ReadFileBytes(h.path);
        },
        &hook);
    EXPECT_NO_THROW(job.ApplyPlan());
    fc::SetCallHook(nullptr, nullptr);
    ASSERT_TRUE(hook.done);
    EXPECT_EQ(host.entries.at(0).title, "d.wav - File changed since its analysis - not processed!");
    EXPECT_EQ(host.entries.at(0).details.back(),
              std::string("Another program changed the file since it was analysed (") +
                  change.what + "); nothing was written.");
    EXPECT_TRUE(test::ReadFileBytes(path_) == hook.changed) << "the changed file was written";
    EXPECT_TRUE(test::JournalNames().empty());
    EXPECT_EQ(fc::OpenDescriptors(), 0);
    test::ClearJournals();
  }
}

// The check compares the header as well, for a file system whose change time does not move.
TEST_F(OneEditPerFile, TheHeaderIsComparedEvenWhenSizeAndChangeTimeStay) {
  FileClaim claim;
  ASSERT_TRUE(claim.Take(path_, FileAccess::kReadWrite));
  claim.Remember(44);
  EXPECT_EQ(claim.CheckUnchanged(), FileChange::kNone);
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  Bytes bytes = test::ReadFileBytes(path_);
  bytes[30] ^= 1;
  test::WriteFileBytes(path_, bytes);
  // The seam shows the old change time, as a file system with a coarse clock would.
  fc::SetIdentityFilter(
      [](int, struct stat* info, FileIdentity*, void* context) {
        info->st_ctim = static_cast<struct stat*>(context)->st_ctim;
      },
      &before);
  EXPECT_EQ(claim.CheckUnchanged(), FileChange::kHeader);
  fc::SetIdentityFilter(nullptr, nullptr);
  claim.Release();
}

}  // namespace
}  // namespace quorvel
