// A parallel batch that an I/O error ends: the files after the failed one that were already being
// written are finished and told after it, with a line that says so; those that had not begun to
// write are left untouched and not told. The threads are made to meet at fixed points through the
// fault seam's call hook, so that the run is the same every time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "batch/parallel_batch.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
using Bytes = std::vector<uint8_t>;

std::string BaseName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The batch on `workers` threads with `hook` told of every file call; the code of the I/O error
// that ended it (0: none).
int RunWithHook(const std::vector<std::string>& paths, int workers, JobHost& host,
                const TrimSettings& settings, fc::CallHook hook, void* context) {
  fc::ClearFaultPlan();
  fc::SetCallHook(hook, context);
  size_t notProcessed = 0;
  int code = 0;
  try {
    ProcessFilesInParallel(paths, workers, host, settings, JobMode::kApply, notProcessed);
  } catch (const IoError& error) {
    code = error.Code();
  }
  fc::SetCallHook(nullptr, nullptr);
  fc::ClearFaultPlan();
  return code;
}

// The order the test imposes: b.wav begins to write; then the first write of a.wav (its journal)
// fails with EIO; c.wav makes its first file call only once a.wav's failure has been told.
struct Meeting {
  std::mutex mutex;
  std::condition_variable changed;
  bool bWriting = false;
  bool aFailed = false;
  bool aTold = false;
};

thread_local std::string threadFile;  // the file this worker thread has open

void Meet(fc::Call kind, const char* path, void* context) {
  Meeting& meeting = *static_cast<Meeting*>(context);
  if (kind == fc::Call::kOpen && path != nullptr && std::string(path).ends_with(".wav")) {
    threadFile = BaseName(path);
  }
  std::unique_lock lock(meeting.mutex);
  if (threadFile == "c.wav") {
    meeting.changed.wait(lock, [&] { return meeting.aTold; });
  } else if (kind == fc::Call::kWrite && threadFile == "b.wav" && !meeting.bWriting) {
    meeting.bWriting = true;
    meeting.changed.notify_all();
    meeting.changed.wait(lock, [&] { return meeting.aTold; });
  } else if (kind == fc::Call::kWrite && threadFile == "a.wav" && !meeting.aFailed) {
    meeting.changed.wait(lock, [&] { return meeting.bWriting; });
    meeting.aFailed = true;
    fc::SetFaultPlan({1, EIO, false, false, -1});  // this very call, the only one made now
  }
}

class MeetingHost : public test::RecordingHost {
 public:
  explicit MeetingHost(Meeting& meeting) : meeting_(meeting) {}
  void FileFinished(const FileReport& result) override {
    test::RecordingHost::FileFinished(result);
    if (result.outcome != FileOutcome::kFailed) return;
    std::lock_guard lock(meeting_.mutex);
    meeting_.aTold = true;
    meeting_.changed.notify_all();
  }

 private:
  Meeting& meeting_;
};

TEST(ParallelBatchError, AFileAlreadyBeingWrittenIsFinishedAndToldOneNotYetWritingIsLeftAlone) {
  test::ClearJournals();
  test::TempDir dir;
  TrimSettings settings = test::EditSettings({.truncate = true});
  // The meeting points are the edits' own writes: nothing kept for undo writes before them.
  settings.undoSpace = 0;
  // What b.wav becomes in a run of its own.
  dir.Write("alone.wav", test::ShortSongBytes(2));
  {
    test::RecordingHost host;
    TrimJob job(host);
    job.ProcessFile(dir.File("alone.wav"), settings);
  }
  const Bytes cleanedB = test::ReadFileBytes(dir.File("alone.wav"));
  ASSERT_TRUE(cleanedB != test::ShortSongBytes(2));

  const std::vector<std::string> paths = {dir.File("a.wav"), dir.File("b.wav"), dir.File("c.wav")};
  for (uint32_t i = 0; i < paths.size(); ++i)
    test::WriteFileBytes(paths[i], test::ShortSongBytes(i + 1));
  Meeting meeting;
  MeetingHost host(meeting);
  const int code = RunWithHook(paths, 3, host, settings, Meet, &meeting);

  EXPECT_EQ(code, EIO) << "the error of a.wav ends the batch";
  ASSERT_EQ(host.entries.size(), 2u) << "a.wav and b.wav are told, c.wav is not";
  EXPECT_EQ(host.entries[0].title, "a.wav - I/O error 5");
  EXPECT_EQ(host.entries[1].title, "b.wav - Done.");
  EXPECT_EQ(host.entries[1].details.back(),
            "This file was already being written when the error at a.wav ended the batch, so its "
            "edit was not broken off.");
  EXPECT_TRUE(test::ReadFileBytes(paths[0]) == test::ShortSongBytes(1))
      << "a.wav failed before a write";
  EXPECT_TRUE(test::ReadFileBytes(paths[1]) == cleanedB) << "b.wav is finished";
  EXPECT_TRUE(test::ReadFileBytes(paths[2]) == test::ShortSongBytes(3)) << "c.wav is untouched";
  EXPECT_TRUE(test::JournalNames().empty());
  EXPECT_EQ(fc::OpenDescriptors(), 0);
}

