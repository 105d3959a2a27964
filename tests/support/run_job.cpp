#include "support/run_job.h"

namespace quorvel::test {

JobOutcome RunJob(TrimJob& job, const std::string& path) {
  JobOutcome outcome;
  outcome.accepted = job.AnalyzeFile(path);
  outcome.plan = job.Plan();
  if (outcome.accepted) {
    outcome.frames = job.Wav().Frames();
    job.ApplyPlan(outcome.plan.startCut, outcome.frames - outcome.plan.endPos,
                  outcome.plan.padFrames);
  }
  return outcome;
}

}  // namespace quorvel::test
