// SPDX-License-Identifier: MIT
#include "batch/parallel_batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "batch/album_pass.h"
#include "batch/file_recorder.h"
#include "batch/inode_turns.h"

namespace quorvel {
namespace {

// How often the calling thread looks for a stop request while it waits for a file.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

// What the files of one run share: where their edits keep what it takes to undo them, all as
// edits of that run, and the album whose gain they share (null: none).
struct RunUndo {
  UndoStore* store;
  UndoRun run;
  const AlbumGain* album = nullptr;
};

// The entry of a file that an album's first pass could not measure: why, and that it was left
// out; nothing of it is written.
void TellLeftOut(JobHost& host, const FileRun& run, const AlbumMember& member) {
  FileReport report = member.leftOut;
  report.preview = run.mode == JobMode::kPreview;
  report.leftOutOfAlbum = true;
  FileReport started;
  started.path = report.path;
  started.preview = report.preview;
  started.settings = report.settings;
  host.EntryStarted(started);
  host.FileFinished(report);
  host.EntryComplete();
}

// The job's work on one file of the run (file `index`), or the front end's own entry for it. A
// file of an album is processed with the album's settings and gain, or told as left out.
void ProcessOne(TrimJob& job, JobHost& host, const FileRun& run, const TrimSettings& settings,
                size_t index, const RunUndo& undo) {
  const std::string& path = run.paths[index];
  if (run.ownEntry && run.ownEntry(host, path)) return;
  const AlbumMember* member = undo.album != nullptr ? &undo.album->members[index] : nullptr;
  if (member != nullptr && !member->measured) return TellLeftOut(host, run, *member);
  job.SetUndo(undo.store, undo.run);
  job.SetAlbumMember(undo.album, member);
  struct Forget {
    TrimJob& job;
    ~Forget() { job.SetAlbumMember(nullptr, nullptr); }
  } forget{job};
  job.ProcessFile(path, member != nullptr ? undo.album->settings : settings, run.mode);
}

// The files after `index`, which a stop or an error before them left alone.
void LeaveFrom(size_t index, const FileRun& run, FileRunEnd& end) {
  for (size_t i = index; i < run.paths.size(); ++i) end.notProcessed.push_back(i);
}

void ProcessOneAtATime(FileRun& run, TrimJob& job, JobHost& host, FileRunEnd& end,
                       const RunUndo& undo) {
  const int count = static_cast<int>(run.paths.size());
  for (size_t index = 0; index < run.paths.size(); ++index) {
    if (host.ShouldStop()) {
      LeaveFrom(index, run, end);
      return;
    }
    host.RefreshSettings(run.settings);
    host.BatchFileStarted(static_cast<int>(index) + 1, count);
    try {
      ProcessOne(job, host, run, run.settings, index, undo);
    } catch (...) {
      end.failed = index;
      LeaveFrom(index + 1, run, end);
      throw;
    }
    host.Yield();
  }
}

class ParallelBatch {
 public:
  ParallelBatch(FileRun& run, const RunUndo& undo)
      : run_(run),
        undo_(undo),
        paths_(run.paths),
        workers_(static_cast<size_t>(run.workers)),
        lookahead_(2 * workers_),
        toldFiles_(run.paths.size(), false),
        settings_(run.settings) {}

  ~ParallelBatch() { StopAndJoin(); }
  ParallelBatch(const ParallelBatch&) = delete;
  ParallelBatch& operator=(const ParallelBatch&) = delete;

  void Run(JobHost& host, FileRunEnd& end);

 private:
  struct Taken {
    size_t index;
    TrimSettings settings;
  };

  void Work();
  std::optional<Taken> TakeNext();
  void Finished(size_t index, FileRecord record);
  std::optional<FileRecord> WaitForNext(JobHost& host);
  void StopAndJoin();
  void TellFinishedOnes(JobHost& host);
  void Tell(JobHost& host, const FileRecord& record, size_t index);
  void TellWrittenAfterError(JobHost& host, const std::string& failedPath);
  bool MayWrite(size_t index);
  void ShowDone(JobHost& host);
  void RefreshSettings(JobHost& host);
  void FillEnd(FileRunEnd& end) const;

