// SPDX-License-Identifier: MIT
#include "job/recovery_text.h"

namespace quorvel {
namespace {

// What was interrupted: an edit, or an undo that gives a file back.
std::string What(const InterruptedEdit& edit) {
  return edit.undo ? "undo" : "edit";
}

std::string NotApplied(const InterruptedEdit& edit) {
  return "An interrupted " + What(edit) + " was not applied: " + edit.reason +
         ". Nothing was written" +
         (edit.journalGone ? "." : "; its journal is kept as " + edit.journalPath + ".");
}

std::string Completed(const InterruptedEdit& edit) {
  const std::string completed = "An interrupted " + What(edit) + " was completed from its journal";
  if (edit.errorText.empty()) return completed + ".";
  return completed + "; the removal of the journal may not last a power cut (" + edit.errorText +
         ").";
}

std::string PendingLine(const InterruptedEdit& edit, EntryKind entry) {
  if (entry == EntryKind::kFile) {
    return "An interrupted " + What(edit) +
           " of this file is pending; it is finished at the next start that is not a preview "
           "(journal " +
           edit.journalPath + ").";
  }
  return "An interrupted " + What(edit) + " is pending (journal " + edit.journalPath +
         "); the next start that is not a preview finishes it.";
}

}  // namespace

std::string FileTimeLine(const std::string& error) {
  return "Its modification time could not be kept (" + error + ").";
}

std::vector<std::string> RecoveryLines(const InterruptedEdit& edit, EntryKind entry) {
  if (edit.applied && !edit.fileTimeError.empty()) {
    return {Completed(edit), FileTimeLine(edit.fileTimeError)};
  }
  if (edit.applied) return {Completed(edit)};
  switch (edit.refusal) {
    case RefusalCode::kJournalRefused:
      return {NotApplied(edit)};
    case RefusalCode::kFileUnproven:
      return {NotApplied(edit), "The edit of " + edit.filePath + " " + edit.stoppedAt +
                                    ". If it is the file that was being cleaned, \"" +
                                    RecoverCommand(edit) +
                                    "\" checks its content and finishes the edit."};
    case RefusalCode::kRecoveryFailed:
      return {"An interrupted " + What(edit) + " could not be completed (" + edit.errorText +
              "); it is tried again at the next start."};
    case RefusalCode::kJournalBusy:
      return {edit.undo ? "Another Quorvel is undoing this file."
                        : "Another Quorvel is editing this file."};
    case RefusalCode::kPendingUntilRun:
      return {PendingLine(edit, entry)};
    case RefusalCode::kStateFolderUnusable:
      return {"Interrupted edits are not looked for there until this is mended."};
    default:
      return {};  // left for the next start without a word (an earlier file's error)
  }
}

std::string RecoveryReason(const InterruptedEdit& edit) {
  if (edit.applied) return {};
  switch (edit.refusal) {
    case RefusalCode::kJournalRefused:
    case RefusalCode::kFileUnproven:
    case RefusalCode::kStateFolderUnusable:
      return edit.reason;
    case RefusalCode::kRecoveryFailed:
      return "it could not be completed (" + edit.errorText + ")";
    case RefusalCode::kJournalBusy:
      return "another Quorvel is editing this file";
    case RefusalCode::kPendingUntilRun:
      return "a preview writes nothing";
    case RefusalCode::kBatchEnded:
      return "an earlier file's error ended the batch";
    default:
      return {};
  }
}

std::string RecoverCommand(const InterruptedEdit& edit) {
  if (edit.refusal != RefusalCode::kFileUnproven) return {};
  return "quorvel --recover " + edit.journalPath + " " + edit.filePath;
}

}  // namespace quorvel
