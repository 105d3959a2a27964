// SPDX-License-Identifier: MIT
#include "quiet_host.h"

namespace quorvel::fuzz {

// The picture comes with the plan, at its first stage.
void QuietHost::EntryReported(const FileReport& report) {
  log_.EntryReported(report);
  if (wantsPictures && report.plan) pictures.push_back(report.plan->ends);
}

void QuietHost::FileFinished(const FileReport& report) {
  log_.EntryReported(report);
  results.push_back(report);
  verdict.FileFinished(report);
}

void QuietHost::BatchStarted(const BatchStart& start) {
  log_.BatchStarted(start);
  starts.push_back(start);
  verdict.BatchStarted(start);
}

void QuietHost::BatchEnded(const BatchEnd& end) {
  log_.BatchEnded(end);
  ends.push_back(end);
  verdict.BatchEnded(end);
}

}  // namespace quorvel::fuzz
