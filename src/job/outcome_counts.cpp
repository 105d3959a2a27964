// SPDX-License-Identifier: MIT
#include "job/outcome_counts.h"

namespace quorvel {

void OutcomeCounts::Count(std::optional<FileOutcome> before, FileOutcome now, double seconds,
                          bool tookRemnant) {
  if (before) --files[static_cast<size_t>(*before)];
  ++files[static_cast<size_t>(now)];
  if (now == FileOutcome::kCleaned) secondsRemoved += seconds;
  if (now == FileOutcome::kPreviewed) secondsPreviewed += seconds;
  if (tookRemnant && now == FileOutcome::kCleaned) ++remnantFiles;
  if (tookRemnant && now == FileOutcome::kPreviewed) ++previewRemnantFiles;
}

}  // namespace quorvel
