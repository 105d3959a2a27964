// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "job/job_host.h"
#include "job/undo_restore.h"
#include "settings/trim_settings.h"

namespace quorvel {

// Why files of a request were left alone.
enum class SkipReason {
  kStopped,  // the user stopped the queue
  kClosing,  // the window is closing
  kError,    // an I/O error ended the request before them
};

// How the window names a phase of the work on a file in its status bar.
inline const char* PhaseTitle(JobPhase phase) {
  switch (phase) {
    case JobPhase::kCheck:
      return "Checking the file";
    case JobPhase::kScan:
      return "Searching for silence";
    case JobPhase::kPeak:
      return "Measuring the peak";
    case JobPhase::kLoudness:
      return "Measuring the loudness";
    case JobPhase::kAlbum:
      return "Measuring the album";
    case JobPhase::kRewrite:
      return "Rewriting the file";
    case JobPhase::kCommit:
      return "Writing the header";
  }
  return "";
}

// What the window shows of the work besides the log and the progress bar: the job's structured
// results (JobHost) and what the job's thread adds. The job's thread reaches it only through
// JobEvents, so every call comes on the window's thread, in order.
class JobView : public JobHost {
 public:
  // Files that were not processed, and why.
  virtual void FilesSkipped(const std::vector<std::string>& paths, SkipReason reason) = 0;
  // The batch's command line is done with (a stop too; an I/O error does not get here).
  virtual void BatchFinished(const BatchOutcome& outcome) = 0;
  // The request handed to the job is done; the job takes the next.
  virtual void RequestDone() = 0;
  // An undo of a run begins to give back the file at `path`, and tells what became of it (once
  // for each edit it tried).
  virtual void UndoStarted(const std::string& path) { (void)path; }
  virtual void UndoFinished(const RestoreResult& result) { (void)result; }
};

}  // namespace quorvel
