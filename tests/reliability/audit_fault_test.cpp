// Faults a planted-fault audit of the journal, the recovery and the settings found that no test
// caught; each test here fails when its fault is put back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "settings/ini_document.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Fixture(uint32_t rate = 44100) {
  test::WavBuilder wav;
  wav.sampleRate = rate;
  wav.frames = test::ZeroFrames(1000);
  test::Append(wav.frames, test::PatternFrames(rate * 4 + 3000));
  wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
  return wav.Bytes();
}

TrimSettings Settings(bool syncing = false) {
  test::EditChoices edit;
  edit.compact = edit.normalize = true;
  edit.syncing = syncing;
  return test::EditSettings(edit);
}

class Audit : public testing::Test {
 protected:
  void SetUp() override {
    test::ClearJournals();
    fc::ClearFaultPlan();
    path_ = dir_.Write("song.wav", original_);
  }
  void TearDown() override {
    fc::ClearFaultPlan();
    fc::SetCallHook(nullptr, nullptr);
    fc::SetCallObserver(nullptr, nullptr);
  }

  bool RunJob(const std::string& path, const TrimSettings& settings) {
    test::RecordingHost host;
    TrimJob job(host);
    try {
      if (job.AnalyzeFile(path, settings)) job.ApplyPlan();
      return true;
    } catch (const IoError&) {
      return false;
    }
  }

  // Leaves the edit stopped in its rewrite pass; `result_` is what the whole edit makes.
  void LeavePending() {
    ASSERT_TRUE(RunJob(path_, Settings()));
    result_ = test::ReadFileBytes(path_);
    const std::vector<fc::Call> trace = fc::CallTrace();
    long writes = 0;
    long stopAt = 0;
    for (size_t i = 0; i < trace.size() && stopAt == 0; ++i) {
      if (trace[i] == fc::Call::kWrite && ++writes == 8) stopAt = static_cast<long>(i) + 1;
    }
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({stopAt, EIO, false, true, -1});
    ASSERT_FALSE(RunJob(path_, Settings()));
    fc::ClearFaultPlan();
    ASSERT_EQ(test::JournalNames().size(), 1u);
    stopped_ = test::ReadFileBytes(path_);
  }

  test::TempDir dir_;
  const Bytes original_ = Fixture();
  std::string path_;
  Bytes result_;
  Bytes stopped_;
};

// The file moved after its edit stopped: processing it at its new name finishes the edit there
// first; it is never analysed and edited again as if it were whole.
TEST_F(Audit, AMovedFileWithAPendingEditIsRecoveredWhereItIsNow) {
  LeavePending();
  const std::string moved = dir_.File("moved.wav");
  fs::rename(path_, moved);
  test::RecordingHost host;
  TrimJob job(host);
  const bool accepted = job.AnalyzeFile(moved, Settings());
  if (accepted) job.ApplyPlan();
  EXPECT_NE(host.EntryText(0).find("An interrupted edit was completed from its journal."),
            std::string::npos)
      << host.EntryText(0);
  EXPECT_TRUE(test::ReadFileBytes(moved) == result_);
  EXPECT_TRUE(test::JournalNames().empty());
}

// An I/O error in the recovery of a file's pending edit: the file is not analysed then.
TEST_F(Audit, AFailedRecoveryKeepsTheFileFromBeingAnalysed) {
  LeavePending();
  test::RecordingHost host;
  TrimJob job(host);
  // Every write of the recovery fails (a disk gone bad); the rest works.
  fc::SetCallHook(
      [](fc::Call kind, const char*, void*) {
        if (kind == fc::Call::kWrite) fc::SetFaultPlan({1, EIO, false, false, -1});
      },
      nullptr);
  const bool accepted = job.AnalyzeFile(path_, Settings());
  fc::SetCallHook(nullptr, nullptr);
  fc::ClearFaultPlan();
  EXPECT_FALSE(accepted);
  EXPECT_EQ(host.entries.at(0).title,
            "song.wav - Interrupted edit not recovered - file not processed!");
  EXPECT_EQ(job.Refusal(), "Interrupted edit not recovered - file not processed!");
  EXPECT_EQ(test::JournalNames().size(), 1u);
  // The next start finishes it.
  test::RecordingHost start;
  RecoverInterruptedEdits(start);
  EXPECT_TRUE(test::ReadFileBytes(path_) == result_);
}

// Between the recovery's checks and its open for writing, another file takes the path: it is
// refused, and neither file is written.
TEST_F(Audit, AFileSwappedBetweenTheCheckAndTheReopenIsNotWritten) {
  LeavePending();
  const std::string other = dir_.Write("other.wav", original_);
  struct Swap {
    std::string path;
    std::string other;
    int opens = 0;
  } swap{path_, other};
  fc::SetCallHook(
      [](fc::Call kind, const char* path, void* context) {
        auto& s = *static_cast<Swap*>(context);
        // The claim opens the file first, the recovery then opens it for writing.
        if (kind == fc::Call::kOpen && path != nullptr && path == s.path && ++s.opens == 2) {
          fs::rename(s.other, s.path);
        }
      },
      &swap);
  test::RecordingHost host;
  RecoverInterruptedEdits(host);
  fc::SetCallHook(nullptr, nullptr);
  ASSERT_EQ(swap.opens >= 2, true);
  EXPECT_NE(host.EntryText(0).find("the file was moved or replaced"), std::string::npos)
      << host.EntryText(0);
  EXPECT_TRUE(test::ReadFileBytes(path_) == original_) << "the file put in its place was written";
  EXPECT_EQ(test::JournalNames().size(), 1u);
}

