// SPDX-License-Identifier: MIT
#include "job/run_undo.h"

namespace quorvel {

// Takes a run's edits of one file back by asking for the latest edit again and again, since each
// success uncovers the one before it; the loop ends early at the first result that is neither
// restored nor recovered.
std::vector<RestoreResult> UndoFileOfRun(const FileOfRun& file, uint64_t run, UndoStore& store,
                                         bool syncing) {
  if (file.edits == 0) {
    RestoreResult unchanged;
    unchanged.outcome = RestoreOutcome::kUnchanged;
    unchanged.path = file.path;
    return {unchanged};
  }
  std::vector<RestoreResult> results;
  for (int edit = 0; edit < file.edits; ++edit) {
    results.push_back(UndoLatestEdit(file.path, store, syncing, run));
    const RestoreOutcome outcome = results.back().outcome;
    if (outcome != RestoreOutcome::kRestored && outcome != RestoreOutcome::kRecovered) break;
  }
  return results;
}

}  // namespace quorvel
