// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "job/report_codes.h"
#include "job/trim_plan.h"
#include "settings/trim_settings.h"

namespace quorvel {

// How the job ended with a file. Every count, icon, summary and exit status is read off this.
enum class FileOutcome {
  kCleaned,       // the plan changed the file
  kNothingToDo,   // the plan changed nothing (a truncation alone counts as nothing)
  kRefused,       // the job would not take the file; `reason` says why
  kFailed,        // an I/O error ended the job at the file
  kPreviewed,     // analysed and reported, nothing written
  kRecovered,     // an interrupted edit was completed from its journal (and nothing else changed)
  kNotRecovered,  // an interrupted edit was left as it was; its journal is kept
};

// An interrupted edit of a file that a run came upon: whether its journal was applied, and
// where not, why (as the entry says it), the journal kept, and the command that finishes the
// edit after a check of the file's content where nothing shows the file is the journal's own.
struct InterruptedEdit {
  bool applied = false;
  std::string journalPath;
  RefusalCode refusal = RefusalCode::kNone;
  std::string reason;  // kJournalRefused, kFileUnproven: how the journal and the file differ;
                       // kStateFolderUnusable: the error's text
  std::string recoverCommand;
  std::string errorText;  // kRecoveryFailed: the I/O error that stopped it
  std::string filePath;   // kFileUnproven: the file found in its place
  std::string stoppedAt;  // kFileUnproven: where the edit stopped, as the journal tells it

  bool operator==(const InterruptedEdit&) const = default;
};

// What became of one file, with the plan the job made for it.
struct FileResult {
  FileOutcome outcome = FileOutcome::kNothingToDo;
  std::string path;      // as the job was given it; for a recovery the path its journal names
  bool preview = false;  // a preview: nothing was to be written
  std::string reason;    // kRefused: the text its entry got; kNotRecovered: why
  RefusalCode refusal = RefusalCode::kNone;  // ... as a code
  DetailCode detail = DetailCode::kNone;     // kRefused: what the line of our own under it says
  int errorCode = 0;                         // kFailed: the I/O error's code and text
  std::string errorText;
  std::optional<TrimPlan> plan;  // once the analysis has decided it
  TrimSettings settings;         // the copy the file was processed with
  // An interrupted edit of the file: completed or left at its intake, or, for kRecovered and
  // kNotRecovered, the one the entry is about.
  std::optional<InterruptedEdit> interruptedEdit;

  // Frames of audio the plan cuts (0 without a plan).
  int64_t FramesRemoved() const { return plan ? int64_t{plan->startCut} + plan->EndCut() : 0; }
};

}  // namespace quorvel
