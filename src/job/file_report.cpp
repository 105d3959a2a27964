// SPDX-License-Identifier: MIT
#include "job/file_report.h"

namespace quorvel {

// Turns outcomes into their fixed result names and picks, from a report's interrupted edits, the
// one to tell of.
const char* OutcomeName(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kCleaned:
      return "cleaned";
    case FileOutcome::kNothingToDo:
      return "nothing_to_do";
    case FileOutcome::kRefused:
      return "refused";
    case FileOutcome::kFailed:
      return "failed";
    case FileOutcome::kPreviewed:
      return "previewed";
    case FileOutcome::kRecovered:
      return "recovered";
    case FileOutcome::kNotRecovered:
      return "not_recovered";
  }
  return "";
}

std::optional<InterruptedEdit> FileReport::InterruptedEditTold() const {
  std::optional<InterruptedEdit> told;
  for (const InterruptedEdit& edit : interruptedEdits) {
    // An applied edit gives way to whatever follows, one not applied stays: applied A, refused B,
    // refused C gives B.
    if (!told || told->applied) told = edit;
  }
  return told;
}

}  // namespace quorvel
