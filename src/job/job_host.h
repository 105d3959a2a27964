// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "job/batch_events.h"
#include "job/file_report.h"
#include "job/job_progress.h"

namespace quorvel {

// Whoever shows the job's work: it hears each log entry's report as it grows, the start and end
// of a batch, and the live progress (JobProgress); it says whether to go on and with which
// settings. The report holds facts, never sentences: a front end writes the log from it through
// the wording module (ReportLog, report_text.h), and every count, icon, summary and exit status
// comes from it as well. The main window, the console host (with its JSON report), the parallel
// batch's file recorder and the tests implement it.
class JobHost : public JobProgress {
 public:
  // An entry's report begins (its kind and path: a file the job takes, an interrupted edit in an
  // entry of its own, a dropped folder), and grows at each stage: the edits recovered at a file's
  // intake, its plan (with the pictures of its ends when the host draws them). FileFinished tells
  // it finished; EntryComplete follows. An error that is no I/O error completes the entry without
  // a finished report.
  virtual void EntryStarted(const FileReport& report) { (void)report; }
  virtual void EntryReported(const FileReport& report) { (void)report; }
  virtual void FileFinished(const FileReport& report) { (void)report; }
  virtual void EntryComplete() {}
  // A batch of the command line begins (its file words matched, its switches set), and ends; an
  // I/O error that ends it travels on after BatchEnded.
  virtual void BatchStarted(const BatchStart& start) { (void)start; }
  virtual void BatchEnded(const BatchEnd& end) { (void)end; }
  // Between two files of a batch: a front end whose settings changed since the batch began puts
  // them in `settings`, so that they apply from the next file on.
  virtual void RefreshSettings(TrimSettings& settings) { (void)settings; }
  // Whether the run is to end after the file in progress (a signal without a window).
  virtual bool ShouldStop() { return false; }
  // Asked right before the first write for the current entry's file (its journal, or the
  // recovery of an interrupted edit found at its intake): false leaves the file untouched, and
  // the file is closed as refused. A parallel batch says no to the files after one that an error
  // ended, whose entries it drops.
  virtual bool MayStartWriting() { return true; }
  // Whether the host draws the ends of the files; the job puts their pictures into the plan only
  // then.
  virtual bool WantsEndsPicture() const { return false; }
  // The run of the undo store that the edits of a run of files belong to: a window keeps one
  // for all the requests of its run, so that "Undo last run" takes them back together. 0: a new
  // run for each run of files.
  virtual uint64_t UndoRunId() const { return 0; }
};

}  // namespace quorvel
