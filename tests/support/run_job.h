// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "job/trim_job.h"
#include "job/trim_plan.h"
#include "platform/io_error.h"

namespace quorvel::test {

struct JobOutcome {
  bool accepted = false;
  TrimPlan plan;                 // as AnalyzeFile left it (stale after a refusal)
  int64_t frames = 0;            // frames of the file as opened (0 after a refusal)
  std::optional<IoError> error;  // the I/O error that ended the job (with kCatch only)
};

// What RunJob does with an I/O error: let it travel on to the test, or keep it in the outcome.
enum class IoErrors { kThrow, kCatch };

// AnalyzeFile, then, when it accepts the file, ApplyPlan, keeping what the plan was.
JobOutcome RunJob(TrimJob& job, const std::string& path, const TrimSettings& settings,
                  IoErrors ioErrors = IoErrors::kThrow);

}  // namespace quorvel::test
