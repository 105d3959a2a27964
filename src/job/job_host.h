// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "engine/progress_indicator.h"
#include "job/ends_picture.h"

namespace quorvel {

// What the progress bar stands for while a file is processed.
enum class JobPhase {
  kScan,     // the silence search at both ends
  kPeak,     // the peak measurement of a file that normalization may scale
  kRewrite,  // applying the plan: padding, moving and scaling
  kCommit,   // the truncation and the new header
};

// What the job needs from whoever shows its work: the processing log, the progress bar and the
// yield to the event loop. The main window, the console host and the tests implement it.
class JobHost : public ProgressIndicator {
 public:
  // Adds a new top-level entry after all others and makes it current.
  virtual void LogFileEntry(const std::string& text) = 0;
  // Adds a detail line under the current entry.
  virtual void LogDetail(const std::string& text) = 0;
  // Sets the current entry's title to title + " - " + text.
  virtual void LogAppendToEntry(const std::string& text) = 0;
  // Lets the window handle pending events; does nothing without one.
  virtual void Yield() = 0;
  // Called when the job is done with the current entry's file (refused, done, or ended by an
  // I/O error): the entry is complete.
  virtual void EntryComplete() {}
  // The current entry's file enters a phase of its processing.
  virtual void PhaseStarted(JobPhase phase) { (void)phase; }
  // A batch hands its file `number` (counted from 1) of `count` to the job next.
  virtual void BatchFileStarted(int number, int count) {
    (void)number;
    (void)count;
  }
  // Whether the host draws the ends of the files; the job builds their pictures only then.
  virtual bool WantsEndsPicture() const { return false; }
  // The picture of both ends of the current entry's file, once its report is written (a refused
  // file gets none).
  virtual void ShowEnds(const EndsPicture& picture) { (void)picture; }
  // Whether the run is to end after the file in progress (a signal without a window).
  virtual bool ShouldStop() { return false; }
};

}  // namespace quorvel
