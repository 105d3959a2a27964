// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "job/detail_facts.h"
#include "job/file_change.h"
#include "job/journal_mismatch.h"
#include "job/report_codes.h"
#include "job/stopped_edit.h"
#include "job/trim_plan.h"
#include "settings/trim_settings.h"

namespace quorvel {

// How the job ended with a file. Every count, icon, summary and exit status is read off this.
enum class FileOutcome {
  kCleaned,       // the plan changed the file
  kNothingToDo,   // the plan changed nothing (a truncation alone counts as nothing)
  kRefused,       // the job would not take the file; `refusal` says why
  kFailed,        // an I/O error ended the job at the file
  kPreviewed,     // analysed and reported, nothing written
  kRecovered,     // an interrupted edit was completed from its journal (and nothing else changed)
  kNotRecovered,  // an interrupted edit was left as it was; its journal is kept
};

// Every outcome, in the order of a run's counts.
inline constexpr FileOutcome kFileOutcomes[] = {
    FileOutcome::kCleaned,      FileOutcome::kNothingToDo, FileOutcome::kRefused,
    FileOutcome::kFailed,       FileOutcome::kPreviewed,   FileOutcome::kRecovered,
    FileOutcome::kNotRecovered,
};

// The name of an outcome in the results ("cleaned", "nothing_to_do", ...), which never changes
// once given.
const char* OutcomeName(FileOutcome outcome);

// What a log entry is about.
enum class EntryKind {
  kFile,         // a file the job took (its path as given)
  kJournal,      // an interrupted edit in an entry of its own (at a start, or --recover)
  kStateFolder,  // the journal folder, which can't be used (its path)
  kFolder,       // a dropped folder that holds no WAV file
};

// An interrupted edit of a file that a run came upon: whether its journal was applied, and where
// not, why (`refusal`, with what the journal's check found or the error said), the journal kept,
// and for a file that nothing shows to be the journal's own, the file and the state it is in.
struct InterruptedEdit {
  bool applied = false;
  bool undo = false;  // an undo (RestoreJournal) that an interruption stopped, not an edit
  std::string journalPath;
  bool journalGone = false;  // the journal was not there any more: none is kept
  RefusalCode refusal = RefusalCode::kNone;
  // kJournalRefused, kFileUnproven: how the edit's journal and the file differ.
  JournalMismatch mismatch;
  // kJournalRefused of an undo: why, as the undo's result words it (RestoreResult::reason).
  std::string undoReason;
  std::string errorText;  // kRecoveryFailed: the I/O error that stopped it; for one applied, the
                          // error that may undo the journal's removal at a power cut;
                          // kStateFolderUnusable: the error that makes the folder unusable
  std::string fileTimeError;  // applied, and the file's times from before could not be given back
  std::string filePath;       // kFileUnproven: the file found in its place
  StoppedEdit stoppedAt;      // kFileUnproven: where the edit stopped, as the journal tells it

  bool operator==(const InterruptedEdit&) const = default;
};

// Whether the edit of a file keeps what it takes to undo it.
enum class UndoKeeping {
  kNone,         // no edit was made (or none was to keep anything)
  kKept,         // the store holds its record
  kOff,          // undo is off ([Safety] UndoSpace is 0)
  kUnavailable,  // it keeps nothing: `undoUnavailable` says why
};

// What became of one entry's file, as facts: the job fills it in as it goes and hands it to its
// host at each stage (started, the edits recovered at the intake, the plan, finished); the
// wording module (report_text.h) turns it into the entry's title and detail lines, and every
// count, icon, summary, exit status and JSON field is read off it.
struct FileReport {
  EntryKind kind = EntryKind::kFile;
  std::string path;       // as the job was given it; for a recovery the path its journal names
  bool preview = false;   // a preview: nothing was to be written
  bool finished = false;  // the job is done with it: `outcome` holds
  FileOutcome outcome = FileOutcome::kNothingToDo;
  // kRefused: why; kNotRecovered: why the interrupted edit was left as it was.
  RefusalCode refusal = RefusalCode::kNone;
  DetailFacts detail;  // the facts behind the refusal's text and the line of our own under it
  int errorCode = 0;   // kFailed: the I/O error's code and text (0: the job's own fault)
  std::string errorText;
  std::optional<TrimPlan> plan;  // once the analysis has decided (and reported) it
  TrimSettings settings;         // the copy the file was processed with

  // Interrupted edits of the file met at its intake, or the one an entry of its own is about.
  std::vector<InterruptedEdit> interruptedEdits;
  // What stopped the edit, or happened on the way: another program changed the file since the
  // analysis; its journal could not be written (where, and the error's text); the journal of an
  // edit that an I/O error stopped was applied or kept.
  FileChange changedSinceAnalysis = FileChange::kNone;
  std::string journalFolder;  // the journal could not be written there ...
  std::string journalError;   // ... for this error
  std::vector<InterruptedEdit> editRecoveries;
  // An edit that keeps the file's times (KeepFileTime) could not give them back, for this error.
  std::string fileTimeError;
  // A parallel batch's file that was being written when the error at this path ended the batch.
  std::string writtenWhenErrorAt;
  // An album's first pass could not measure the file (the refusal says why): the other files
  // share their gain without it, and nothing of it was written.
  bool leftOutOfAlbum = false;
  // Whether the edit can be undone, and when it can't, why ("its undo would take ...").
  UndoKeeping undo = UndoKeeping::kNone;
  std::string undoUnavailable;

  // The interrupted edit that the results tell of: the first one that keeps the file from being
  // processed, else the last one applied; none without any.
  std::optional<InterruptedEdit> InterruptedEditTold() const;
  // Frames of audio the plan cuts (0 without a plan).
  int64_t FramesRemoved() const { return plan ? int64_t{plan->startCut} + plan->EndCut() : 0; }
  // A cleaned file's cuts took audio as the remnant of a neighbouring track (a previewed one's
  // would take it).
  bool TakesRemnant() const {
    return (outcome == FileOutcome::kCleaned || outcome == FileOutcome::kPreviewed) && plan &&
           plan->TakesRemnant();
  }
};

}  // namespace quorvel
