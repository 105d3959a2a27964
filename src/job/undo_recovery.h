// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <vector>

#include "job/file_claim.h"
#include "job/file_report.h"
#include "job/job_host.h"

namespace quorvel {

// At a start that processes files, after the interrupted edits: each undo that an interruption
// stopped is finished in an entry of its own (without `mayWrite`, a preview, only named as
// pending). Before each, `shouldStop` (the host's ShouldStop when none is given) may end it.
// Returns how many were taken.
int RecoverInterruptedUndos(JobHost& host, bool mayWrite,
                            const std::function<bool()>& shouldStop = nullptr);

// Before a file is analysed, with the file claimed: an undo of it that an interruption stopped is
// finished first (without `mayWrite` only named; left for the next start when the host says no
// more file may be written). Each one met goes into `edits` for the file's report. True when the
// file may be processed (there was none, or it was finished).
bool FinishPendingUndo(FileClaim& claim, JobHost& host, bool mayWrite,
                       std::vector<InterruptedEdit>& edits);

}  // namespace quorvel
