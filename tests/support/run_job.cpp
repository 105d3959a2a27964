#include "support/run_job.h"

namespace quorvel::test {

JobOutcome RunJob(TrimJob& job, const std::string& path) {
  JobOutcome outcome;
  outcome.Accepted = job.AnalyzeFile(path);
  outcome.Plan = job.Plan();
  if (outcome.Accepted) {
    outcome.Frames = job.Wav().Frames();
    job.ApplyPlan(outcome.Plan.StartCut, outcome.Frames - outcome.Plan.EndPos,
                  outcome.Plan.PadFrames);
  }
  return outcome;
}

}  // namespace quorvel::test
