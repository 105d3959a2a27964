// SPDX-License-Identifier: MIT
#include "gui/run_queue.h"

namespace quorvel {

// Hands out the requests of a run in the order they came and gathers what is left undone. Add
// starts a run or extends the current one, Next takes the front request until none waits or a stop
// is under way, and End closes the run. Paths left by the request in progress collect in skipped_,
// those of requests never started in skippedWaiting_; End joins the two and has NotProcessed word
// the entry.
bool RunQueue::Add(JobRequest request) {
  const bool begins = !running_;
  // Everything is reset here and not in End, so the counts of a finished run can be read until the
  // next one begins.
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
    // A batch's own files are unknown at this point, so a flag stands for them.
    skippedWaiting_.insert(skippedWaiting_.end(), request.paths.begin(), request.paths.end());
    if (request.source == JobRequest::Kind::kBatch) batchWaitingSkipped_ = true;
  }
  waiting_.clear();
}

// The request that was running comes before those that waited.
std::optional<FilesLeft> RunQueue::End(FilesLeft::Why why) {
  SkipWaiting();
  running_ = false;
  stopping_ = false;
  skipped_.insert(skipped_.end(), skippedWaiting_.begin(), skippedWaiting_.end());
  skippedWaiting_.clear();
  summary_.notProcessed += static_cast<int>(skipped_.size() + batchSkipped_);
  std::optional<FilesLeft> entry;
  if (!skipped_.empty() || batchSkipped_ > 0 || batchWaitingSkipped_) {
    entry = FilesLeft{why, skipped_, batchSkipped_, batchWaitingSkipped_};
  }
  skipped_.clear();
  batchSkipped_ = 0;
  batchWaitingSkipped_ = false;
  return entry;
}

std::optional<FilesLeft> RunQueue::FilesSkipped(const std::vector<std::string>& paths,
                                                SkipReason reason) {
  if (reason != SkipReason::kError) {
    skipped_.insert(skipped_.end(), paths.begin(), paths.end());
    return std::nullopt;
  }
  summary_.notProcessed += static_cast<int>(paths.size());
  return FilesLeft{FilesLeft::Why::kError, paths, 0, false};
}

std::string RunQueue::Position() const {
  if (filesStarted_ == 0) return {};
  std::string text = "File " + std::to_string(filesStarted_);
  // With a batch in the run the total would be too low until its count arrives, so it is left out.
  if (!runHasBatch_ || batchFiles_ > 0) text += " of " + std::to_string(runFiles_ + batchFiles_);
  return text;
}

}  // namespace quorvel
