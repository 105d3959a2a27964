// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "job/job_host.h"
#include "settings/trim_settings.h"

namespace quorvel {

// How a log entry ended, as the window shows it.
enum class Outcome {
  kNone,         // not a file's entry ("Batch processing ...") or not finished yet
  kCleaned,      // " - Done."
  kNothingToDo,  // " - No silence found."
  kRefused,      // the job would not take the file; its entry says why
  kFailed,       // an I/O error ended it
  kPreview,      // analysed and reported, nothing written
};

// Why files of a request were left alone.
enum class SkipReason {
  kStopped,  // the user stopped the queue
  kClosing,  // the window is closing
  kError,    // an I/O error ended the request before them
};

// What the window shows of the work besides the log and the progress bar. The job's thread
// reaches it only through JobEvents, so every call comes on the window's thread, in order.
class JobView : public JobHost {
 public:
  // A file is taken; its entry follows. The path is empty when only the batch knows it.
  virtual void FileStarted(const std::string& path) = 0;
  // What the job is doing with the current file ("Searching for silence", ...).
  virtual void PhaseChanged(const std::string& phase) = 0;
  // The current entry's outcome; secondsRemoved is the audio that the plan cut.
  virtual void EntryOutcome(Outcome outcome, double secondsRemoved) = 0;
  // An I/O error ended the file `name` (a path, or the entry's name in a batch).
  virtual void FileFailed(const std::string& name, const std::string& error) = 0;
  // Files that were not processed, and why.
  virtual void FilesSkipped(const std::vector<std::string>& paths, SkipReason reason) = 0;
  // The batch has set its switches on its copy of the settings.
  virtual void BatchSettingsApplied(const TrimSettings& settings) = 0;
  // The batch ended (a stop too; an I/O error does not get here).
  virtual void BatchFinished(const BatchOutcome& outcome) = 0;
  // The current entry was a preview of the file at `path` with these settings.
  virtual void EntryPreviewed(const std::string& path, const TrimSettings& settings) = 0;
  // The request handed to the job is done; the job takes the next.
  virtual void RequestDone() = 0;
};

}  // namespace quorvel
