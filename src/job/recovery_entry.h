// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "job/file_report.h"
#include "job/job_host.h"

namespace quorvel {

// The entry of its own that an interrupted edit (or undo) gets when a start recovers it, or when
// the journal folder can't be used: begun before the recovery, so that a front end can show which
// file it works on, and finished with what became of the edit.
class RecoveryEntry {
 public:
  // `begun` holds what the entry is named after when `filePath` names no file: the journal, or
  // why the journal folder can't be used.
  RecoveryEntry(JobHost& host, EntryKind kind, const std::string& filePath,
                const InterruptedEdit& begun);
  RecoveryEntry(const RecoveryEntry&) = delete;
  RecoveryEntry& operator=(const RecoveryEntry&) = delete;

  // The entry is finished with `edit`: recovered when it was applied, else not recovered for its
  // refusal; and complete.
  void Finish(const InterruptedEdit& edit);

 private:
  JobHost& host_;
  FileReport report_;
};

}  // namespace quorvel
