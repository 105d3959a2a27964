// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job/file_claim.h"
#include "job/file_report.h"
#include "job/job_host.h"

namespace quorvel {

enum class RecoveryResult {
  kCompleted,  // the interrupted edit is finished and its journal removed
  kRefused,    // the journal does not match its file (or is damaged): nothing was written
  kFailed,     // an I/O error stopped the recovery; the journal stays for the next try
  kBusy,       // another running edit holds the journal or the file
};

// Finishes the edit of the job's own file that an I/O error stopped, from its journal at
// `journalPath`, after checking it against the file, whose lock `held` the job holds. What became
// of it goes into `edits` for the file's report.
RecoveryResult RecoverOwnJournal(const std::string& journalPath, FileClaim& held,
                                 std::vector<InterruptedEdit>& edits);

// Finishes the edit that the journal at `journalPath` records on the file at `filePath`, which
// the user says is the journal's own where its identity can't be shown (a disk mounted again
// under another device number): only the content is checked. In an entry of its own.
RecoveryResult RecoverJournalInto(const std::string& journalPath, const std::string& filePath,
                                  JobHost& host);

// At a start that processes files, before anything else: each journal in JournalDirectory() is
// recovered in an entry of its own; journals that were never completed (their edit had not
// begun and is gone) are removed. Without `mayWrite` (a preview, which writes nothing) each is
// only reported as pending and nothing is removed. Before each journal, `shouldStop` (the host's
// ShouldStop when none is given) may end it (a signal): the journals not reached are kept for the
// next start. Returns how many journals were taken.
int RecoverInterruptedEdits(JobHost& host, bool mayWrite = true,
                            const std::function<bool()>& shouldStop = nullptr);

// Before a file is analysed, with the file claimed: a pending journal of that file (by its
// identity, whatever its name) is recovered (without `mayWrite` it is only reported pending, and
// it is left for the next start when the host says no more file may be written). True when the
// file may be processed (no journal, or it was completed). Each journal met goes into `edits`
// for the file's report.
bool RecoverPendingEdit(const std::string& path, FileClaim& claim, JobHost& host, bool mayWrite,
                        std::vector<InterruptedEdit>& edits);

}  // namespace quorvel
