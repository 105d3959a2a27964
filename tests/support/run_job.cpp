// SPDX-License-Identifier: MIT
#include "support/run_job.h"

namespace quorvel::test {

// Runs one job from analysis to edit and gathers its outcome. The plan is copied before ApplyPlan
// runs, and also after a refusal.
JobOutcome RunJob(TrimJob& job, const std::string& path, const TrimSettings& settings,
                  IoErrors ioErrors) {
  JobOutcome outcome;
  try {
    outcome.accepted = job.AnalyzeFile(path, settings);
    outcome.plan = job.Plan();
    if (outcome.accepted) {
      outcome.frames = job.Wav().Frames();
      job.ApplyPlan();
    }
  } catch (const IoError& error) {
    // Rethrows the original exception, so no outcome is returned.
    if (ioErrors == IoErrors::kThrow) throw;
    outcome.error = error;
  }
  return outcome;
}

}  // namespace quorvel::test
