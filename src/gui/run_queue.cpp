// SPDX-License-Identifier: MIT
#include "gui/run_queue.h"

namespace quorvel {

bool RunQueue::Add(JobRequest request) {
  const bool begins = !running_;
  if (begins) {
    *this = RunQueue();
    running_ = true;
  }
  // A batch's files are known only once it has matched its words.
  if (request.source == JobRequest::Kind::kBatch) runHasBatch_ = true;
  runFiles_ += static_cast<int>(request.paths.size());
  waiting_.push_back(std::move(request));
  // A request made while a stop is under way waits no more than those before it.
  if (stopping_) SkipWaiting();
  return begins;
}

std::optional<JobRequest> RunQueue::Next() {
  if (!running_ || stopping_ || waiting_.empty()) return std::nullopt;
  JobRequest request = std::move(waiting_.front());
  waiting_.pop_front();
  return request;
}

void RunQueue::Stop() {
  if (!running_) return;
  stopping_ = true;
  SkipWaiting();
}

// The requests still waiting are not processed; the log says so when the run ends.
void RunQueue::SkipWaiting() {
  for (const JobRequest& request : waiting_) {
    skippedWaiting_.insert(skippedWaiting_.end(), request.paths.begin(), request.paths.end());
    if (request.source == JobRequest::Kind::kBatch) batchWaitingSkipped_ = true;
  }
  waiting_.clear();
}

// The request that was running comes before those that waited.
std::optional<RunQueue::NotProcessedEntry> RunQueue::End(const std::string& reason) {
  SkipWaiting();
  running_ = false;
  stopping_ = false;
  skipped_.insert(skipped_.end(), skippedWaiting_.begin(), skippedWaiting_.end());
  skippedWaiting_.clear();
  summary_.notProcessed += static_cast<int>(skipped_.size() + batchSkipped_);
  std::optional<NotProcessedEntry> entry;
  if (!skipped_.empty() || batchSkipped_ > 0 || batchWaitingSkipped_) {
    entry = NotProcessed(reason, skipped_, batchSkipped_, batchWaitingSkipped_);
  }
  skipped_.clear();
  batchSkipped_ = 0;
  batchWaitingSkipped_ = false;
  return entry;
}

std::optional<RunQueue::NotProcessedEntry> RunQueue::FilesSkipped(
    const std::vector<std::string>& paths, SkipReason reason) {
  if (reason != SkipReason::kError) {
    skipped_.insert(skipped_.end(), paths.begin(), paths.end());
    return std::nullopt;
  }
  summary_.notProcessed += static_cast<int>(paths.size());
  return NotProcessed("Stopped by the error", paths, 0, false);
}

std::string RunQueue::Position() const {
  if (filesStarted_ == 0) return {};
  std::string text = "File " + std::to_string(filesStarted_);
  if (!runHasBatch_ || batchFiles_ > 0) text += " of " + std::to_string(runFiles_ + batchFiles_);
  return text;
}

RunQueue::NotProcessedEntry NotProcessed(const std::string& reason,
                                         const std::vector<std::string>& paths, size_t batchFiles,
                                         bool batchNotRun) {
  RunQueue::NotProcessedEntry entry;
  const size_t count = paths.size() + batchFiles;
  entry.title = reason + " - " + std::to_string(count) +
                (count == 1 ? " file was" : " files were") + " not processed.";
  if (count == 0 && batchNotRun) {
    entry.title = reason + " - the batch of the command line was not run.";
  }
  if (batchFiles > 0) {
    entry.details.push_back("the last " + std::to_string(batchFiles) +
                            " of the batch of the command line");
  }
  entry.details.insert(entry.details.end(), paths.begin(), paths.end());
  // Left with other files, a batch that never ran is named as well.
  if (count > 0 && batchNotRun) {
    entry.details.push_back("the batch of the command line, which was not run");
  }
  return entry;
}

}  // namespace quorvel
