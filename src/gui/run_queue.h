// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "gui/job_request.h"
#include "gui/job_view.h"
#include "job/files_left.h"
#include "job/outcome_counts.h"

namespace quorvel {

// The window's run without its widgets: the requests that wait for the job, the files that a
// stop or an I/O error left alone, and the counts of the run. A run begins with a request made
// while idle and ends when the job is done with the last request, or after a stop with the one
// in progress. The window drives it on its own thread; tests drive it without a window.
class RunQueue {
 public:
  // Queues a request. True when it begins a run (the queue was idle): the counts start afresh,
  // and the window hands it to the job with Next.
  bool Add(JobRequest request);
  // The next request for the job; nothing when the run is over (every request done, or
  // stopped): End follows.
  std::optional<JobRequest> Next();
  // No further request goes to the job; those waiting are named when the run ends.
  void Stop();
  // Ends the run: what it left alone, for the entry that names it, when it left anything; `why`
  // it ended (a stop, the window closing).
  std::optional<FilesLeft> End(FilesLeft::Why why);

  bool Running() const { return running_; }
  bool Stopping() const { return stopping_; }

  // What the job reports, for the counts.
  void FileStarted() { ++filesStarted_; }
  void BatchFileCount(int count) { batchFiles_ = count; }
  // An entry's outcome went from `before` (none for a new one) to `now`.
  void Count(std::optional<FileOutcome> before, FileOutcome now, double secondsRemoved,
             bool tookRemnant = false) {
    summary_.Count(before, now, secondsRemoved, tookRemnant);
  }
  // An undo of the last run tells what became of an edit of one of its files.
  void CountUndo(RestoreOutcome outcome) { summary_.CountUndo(outcome); }
  // Files of the request in progress that the job did not take. Those a stop left are named
  // when the run ends; those after an I/O error at once, for the entry returned.
  std::optional<FilesLeft> FilesSkipped(const std::vector<std::string>& paths, SkipReason reason);
  // A batch that a stop ended left `files` of its own.
  void BatchFilesLeft(size_t files) { batchSkipped_ += files; }

  // "File 3 of 10" while a run goes on ("File 3" while a batch has not said how many it has);
  // empty before the first file.
  std::string Position() const;
  // Whether the run has anything to sum up (a file taken or left alone, an edit recovered).
  bool HasSummary() const {
    return filesStarted_ > 0 || summary_.notProcessed > 0 ||
           summary_.Of(FileOutcome::kRecovered) > 0 || summary_.Of(FileOutcome::kNotRecovered) > 0;
  }
  // The files of the requests of this run, a batch's not counted.
  int RequestedFiles() const { return runFiles_; }
  const OutcomeCounts& Summary() const { return summary_; }

 private:
  void SkipWaiting();

  std::deque<JobRequest> waiting_;
  bool running_ = false;
  bool stopping_ = false;
  OutcomeCounts summary_;
  int runFiles_ = 0;  // files handed to the job in this run, a batch's not counted
  bool runHasBatch_ = false;
  int batchFiles_ = 0;  // the batch's files, once it has said how many
  int filesStarted_ = 0;
  std::vector<std::string> skipped_;  // files a stop left alone in this run
  std::vector<std::string> skippedWaiting_;
  size_t batchSkipped_ = 0;           // ... and how many of the batch's files
  bool batchWaitingSkipped_ = false;  // ... or the batch itself, not started yet
};

}  // namespace quorvel
