// SPDX-License-Identifier: MIT
#include "job/undo_recovery.h"

#include <string>

#include "job/recovery_entry.h"
#include "job/restore_journal.h"
#include "job/undo_restore.h"
#include "job/undo_store.h"

namespace quorvel {
namespace {

InterruptedEdit UndoOfJournal(const std::string& journalPath) {
  InterruptedEdit edit;
  edit.undo = true;
  edit.journalPath = journalPath;
  return edit;
}

// What became of an undo that an interruption stopped, as the facts of an interrupted edit.
InterruptedEdit EditOfResult(const RestoreResult& result, const std::string& journalPath) {
  InterruptedEdit edit = UndoOfJournal(journalPath);
  switch (result.outcome) {
    case RestoreOutcome::kRestored:
    case RestoreOutcome::kRecovered:
      edit.applied = true;
      break;
    case RestoreOutcome::kFailed:
      edit.refusal = RefusalCode::kRecoveryFailed;
      edit.errorText = result.reason;
      break;
    case RestoreOutcome::kBusy:
      edit.refusal = RefusalCode::kJournalBusy;
      break;
    case RestoreOutcome::kNothingKept:
    case RestoreOutcome::kRefused:
    case RestoreOutcome::kUnchanged:  // not a journal's result
      edit.refusal = RefusalCode::kJournalRefused;
      edit.undoReason = result.reason;
      break;
  }
  return edit;
}

// The path of the file an undo's journal is for, as its record names it (empty when the record
// can't be read).
std::string FileOfJournal(const std::string& journalPath) {
  std::string refusal;
  const std::unique_ptr<OpenedUndoRecord> opened =
      OpenUndoRecord(RecordNameOfRestoreJournalAt(journalPath), refusal);
  return opened ? opened->record.path : std::string();
}

// An entry of its own for the undo that the journal at `journalPath` records.
void TellInEntry(JobHost& host, const std::string& filePath, const InterruptedEdit& edit) {
  RecoveryEntry entry(host, EntryKind::kJournal, filePath, UndoOfJournal(edit.journalPath));
  entry.Finish(edit);
}

}  // namespace

int RecoverInterruptedUndos(JobHost& host, bool mayWrite, const std::function<bool()>& shouldStop) {
  int taken = 0;
  UndoStore store(0);
  for (const std::string& journalPath : PendingRestoreJournals()) {
    if (shouldStop ? shouldStop() : host.ShouldStop()) break;
    ++taken;
    const std::string filePath = FileOfJournal(journalPath);
    if (!mayWrite) {
      InterruptedEdit edit = UndoOfJournal(journalPath);
      edit.refusal = RefusalCode::kPendingUntilRun;
      TellInEntry(host, filePath, edit);
      continue;
    }
    const RestoreResult result = RecoverRestore(journalPath, store);
    // Another Quorvel is at it: its own entry tells.
    if (result.outcome == RestoreOutcome::kBusy) continue;
    TellInEntry(host, filePath, EditOfResult(result, journalPath));
  }
  return taken;
}

bool FinishPendingUndo(FileClaim& claim, JobHost& host, bool mayWrite,
                       std::vector<InterruptedEdit>& edits) {
  UndoStore store(0);
  bool mayProcess = true;
  for (const std::string& journalPath : PendingRestoreJournalsOf(claim)) {
    InterruptedEdit edit = UndoOfJournal(journalPath);
    if (!mayWrite) {
      edit.refusal = RefusalCode::kPendingUntilRun;
    } else if (!host.MayStartWriting()) {
      edit.refusal = RefusalCode::kBatchEnded;  // left for the next start
    } else {
      const std::optional<RestoreResult> result = RecoverRestoreOf(journalPath, store, claim);
      if (!result) continue;  // another file's of that inode number
      edit = EditOfResult(*result, journalPath);
    }
    if (!edit.applied) mayProcess = false;
    edits.push_back(edit);
  }
  return mayProcess;
}

}  // namespace quorvel
