// SPDX-License-Identifier: MIT
#include "job/outcome_counts.h"

#include <numeric>

#include "job/undo_restore.h"

namespace quorvel {

// Keeps the running tallies of a run's files. Count moves a file from its earlier outcome, if
// `before` names one, to its new one, so a file counted again stays one file in the sum
// FilesProcessed returns. Seconds and remnant files are only added, and CountUndo tallies restores
// separately.
void OutcomeCounts::Count(std::optional<FileOutcome> before, FileOutcome now, double seconds,
                          bool tookRemnant) {
  if (before) --files[static_cast<size_t>(*before)];
  ++files[static_cast<size_t>(now)];
  if (now == FileOutcome::kCleaned) secondsRemoved += seconds;
  if (now == FileOutcome::kPreviewed) secondsPreviewed += seconds;
  if (tookRemnant && now == FileOutcome::kCleaned) ++remnantFiles;
  if (tookRemnant && now == FileOutcome::kPreviewed) ++previewRemnantFiles;
}

void OutcomeCounts::CountUndo(RestoreOutcome outcome) {
  // There is no default case: a RestoreOutcome without a case here would be counted nowhere.
  switch (outcome) {
    case RestoreOutcome::kRestored:
    case RestoreOutcome::kRecovered:
      ++undone;
      return;
    case RestoreOutcome::kUnchanged:
      ++nothingToUndo;
      return;
    case RestoreOutcome::kNothingKept:
    case RestoreOutcome::kRefused:
    case RestoreOutcome::kBusy:
    case RestoreOutcome::kFailed:
      ++notUndone;
      return;
  }
}

int OutcomeCounts::FilesProcessed() const {
  return std::accumulate(files.begin(), files.end(), 0);
}

}  // namespace quorvel
