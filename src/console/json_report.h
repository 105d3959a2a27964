// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "job/batch_events.h"
#include "job/file_report.h"
#include "job/outcome_counts.h"
#include "job/undo_restore.h"
#include "job/undo_store.h"

namespace quorvel {

// The report of --json: one JSON object per line on `out`, flushed at once. Each file's result
// is an object of its own as soon as the job is done with it ("type": "file"), with the detail
// lines its log entry got; a journal folder that can't be used is one of its own ("type":
// "state_folder"), not counted as a file; the run ends with one summary object ("type":
// "summary"). Every object of a type has the same keys, null where one does not apply; the
// README lists them. Text that is not valid UTF-8 (a file name) is written with U+FFFD for each
// bad byte, and its bytes beside it in hexadecimal ("path_bytes").
class JsonReport {
 public:
  explicit JsonReport(std::FILE* out) : out_(out) {}

  void BatchStarted(const BatchStart& start);
  void FileFinished(const FileReport& report);
  void BatchEnded(const BatchEnd& end);
  // The last object: the counts of the results written and how the run ends.
  void Summary(int exitStatus);

  // An undo run (--undo): one object per file ("type": "undo") with the edit it took back and the
  // lines of its entry, then one summary ("type": "undo_summary").
  void UndoFinished(const RestoreResult& result, const std::vector<std::string>& lines);
  void UndoSummary(int exitStatus);
  // What --undo-list lists: one object per record ("type": "undoable").
  void Undoable(const ListedUndoRecord& listed);

 private:
  std::FILE* out_;
  bool preview_ = false;
  bool noFilesMatching_ = false;
  std::vector<std::string> unmatchedWords_;
  OutcomeCounts counts_;
  size_t undone_ = 0;
  size_t notUndone_ = 0;
};

// The name of an undo's outcome in the report ("undone", "refused", ...).
const char* UndoOutcomeName(RestoreOutcome outcome);

}  // namespace quorvel
