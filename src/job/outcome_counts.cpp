// SPDX-License-Identifier: MIT
#include "job/outcome_counts.h"

namespace quorvel {

void OutcomeCounts::Count(std::optional<FileOutcome> before, FileOutcome now, double seconds) {
  if (before) --files[static_cast<size_t>(*before)];
  ++files[static_cast<size_t>(now)];
  if (now == FileOutcome::kCleaned) secondsRemoved += seconds;
  if (now == FileOutcome::kPreviewed) secondsPreviewed += seconds;
}

}  // namespace quorvel