  FileRun& run_;  // its settings are the calling thread's
  const RunUndo undo_;
  const std::vector<std::string>& paths_;
  const size_t workers_;
  const size_t lookahead_;
  bool drawsEnds_ = false;  // the host draws the ends: the workers' jobs make the pictures
  std::vector<std::thread> threads_;
  std::vector<bool> toldFiles_;  // calling thread only: which files the host was told about
  std::optional<size_t> failed_;

  std::mutex mutex_;
  std::condition_variable changed_;
  TrimSettings settings_;                 // what the next file taken is processed with
  size_t next_ = 0;                       // the next file to hand to a worker
  size_t told_ = 0;                       // the files told to the host
  size_t finished_ = 0;                   // the files done, told or not
  bool stop_ = false;                     // no file is to be started any more
  size_t firstFailed_ = SIZE_MAX;         // no file after it is to be started
  std::map<size_t, FileRecord> records_;  // done, not yet told
  InodeTurns turns_;                      // the files taken and not done
};

void ParallelBatch::Run(JobHost& host, FileRunEnd& end) {
  if (host.ShouldStop()) {
    LeaveFrom(0, run_, end);
    return;
  }
  RefreshSettings(host);
  drawsEnds_ = host.WantsEndsPicture();
  for (size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
  try {
    while (told_ < paths_.size()) {
      std::optional<FileRecord> record = WaitForNext(host);
      if (!record) break;
      Tell(host, *record, told_ - 1);
      ShowDone(host);
    }
    StopAndJoin();
    TellFinishedOnes(host);
  } catch (...) {
    StopAndJoin();
    FillEnd(end);
    throw;
  }
  FillEnd(end);
}

void ParallelBatch::FillEnd(FileRunEnd& end) const {
  end.failed = failed_;
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (!toldFiles_[i]) end.notProcessed.push_back(i);
  }
}

// Settings the host has for the files not yet started.
void ParallelBatch::RefreshSettings(JobHost& host) {
  TrimSettings settings = run_.settings;
  host.RefreshSettings(settings);
  if (settings == run_.settings) return;
  run_.settings = settings;
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

// The next file's record once it is done; nothing when a stop request came first. The stop is
// noted under the lock that the workers take a file with, so that no file starts once the host
// has asked for it.
std::optional<FileRecord> ParallelBatch::WaitForNext(JobHost& host) {
  std::unique_lock lock(mutex_);
  while (true) {
    if (host.ShouldStop()) {
      stop_ = true;
      return std::nullopt;
    }
    if (records_.contains(told_)) break;
    const size_t finished = finished_;
    lock.unlock();
    host.BatchFilesDone(static_cast<int>(finished), static_cast<int>(paths_.size()));
    RefreshSettings(host);
    lock.lock();
    if (!records_.contains(told_)) changed_.wait_for(lock, kStopPoll);
  }
  FileRecord record = std::move(records_.extract(told_).mapped());
  ++told_;
  changed_.notify_all();
  return record;
}

// After a stop: the files that were under way are done now, and every one of them is told, in
// the files' order. A file taken but stopped before it began (a second path of a file under way)
// leaves a gap; the files after it were processed all the same.
void ParallelBatch::TellFinishedOnes(JobHost& host) {
  while (!records_.empty()) {
    auto first = records_.begin();
    const size_t index = first->first;
    FileRecord record = std::move(first->second);
    records_.erase(first);
    Tell(host, record, index);
  }
}

// Tells file `index`. The error that ended it ends the run: it is told with its file, then the
// files already being written when it came, then it travels on.
void ParallelBatch::Tell(JobHost& host, const FileRecord& record, size_t index) {
  host.BatchFileStarted(static_cast<int>(index) + 1, static_cast<int>(paths_.size()));
  toldFiles_[index] = true;
  try {
    record.Replay(host);
  } catch (...) {
    if (record.error) {
      failed_ = index;
      StopAndJoin();
      TellWrittenAfterError(host, paths_[index]);
    }
    throw;
  }
  host.Yield();
}

// After the error that ended the run at `failedPath`: the later files whose edit was already
// being written when it came have been finished by their workers. Each is told, in the files'
// order, with a line that says so, so that no file is changed unannounced; the others were left
// untouched before their first write.
void ParallelBatch::TellWrittenAfterError(JobHost& host, const std::string& failedPath) {
  for (const auto& [index, record] : records_) {
    if (!record.startedWriting) continue;
    host.BatchFileStarted(static_cast<int>(index) + 1, static_cast<int>(paths_.size()));
    toldFiles_[index] = true;
    record.ReplayWrittenWhenErrorAt(host, failedPath);
    host.Yield();
  }
  records_.clear();
}

void ParallelBatch::ShowDone(JobHost& host) {
  size_t finished = 0;
  {
    std::lock_guard lock(mutex_);
    finished = finished_;
  }
  host.BatchFilesDone(static_cast<int>(finished), static_cast<int>(paths_.size()));
}

void ParallelBatch::Work() {
  FileRecorder recorder(drawsEnds_);
  TrimJob job(recorder);
  job.SetMeterThreads(MeterThreadsFor(static_cast<int>(workers_)));
  while (const std::optional<Taken> taken = TakeNext()) {
    recorder.SetWriteGate([this, file = taken->index] { return MayWrite(file); });
    try {
      ProcessOne(job, recorder, run_, taken->settings, taken->index, undo_);
    } catch (...) {
      recorder.SetError(std::current_exception());
    }
    Finished(taken->index, recorder.TakeRecord());
  }
}

std::optional<ParallelBatch::Taken> ParallelBatch::TakeNext() {
  std::unique_lock lock(mutex_);
  const auto ended = [this](size_t index) { return stop_ || index > firstFailed_; };
  changed_.wait(
      lock, [&] { return ended(next_) || next_ >= paths_.size() || next_ < told_ + lookahead_; });
  if (ended(next_) || next_ >= paths_.size()) return std::nullopt;
  const size_t index = next_++;
  // A second path of a file waits for every earlier one, in the files' order: the one-at-a-time
  // run would find the file edited by those, not locked, and in that order.
  turns_.Take(index, FileKeyAt(paths_[index]));
  changed_.wait(lock, [&] { return turns_.MayStart(index); });
  // The files before a failed one are still told; the run ends with it.
  if (ended(index)) {
    turns_.Finish(index);
    changed_.notify_all();
    return std::nullopt;
  }
  return Taken{index, settings_};
}

// Files after one that an error ended are not written any more: the run ends there.
bool ParallelBatch::MayWrite(size_t index) {
  std::lock_guard lock(mutex_);
  return index < firstFailed_;
}

void ParallelBatch::Finished(size_t index, FileRecord record) {
  {
    std::lock_guard lock(mutex_);
    const bool failed = record.error != nullptr;
    turns_.Finish(index);
    records_.emplace(index, std::move(record));
    ++finished_;
    // No file after a failed one is started: the run ends there.
    if (failed) firstFailed_ = std::min(firstFailed_, index);
  }
  changed_.notify_all();
}

void ParallelBatch::StopAndJoin() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace

void ProcessFileRun(FileRun& run, TrimJob& job, JobHost& host, FileRunEnd& end) {
  end = {};
  std::optional<AlbumGain> album;
  if (IsAlbumRun(run.settings) && !run.paths.empty()) {
    album = MeasureAlbum(run, host);
    if (!album) {
      LeaveFrom(0, run, end);
      return;
    }
  }
  UndoStore store(UndoSpaceBytes(run.settings));
  const uint64_t hostRun = host.UndoRunId();
  const RunUndo undo{&store, hostRun != 0 ? UndoRun{hostRun} : UndoRun::Next(),
                     album ? &*album : nullptr};
  // The caller's job keeps nothing in the store once the run is over.
  struct Forget {
    TrimJob& job;
    ~Forget() { job.SetUndo(nullptr, {}); }
  } forget{job};
  if (run.workers <= 1) return ProcessOneAtATime(run, job, host, end, undo);
  ParallelBatch batch(run, undo);
  batch.Run(host, end);
}

void ProcessFilesInParallel(const std::vector<std::string>& paths, int workers, JobHost& host,
                            const TrimSettings& settings, JobMode mode, size_t& notProcessed) {
  FileRun run{paths, workers, settings, mode, {}};
  TrimJob job(host);
  FileRunEnd end;
  try {
    ProcessFileRun(run, job, host, end);
  } catch (...) {
    notProcessed = end.notProcessed.size();
    throw;
  }
  notProcessed = end.notProcessed.size();
}

}  // namespace quorvel