// With "safe against power loss": the journal's name is durable (its folder synced) before the
// file is first written, and the journal is removed only after the file is synced, the removal
// then made durable too.
TEST_F(Audit, ASyncedEditSyncsTheFolderAfterTheNameAndTheFileBeforeTheRemoval) {
  struct Event {
    fc::Call kind;
    std::string file;  // "wav", "journal", "folder" or ""
  };
  struct Recorder {
    std::string wav;
    std::vector<std::pair<int, std::string>> open;
    std::vector<Event> events;
    std::string Of(int fd) const {
      for (auto at = open.rbegin(); at != open.rend(); ++at) {
        if (at->first == fd) return at->second;
      }
      return "";
    }
  } recorder{path_, {}, {}};
  fc::SetCallObserver(
      [](const fc::CallEvent& event, void* context) {
        auto& r = *static_cast<Recorder*>(context);
        if (event.kind == fc::Call::kOpen) {
          const std::string path = event.path;
          const bool unnamed = event.target != nullptr;
          r.open.emplace_back(event.result, unnamed                  ? "journal"
                                            : path == r.wav          ? "wav"
                                            : fs::is_directory(path) ? "folder"
                                                                     : "journal");
          return;
        }
        const std::string file = event.kind == fc::Call::kUnlink ? "journal" : r.Of(event.fd);
        r.events.push_back({event.kind, file});
      },
      &recorder);
  ASSERT_TRUE(RunJob(path_, Settings(true)));
  fc::SetCallObserver(nullptr, nullptr);
  const auto& events = recorder.events;
  const auto is = [](fc::Call kind, const char* file) {
    return [=](const Event& e) { return e.kind == kind && e.file == file; };
  };
  const auto named = std::find_if(events.begin(), events.end(),
                                  [](const Event& e) { return e.kind == fc::Call::kRename; });
  ASSERT_NE(named, events.end());
  const auto firstFileWrite = std::find_if(named, events.end(), is(fc::Call::kWrite, "wav"));
  EXPECT_NE(std::find_if(named, firstFileWrite, is(fc::Call::kSync, "folder")), firstFileWrite)
      << "the file was written before the journal's name was durable";
  const auto removed = std::find_if(events.begin(), events.end(), is(fc::Call::kUnlink, "journal"));
  ASSERT_NE(removed, events.end());
  const auto lastFileChange =
      std::find_if(std::make_reverse_iterator(removed), events.rend(), [](const Event& e) {
        return e.file == "wav" && (e.kind == fc::Call::kWrite || e.kind == fc::Call::kTruncate);
      });
  ASSERT_NE(lastFileChange, events.rend());
  EXPECT_NE(std::find_if(lastFileChange.base(), removed, is(fc::Call::kSync, "wav")), removed)
      << "the journal was removed before the file was synced";
  EXPECT_NE(std::find_if(removed, events.end(), is(fc::Call::kSync, "folder")), events.end())
      << "the journal's removal was not made durable";
}

// The pictures of the ends count in the file's own rate.
TEST_F(Audit, TheEndsPictureHasTheFilesRate) {
  const std::string path = dir_.Write("rate.wav", Fixture(48000));
  test::RecordingHost host;
  host.wantsPictures = true;
  TrimJob job(host);
  ASSERT_TRUE(job.PreviewFile(path, Settings()));
  ASSERT_EQ(host.pictures.size(), 1u);
  EXPECT_EQ(host.pictures[0].sampleRate, 48000);
}

// Lines that start with "#" or ";" are comments, never keys.
TEST(AuditIni, CommentLinesAreNoKeys) {
  const IniDocument ini("[Trim]\n#TrimBegin=0\n;CompactFile=1\n  # TrimEnd=0\nTruncateFile=0\n");
  EXPECT_EQ(ini.Value("Trim", "#TrimBegin"), std::nullopt);
  EXPECT_EQ(ini.Value("Trim", ";CompactFile"), std::nullopt);
  EXPECT_EQ(ini.Value("Trim", "# TrimEnd"), std::nullopt);
  EXPECT_EQ(ini.Value("Trim", "TruncateFile"), "0");
  IniDocument saved = ini;
  saved.SetValue("Trim", "TrimBegin", "1");
  EXPECT_NE(saved.Text().find("#TrimBegin=0\n"), std::string::npos) << "a comment was changed";
  EXPECT_NE(saved.Text().find("\nTrimBegin=1"), std::string::npos) << saved.Text();
}

}  // namespace
}  // namespace quorvel