// Two files of one run fail, a.wav (the second file) and c.wav (the fourth), in the order the
// case gives; b.wav, between them, begins only once both have failed, and x.wav, the first,
// only once b.wav is done, so that the calling thread still waits for x.wav and counts the files
// done through all of it. Every file's first call is where its thread waits.
struct TwoFailures {
  std::string firstToFail;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> arrived;
  int done = 0;
};

thread_local bool threadWaited = false;  // this thread's file has made its first call

void MeetFailures(fc::Call kind, const char* path, void* context) {
  TwoFailures& run = *static_cast<TwoFailures*>(context);
  if (kind == fc::Call::kOpen && path != nullptr && std::string(path).ends_with(".wav") &&
      BaseName(path) != threadFile) {
    threadFile = BaseName(path);
    threadWaited = false;
  }
  if (threadWaited) return;
  threadWaited = true;
  std::unique_lock lock(run.mutex);
  run.arrived.push_back(threadFile);
  run.changed.notify_all();
  const auto doneAtLeast = [&](int files) {
    run.changed.wait(lock, [&] { return run.arrived.size() == 4 && run.done >= files; });
  };
  if (threadFile == "x.wav") {
    doneAtLeast(3);
  } else if (threadFile == "b.wav") {
    doneAtLeast(2);
  } else {
    doneAtLeast(threadFile == run.firstToFail ? 0 : 1);
    fc::SetFaultPlan({1, EIO, false, false, -1});  // this very call; every other thread waits
  }
}

class FailuresHost : public test::RecordingHost {
 public:
  explicit FailuresHost(TwoFailures& run) : run_(run) {}
  void BatchFilesDone(int done, int count) override {
    (void)count;
    std::lock_guard lock(run_.mutex);
    run_.done = std::max(run_.done, done);
    run_.changed.notify_all();
  }

 private:
  TwoFailures& run_;
};

// Whichever of two failures comes first, the files after the earlier one in the files' order
// stop before their first write: b.wav, which begins after both, is left as it was.
TEST(ParallelBatchError, TheEarlierOfTwoFailedFilesEndsTheRunWhicheverFailsFirst) {
  for (const std::string firstToFail : {"a.wav", "c.wav"}) {
    SCOPED_TRACE(firstToFail + " fails first");
    test::ClearJournals();
    test::TempDir dir;
    const TrimSettings settings = test::EditSettings({.truncate = true});
    const std::vector<std::string> paths = {dir.File("x.wav"), dir.File("a.wav"), dir.File("b.wav"),
                                            dir.File("c.wav")};
    for (uint32_t i = 0; i < paths.size(); ++i)
      test::WriteFileBytes(paths[i], test::ShortSongBytes(i + 1));
    TwoFailures run;
    run.firstToFail = firstToFail;
    FailuresHost host(run);
    const int code = RunWithHook(paths, 4, host, settings, MeetFailures, &run);

    EXPECT_EQ(code, EIO) << "the error of a.wav ends the batch";
    ASSERT_EQ(host.entries.size(), 2u) << "x.wav and a.wav are told, b.wav and c.wav are not";
    EXPECT_EQ(host.entries[0].title, "x.wav - Done.");
    EXPECT_EQ(host.entries[1].title, "a.wav - I/O error 5");
    EXPECT_TRUE(test::ReadFileBytes(paths[2]) == test::ShortSongBytes(3)) << "b.wav is untouched";
    EXPECT_TRUE(test::JournalNames().empty());
    EXPECT_EQ(fc::OpenDescriptors(), 0);
  }
}

