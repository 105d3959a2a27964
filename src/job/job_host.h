// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "engine/progress_indicator.h"
#include "job/batch_events.h"
#include "job/ends_picture.h"
#include "job/file_result.h"

namespace quorvel {

// What the progress bar stands for while a file is processed.
enum class JobPhase {
  kCheck,    // the intake: the attributes, an interrupted edit, the header
  kScan,     // the silence search at both ends
  kPeak,     // the peak measurement of a file that normalization may scale
  kRewrite,  // applying the plan: padding, moving and scaling
  kCommit,   // the truncation and the new header
};

// What the job needs from whoever shows its work: the processing log, the progress bar and the
// yield to the event loop; and what it tells besides the log: each file's result with its plan,
// the phase of the work, the start and end of a batch. Whatever a front end counts or decides
// comes from these structured results, never from the log's text. The main window, the console
// host, the JSON report and the tests implement it.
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
  // A log entry's report begins (its kind and path), and grows: the edits recovered at a file's
  // intake, its plan. Its FileFinished tells the finished report.
  virtual void EntryStarted(const FileReport& report) { (void)report; }
  virtual void EntryReported(const FileReport& report) { (void)report; }
  // The job takes the file at `path`; its entry follows.
  virtual void FileStarted(const std::string& path) { (void)path; }
  // The current entry's file enters a phase of its processing.
  virtual void PhaseStarted(JobPhase phase) { (void)phase; }
  // What became of the current entry's file; its EntryComplete follows.
  virtual void FileFinished(const FileResult& result) { (void)result; }
  // A batch begins (after its entry and options line), and ends; an I/O error that ends it
  // travels on after BatchEnded.
  virtual void BatchStarted(const BatchStart& start) { (void)start; }
  virtual void BatchEnded(const BatchEnd& end) { (void)end; }
  // Between two files of a batch: a front end whose settings changed since the batch began puts
  // them in `settings`, so that they apply from the next file on.
  virtual void RefreshSettings(TrimSettings& settings) { (void)settings; }
  // A batch hands its file `number` (counted from 1) of `count` to the job next.
  virtual void BatchFileStarted(int number, int count) {
    (void)number;
    (void)count;
  }
  // A batch that processes several files at a time has `done` of its `count` files done.
  virtual void BatchFilesDone(int done, int count) {
    (void)done;
    (void)count;
  }
  // Whether the host draws the ends of the files; the job builds their pictures only then.
  virtual bool WantsEndsPicture() const { return false; }
  // The picture of both ends of the current entry's file, once its report is written (a refused
  // file gets none).
  virtual void ShowEnds(const EndsPicture& picture) { (void)picture; }
  // Whether the run is to end after the file in progress (a signal without a window).
  virtual bool ShouldStop() { return false; }
  // Asked right before the first write for the current entry's file (its journal, or the
  // recovery of an interrupted edit found at its intake): false leaves the file untouched, and
  // the file is closed as refused. A parallel batch says no to the files after one that an error
  // ended, whose entries it drops.
  virtual bool MayStartWriting() { return true; }
};

}  // namespace quorvel
