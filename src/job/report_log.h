// SPDX-License-Identifier: MIT
#pragma once

#include "job/batch_events.h"
#include "job/file_report.h"
#include "job/log_sink.h"
#include "job/report_text.h"

namespace quorvel {

// Writes the processing log into a sink from what the job and the batch report, in the words of
// the wording module: an entry for each report when it starts, its new detail lines and its
// title as the report grows; the batch's entries at its start and end. A front end hands it the
// reports as they come (JobHost) and adds entries of its own with Add.
class ReportLog {
 public:
  explicit ReportLog(LogSink& sink) : sink_(sink) {}

  // The report's entry begins after all others, with its name (and whatever the report already
  // holds).
  void EntryStarted(const FileReport& report);
  // The current entry's report went on: the lines it did not show yet, and its title when that
  // changed. A report that is not the current entry's is not shown.
  void EntryReported(const FileReport& report);
  void BatchStarted(const BatchStart& start);
  void BatchEnded(const BatchEnd& end);
  // An entry of the front end's own, complete; `path` is the file it is about, if any.
  void Add(const LogEntryText& entry, const std::string& path = {});
  // Whether `report` is that of the current entry (the same kind of entry about the same path).
  bool IsCurrent(const FileReport& report) const;

 private:
  LogSink& sink_;
  bool following_ = false;  // the current entry is a report's
  EntryKind kind_ = EntryKind::kFile;
  std::string path_;    // ... of this kind, about this path
  LogEntryText shown_;  // what the sink has of the current entry
};

}  // namespace quorvel