// A stop that comes while a second path of a file waits for the first: the waiting path is left
// alone, and a later file that was done meanwhile is still told, not edited unannounced. a.wav
// is held at its first call until the batch's calling thread has been asked whether to stop,
// once c.wav is done; the batch asks holding the lock that a.wav's edit ends under, so b.wav,
// which waits for a.wav, finds the run stopped when its turn comes.
struct GapMeeting {
  std::mutex mutex;
  std::condition_variable changed;
  bool oneDone = false;
  bool stopped = false;
};

void HoldFirstPath(fc::Call kind, const char* path, void* context) {
  if (kind != fc::Call::kOpen || path == nullptr || BaseName(path) != "a.wav") return;
  GapMeeting& meeting = *static_cast<GapMeeting*>(context);
  std::unique_lock lock(meeting.mutex);
  meeting.changed.wait(lock, [&] { return meeting.stopped; });
}

class StopOnceOneIsDone : public test::RecordingHost {
 public:
  explicit StopOnceOneIsDone(GapMeeting& meeting) : meeting_(meeting) {}
  void BatchFilesDone(int done, int count) override {
    (void)count;
    std::lock_guard lock(meeting_.mutex);
    meeting_.oneDone = meeting_.oneDone || done >= 1;
  }
  bool ShouldStop() override {
    std::lock_guard lock(meeting_.mutex);
    meeting_.stopped = meeting_.stopped || meeting_.oneDone;
    meeting_.changed.notify_all();
    return meeting_.stopped;
  }

 private:
  GapMeeting& meeting_;
};

TEST(ParallelBatchStop, AFileDoneAfterALeftPathIsStillTold) {
  test::ClearJournals();
  test::TempDir dir;
  const TrimSettings settings = test::EditSettings({.truncate = true});
  dir.Write("a.wav", test::ShortSongBytes(1));
  std::filesystem::create_hard_link(dir.File("a.wav"), dir.File("b.wav"));
  dir.Write("c.wav", test::ShortSongBytes(3));
  FileRun run{
      {dir.File("a.wav"), dir.File("b.wav"), dir.File("c.wav")}, 3, settings, JobMode::kApply, {}};
  GapMeeting meeting;
  StopOnceOneIsDone host(meeting);
  TrimJob job(host);
  FileRunEnd end;
  fc::SetCallHook(HoldFirstPath, &meeting);
  ProcessFileRun(run, job, host, end);
  fc::SetCallHook(nullptr, nullptr);

  ASSERT_EQ(host.entries.size(), 2u) << "b.wav's turn came after the stop: it is not told";
  EXPECT_EQ(host.entries[0].title, "a.wav - Done.") << "a.wav was under way: it is finished";
  EXPECT_EQ(host.entries[1].title, "c.wav - Done.") << "c.wav was edited: it is told";
  EXPECT_TRUE(test::ReadFileBytes(dir.File("c.wav")) != test::ShortSongBytes(3));
  EXPECT_EQ(end.notProcessed, std::vector<size_t>{1});
  EXPECT_TRUE(test::JournalNames().empty());
}

// The end of a run that an error ended names the failed file and the ones left alone.
TEST(ParallelBatchError, TheRunsEndNamesTheFailedFileAndTheFilesLeftAlone) {
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    test::ClearJournals();
    test::TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
      dir.Write(name, test::ShortSongBytes(static_cast<uint32_t>(paths.size()) + 1));
      paths.push_back(dir.File(name));
    }
    // b.wav is no file the job can open for writing: a folder in its place.
    std::filesystem::remove(paths[1]);
    std::filesystem::create_directory(paths[1]);
    FileRun run{paths, workers, test::EditSettings({.truncate = true}), JobMode::kApply, {}};
    test::RecordingHost host;
    TrimJob job(host);
    FileRunEnd end;
    EXPECT_THROW(ProcessFileRun(run, job, host, end), IoError);
    ASSERT_TRUE(end.failed.has_value());
    EXPECT_EQ(*end.failed, 1u);
    // With several workers, c.wav or d.wav may have been written before the error came.
    std::vector<size_t> left;
    for (size_t i = 2; i < paths.size(); ++i) {
      if (test::ReadFileBytes(paths[i]) == test::ShortSongBytes(static_cast<uint32_t>(i) + 1)) {
        left.push_back(i);
      }
    }
    if (workers == 1) {
      EXPECT_EQ(left, (std::vector<size_t>{2, 3}));
    }
    EXPECT_EQ(end.notProcessed, left);
  }
}

}  // namespace
}  // namespace quorvel
