// SPDX-License-Identifier: MIT
#include "batch/batch_verdict.h"

#include "batch/exit_status.h"
#include "job/report_text.h"

namespace quorvel {
namespace {

// An entry of its own for an interrupted edit (or the journal folder) that the start left as it
// was, for a reason that asks something of the user. A preview writes nothing by design; a
// journal another Quorvel holds is being finished there, and one that was gone by the time it was
// opened was finished there.
bool IsFailedRecovery(const FileReport& result) {
  if (result.kind != EntryKind::kJournal && result.kind != EntryKind::kStateFolder) return false;
  const bool journalGone =
      !result.interruptedEdits.empty() && result.interruptedEdits.front().journalGone;
  return result.finished && result.outcome == FileOutcome::kNotRecovered && !journalGone &&
         result.refusal != RefusalCode::kPendingUntilRun &&
         result.refusal != RefusalCode::kJournalBusy;
}

}  // namespace

void BatchVerdict::BatchStarted(const BatchStart& start) {
  inBatch_ = true;
  batchSeen_ = true;
  preview_ = start.preview;
  remnantFiles_ = 0;
  if (!start.unmatchedWords.empty()) failed_ = true;
  // Said before the first file is processed; also when no word matches, so that a script
  // that watches standard error learns of it there.
  if (diagnostics_ == nullptr) return;
  for (const std::string& word : start.unmatchedWords) {
    std::fprintf(diagnostics_, "quorvel: no file matches %s\n", word.c_str());
  }
  std::fflush(diagnostics_);
}

void BatchVerdict::FileFinished(const FileReport& result) {
  if (!inBatch_) {
    if (!batchSeen_) RecoveryFinished(result);
    return;
  }
  // A journal the start could not apply to the file it names, applied to the file it was found
  // on by its identity: nothing is left undone.
  for (const InterruptedEdit& edit : result.interruptedEdits) {
    if (edit.applied) unrecovered_.erase(edit.journalPath);
  }
  if (result.TakesRemnant()) ++remnantFiles_;
  if (result.outcome == FileOutcome::kRefused) {
    failed_ = true;
    Diagnose(result.path, ReasonOf(result));
  } else if (result.outcome == FileOutcome::kFailed) {
    failed_ = true;
    Diagnose(result.path, result.errorText);
  }
}

void BatchVerdict::BatchEnded(const BatchEnd& end) {
  inBatch_ = false;
  if (end.noFilesMatching || end.endedByError) failed_ = true;
  if (remnantFiles_ > 0 && diagnostics_ != nullptr) {
    std::fprintf(
        diagnostics_, "quorvel: %s\n",
        RemnantNoticeText(remnantFiles_, preview_ ? kPreviewWording : kRunWording).c_str());
    std::fflush(diagnostics_);
  }
}

int BatchVerdict::ExitStatus() const {
  return Failed() ? kExitFailed : kExitProcessed;
}

void BatchVerdict::RecoveryFinished(const FileReport& result) {
  if (!IsFailedRecovery(result)) return;
  const std::string journal =
      result.interruptedEdits.empty() ? std::string() : result.interruptedEdits.front().journalPath;
  const std::string subject = !result.path.empty() ? result.path : journal;
  unrecovered_.insert(journal.empty() ? subject : journal);
  const std::string reason = ReasonOf(result);
  Diagnose(subject, reason.empty() ? "Not recovered!" : "Not recovered! " + Capitalized(reason));
}

void BatchVerdict::Diagnose(const std::string& subject, const std::string& text) {
  if (diagnostics_ == nullptr) return;
  std::fprintf(diagnostics_, "quorvel: %s: %s\n", subject.c_str(), text.c_str());
  std::fflush(diagnostics_);
}

}  // namespace quorvel
