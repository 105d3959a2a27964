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

#include "batch/file_recorder.h"
#include "batch/inode_turns.h"

namespace quorvel {
namespace {

// How often the calling thread looks for a stop request while it waits for a file.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

class ParallelBatch {
 public:
  ParallelBatch(const std::vector<std::string>& paths, int workers, const TrimSettings& settings,
                JobMode mode)
      : paths_(paths),
        workers_(static_cast<size_t>(workers)),
        lookahead_(2 * workers_),
        settings_(settings),
        mode_(mode) {}

  ~ParallelBatch() { StopAndJoin(); }
  ParallelBatch(const ParallelBatch&) = delete;
  ParallelBatch& operator=(const ParallelBatch&) = delete;

  void Run(JobHost& host, size_t& notProcessed);

 private:
  void Work();
  std::optional<size_t> TakeNext();
  void Finished(size_t index, FileRecord record);
  std::optional<FileRecord> WaitForNext(JobHost& host);
  void StopAndJoin();
  void TellFinishedOnes(JobHost& host);
  void Tell(JobHost& host, const FileRecord& record, size_t index);
  void TellWrittenAfterError(JobHost& host, const std::string& failedPath);
  bool MayWrite(size_t index);
  void ShowDone(JobHost& host);

  const std::vector<std::string>& paths_;
  const size_t workers_;
  const size_t lookahead_;
  const TrimSettings settings_;
  const JobMode mode_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;                       // the next file to hand to a worker
  size_t told_ = 0;                       // the files told to the host
  size_t finished_ = 0;                   // the files done, told or not
  bool stop_ = false;                     // no file is to be started any more
  size_t firstFailed_ = SIZE_MAX;         // no file after it is to be started
  std::map<size_t, FileRecord> records_;  // done, not yet told
  InodeTurns turns_;                      // the files taken and not done
};

void ParallelBatch::Run(JobHost& host, size_t& notProcessed) {
  if (host.ShouldStop()) {
    notProcessed = paths_.size();
    return;
  }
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
    throw;
  }
  notProcessed = paths_.size() - told_;
}

// The next file's record once it is done; nothing when a stop request came first.
std::optional<FileRecord> ParallelBatch::WaitForNext(JobHost& host) {
  std::unique_lock lock(mutex_);
  while (!records_.contains(told_)) {
    if (host.ShouldStop()) return std::nullopt;
    const size_t finished = finished_;
    lock.unlock();
    host.BatchFilesDone(static_cast<int>(finished), static_cast<int>(paths_.size()));
    lock.lock();
    if (!records_.contains(told_)) changed_.wait_for(lock, kStopPoll);
  }
  FileRecord record = std::move(records_.extract(told_).mapped());
  ++told_;
  changed_.notify_all();
  return record;
}

// After a stop: the files that were under way are done now; those that follow the last told
// one without a gap are told as well.
void ParallelBatch::TellFinishedOnes(JobHost& host) {
  while (records_.contains(told_)) {
    FileRecord record = std::move(records_.extract(told_).mapped());
    ++told_;
    Tell(host, record, told_ - 1);
  }
}

// Tells file `index`. The error that ended it ends the run: it is told with its file, then the
// files already being written when it came, then it travels on.
void ParallelBatch::Tell(JobHost& host, const FileRecord& record, size_t index) {
  host.BatchFileStarted(static_cast<int>(index) + 1, static_cast<int>(paths_.size()));
  try {
    record.Replay(host);
  } catch (...) {
    if (record.error) {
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
  const std::string line = "This file was already being written when the error at " +
                           LogNameOfPath(failedPath) +
                           " ended the batch, so its edit was not broken off.";
  for (const auto& [index, record] : records_) {
    if (!record.startedWriting) continue;
    host.BatchFileStarted(static_cast<int>(index) + 1, static_cast<int>(paths_.size()));
    record.ReplayWithDetail(host, line);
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
  FileRecorder recorder;
  TrimJob job(recorder);
  while (const std::optional<size_t> index = TakeNext()) {
    recorder.SetWriteGate([this, file = *index] { return MayWrite(file); });
    try {
      job.ProcessFile(paths_[*index], settings_, mode_);
    } catch (...) {
      recorder.SetError(std::current_exception());
    }
    Finished(*index, recorder.TakeRecord());
  }
}

std::optional<size_t> ParallelBatch::TakeNext() {
  std::unique_lock lock(mutex_);
  const auto ended = [this](size_t index) { return stop_ || index > firstFailed_; };
  changed_.wait(
      lock, [&] { return ended(next_) || next_ >= paths_.size() || next_ < told_ + lookahead_; });
  if (ended(next_) || next_ >= paths_.size()) return std::nullopt;
  const size_t index = next_++;
  // A second path of a file waits for every earlier one, in the files' order: the one-at-a-time
  // run would find the file edited by those, not locked, and in that order.
  turns_.Take(index, InodeOf(paths_[index]));
  changed_.wait(lock, [&] { return turns_.MayStart(index); });
  // The files before a failed one are still told; the run ends with it.
  if (ended(index)) {
    turns_.Finish(index);
    changed_.notify_all();
    return std::nullopt;
  }
  return index;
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

void ProcessFilesInParallel(const std::vector<std::string>& paths, int workers, JobHost& host,
                            const TrimSettings& settings, JobMode mode, size_t& notProcessed) {
  ParallelBatch batch(paths, workers, settings, mode);
  batch.Run(host, notProcessed);
}

}  // namespace quorvel
