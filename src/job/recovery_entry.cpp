// SPDX-License-Identifier: MIT
#include "job/recovery_entry.h"

namespace quorvel {

// Announces a recovery to the host before it runs and closes it afterwards. The report built here
// is the one Finish updates, so the entry keeps its kind and path between the two calls.
RecoveryEntry::RecoveryEntry(JobHost& host, EntryKind kind, const std::string& filePath,
                             const InterruptedEdit& begun)
    : host_(host) {
  report_.kind = kind;
  report_.path = filePath;
  report_.interruptedEdits = {begun};
  host_.EntryStarted(report_);
}

void RecoveryEntry::Finish(const InterruptedEdit& edit) {
  // Replaces the begun edit instead of adding a second one, so the finished report holds just the
  // final state.
  report_.interruptedEdits = {edit};
  report_.finished = true;
  report_.outcome = edit.applied ? FileOutcome::kRecovered : FileOutcome::kNotRecovered;
  report_.refusal = edit.refusal;
  host_.FileFinished(report_);
  host_.EntryComplete();
}

}  // namespace quorvel
