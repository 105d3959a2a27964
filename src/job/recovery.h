// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "job/job_host.h"

namespace quorvel {

enum class RecoveryResult {
  kCompleted,  // the interrupted edit is finished and its journal removed
  kRefused,    // the journal does not match its file (or is damaged): nothing was written
  kFailed,     // an I/O error stopped the recovery; the journal stays for the next try
  kBusy,       // another running edit holds the journal
};

// Finishes the edit that the journal at `journalPath` records, after checking it against its
// file. Says what happened in detail lines of the host's current entry; with `ownEntry` it
// first starts an entry named after the file (none when the journal is busy) and completes it.
RecoveryResult RecoverJournal(const std::string& journalPath, JobHost& host, bool ownEntry);

// At every start, before anything else: each journal in JournalDirectory() is recovered in an
// entry of its own; journals that were never completed (the edit had not begun) are removed.
// Without `mayWrite` (a preview, which writes nothing) each is only reported as pending.
// Returns how many journals were found.
int RecoverInterruptedEdits(JobHost& host, bool mayWrite = true);

// Before a file is analysed: a pending journal of that file is recovered into the current
// entry (without `mayWrite` it is only reported). True when the file may be processed (no
// journal, or it was completed).
bool RecoverPendingEdit(const std::string& path, JobHost& host, bool mayWrite = true);

}  // namespace quorvel
