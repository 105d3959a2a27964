// SPDX-License-Identifier: MIT
#include "job/recovery_text.h"

namespace quorvel {
namespace {

// What was interrupted: an edit, or an undo that gives a file back.
std::string What(const InterruptedEdit& edit) {
  // The word goes into sentences after "An interrupted ", so it stays lower case and has no
  // article.
  return edit.undo ? "undo" : "edit";
}

// Why the journal was not applied: the edit journal's mismatch, or the undo's own reason.
std::string RefusedReason(const InterruptedEdit& edit) {
  return edit.undo ? edit.undoReason : MismatchText(edit.mismatch);
}

// Expects a refused edit, since RefusedReason supplies the middle of the sentence. The journal's
// path is named just when journalGone is false; otherwise the sentence ends after "Nothing was
// written", so that the user isn't sent to a file that is gone.
std::string NotApplied(const InterruptedEdit& edit) {
  return "An interrupted " + What(edit) + " was not applied: " + RefusedReason(edit) +
         ". Nothing was written" +
         (edit.journalGone ? "." : "; its journal is kept as " + edit.journalPath + ".");
}

// On an applied edit a filled errorText does not turn the result into a failure: the edit counts
// as completed, and the text is told as a doubt about the removal of its journal.
std::string Completed(const InterruptedEdit& edit) {
  const std::string completed = "An interrupted " + What(edit) + " was completed from its journal";
  if (edit.errorText.empty()) return completed + ".";
  return completed + "; the removal of the journal may not last a power cut (" + edit.errorText +
         ").";
}

// In the entry of the file itself "of this file" is enough to say what is meant. In an entry of
// its own the edit can't refer to a file that way, so the journal's path identifies it.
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

// Gives a clause with a small first letter and no full stop, because NotApplied sets it between a
// colon and ". Nothing was written" and RecoveryReason hands it out alone. kNone gives an empty
// string.
std::string MismatchText(const JournalMismatch& mismatch) {
  // The bracket stays open here, so each case that uses this prefix has to close it: with "size)"
  // the result is "the file has changed since (its size)".
  const std::string changed = "the file has changed since (its ";
  switch (mismatch.code) {
    case MismatchCode::kNone:
      return {};
    case MismatchCode::kJournalCantOpen:
      return "the journal can't be opened (" + mismatch.errorText + ")";
    case MismatchCode::kJournalNotOwn:
      return "the journal is not the user's own";
    case MismatchCode::kJournalDamaged:
      return "the journal is damaged";
    case MismatchCode::kNewestRecordDamaged:
      return "the journal is damaged (its newest record)";
    case MismatchCode::kOtherJournalFormat:
      return "the journal was written by another version of Quorvel (journal format " +
             std::to_string(mismatch.journalFormat) + "; this one reads format " +
             std::to_string(mismatch.readFormat) + ")";
    case MismatchCode::kJournalRenamed:
      return "the journal's name is not the one of its file (a copied or renamed journal)";
    case MismatchCode::kJournalUnreadable:
      return "the journal can't be read (" + mismatch.errorText + ")";
    case MismatchCode::kFileGone:
      return "the file is no longer there";
    case MismatchCode::kFileCantOpen:
      return "the file can't be opened (" + mismatch.errorText + ")";
    case MismatchCode::kFileReplaced:
      return "the file was moved or replaced";
    case MismatchCode::kFileUnproven:
      return "the file's disk has another device number now, and nothing shows that it is the "
             "same file";
    case MismatchCode::kSizeChanged:
      return changed + "size)";
    case MismatchCode::kHeaderChanged:
      return changed + "header)";
    case MismatchCode::kAudioChanged:
      return changed + "audio)";
    case MismatchCode::kRewrittenBlocksChanged:
      return changed + "audio: the blocks already rewritten)";
    case MismatchCode::kAudioFinishedAlready:
      return changed + "audio: the edit may have been finished already)";
    case MismatchCode::kFadesChanged:
      return changed + "audio: the fades)";
    case MismatchCode::kCommitRegionsChanged:
      return changed + "header or tags, which the commit writes)";
  }
  // The switch has no default, which lets a compiler that checks enum switches warn about a code
  // added without words. This return serves a value outside the listed ones.
  return {};
}

std::string StoppedEditText(const StoppedEdit& stopped) {
  // Added to the two rewrite stages, kBlock and kStep, where the position alone would not tell the
  // user that the file can't be played by its header yet.
  const std::string headerBehind =
      ": until it is finished the file's header does not describe its audio";
  switch (stopped.stage) {
    case StoppedEdit::Stage::kStarted:
      // Separates an edit that may already have scaled some of its audio from one that left the
      // audio as it was. In both cases the file may have grown by appended zero frames, so its
      // length alone doesn't tell them apart.
      if (stopped.scaledInPart) {
        return "it stopped before or in the scaling of its audio, which may be scaled in part "
               "(the journal tells every sector apart); zero frames may have been appended";
      }
      return "nothing of its audio was rewritten yet; zero frames may have been appended";
    case StoppedEdit::Stage::kBlock:
      // For example, at = 3 and of = 10 give "at block 3 of 10"; the numbers are printed as
      // stored, with nothing added to them.
      return "it stopped in the rewrite pass, at block " + std::to_string(stopped.at) + " of " +
             std::to_string(stopped.of) + headerBehind;
    case StoppedEdit::Stage::kStep:
      return "it stopped in the rewrite pass, at step " + std::to_string(stopped.at) + " of " +
             std::to_string(stopped.of) + headerBehind;
    case StoppedEdit::Stage::kFading:
      return "its audio is rewritten; the fades at its cuts, the truncation and the new header "
             "are missing";
    case StoppedEdit::Stage::kFinishing:
      return "its audio is rewritten; the truncation and the new header are missing";
  }
  return {};
}

std::string FileTimeLine(const std::string& error) {
  return "Its modification time could not be kept (" + error + ").";
}

// Looks at `applied` before `refusal`, so the refusal of an applied edit has no effect on the
// lines. An empty result means that the entry gets no line about this edit.
std::vector<std::string> RecoveryLines(const InterruptedEdit& edit, EntryKind entry) {
  // Has to come before the plain applied case below, which would otherwise return first and drop
  // the line about the modification time.
  if (edit.applied && !edit.fileTimeError.empty()) {
    return {Completed(edit), FileTimeLine(edit.fileTimeError)};
  }
  if (edit.applied) return {Completed(edit)};
  switch (edit.refusal) {
    case RefusalCode::kJournalRefused:
      return {NotApplied(edit)};
    // RecoverCommand is filled for exactly this refusal, so the quoted command can't be empty
    // here. If another refusal should offer the command, both places have to change together.
    case RefusalCode::kFileUnproven:
      return {NotApplied(edit),
              "The edit of " + edit.filePath + " " + StoppedEditText(edit.stoppedAt) +
                  ". If it is the file that was being cleaned, \"" + RecoverCommand(edit) +
                  "\" checks its content and finishes the edit."};
    case RefusalCode::kRecoveryFailed:
      return {"An interrupted " + What(edit) + " could not be completed (" + edit.errorText +
              "); it is tried again at the next start."};
    case RefusalCode::kJournalBusy:
      return {edit.undo ? "Another Quorvel is undoing this file."
                        : "Another Quorvel is editing this file."};
    // The one case that depends on `entry`: PendingLine words it differently for the file's own
    // entry.
    case RefusalCode::kPendingUntilRun:
      return {PendingLine(edit, entry)};
    case RefusalCode::kStateFolderUnusable:
      return {"Interrupted edits are not looked for there until this is mended."};
    default:
      return {};  // left for the next start without a word (an earlier file's error)
  }
}

// Covers a slightly different set than RecoveryLines: kBatchEnded has a reason here although it
// gives no detail line there. Reasons are clauses without a full stop.
std::string RecoveryReason(const InterruptedEdit& edit) {
  if (edit.applied) return {};
  switch (edit.refusal) {
    case RefusalCode::kJournalRefused:
    case RefusalCode::kFileUnproven:
      return RefusedReason(edit);
    // The error text is the whole reason here, without a sentence around it.
    case RefusalCode::kStateFolderUnusable:
      return edit.errorText;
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

// The journal comes first and the file second, the same order as the parameters of
// RecoverJournalInto. The empty result for other refusals keeps a front end from offering a forced
// recovery where it does not apply.
std::string RecoverCommand(const InterruptedEdit& edit) {
  if (edit.refusal != RefusalCode::kFileUnproven) return {};
  return "quorvel --recover " + edit.journalPath + " " + edit.filePath;
}

}  // namespace quorvel
