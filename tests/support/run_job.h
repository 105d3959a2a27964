#pragma once

#include <string>

#include "job/trim_job.h"
#include "job/trim_plan.h"

namespace quorvel::test {

struct JobOutcome {
  bool accepted = false;
  TrimPlan plan;       // as AnalyzeFile left it (stale after a refusal)
  int32_t frames = 0;  // frames of the file as opened (0 after a refusal)
};

// AnalyzeFile, then, when it accepts the file, ApplyPlan, keeping what the plan was.
JobOutcome RunJob(TrimJob& job, const std::string& path, const TrimSettings& settings);

}  // namespace quorvel::test
