// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "job/file_report.h"

namespace quorvel {

// The words of an interrupted edit, part of the wording module (report_text.h).

// The detail lines an interrupted edit gives the entry it is told in: that of the file the job
// took (EntryKind::kFile) or one of its own.
std::vector<std::string> RecoveryLines(const InterruptedEdit& edit, EntryKind entry);

// Why the edit was left as it was, for the results: "the file is no longer there", "a preview
// writes nothing", ...; empty for an edit that was applied.
std::string RecoveryReason(const InterruptedEdit& edit);

// The line of an edit, or of an interrupted one completed, that could not give its file back the
// times it had before (KeepFileTime): "Its modification time could not be kept (File access
// denied)."
std::string FileTimeLine(const std::string& error);

// Why a journal is not applied to its file: "the file has changed since (its size)", "the
// journal is damaged", ...
std::string MismatchText(const JournalMismatch& mismatch);

// The state a file is in whose edit stopped there: "its audio is rewritten; the truncation and
// the new header are missing", ...
std::string StoppedEditText(const StoppedEdit& stopped);

// The command that finishes an edit whose file nothing shows to be the journal's own, once it has
// checked the file's content; empty for the others.
std::string RecoverCommand(const InterruptedEdit& edit);

}  // namespace quorvel
