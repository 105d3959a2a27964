#include "support/run_job.h"

namespace quorvel::test {

JobOutcome RunJob(TrimJob& job, const std::string& path, const TrimSettings& settings) {
  JobOutcome outcome;
  outcome.accepted = job.AnalyzeFile(path, settings);
  outcome.plan = job.Plan();
  if (outcome.accepted) {
    outcome.frames = job.Wav().Frames();
    job.ApplyPlan();
  }
  return outcome;
}

}  // namespace quorvel::test
