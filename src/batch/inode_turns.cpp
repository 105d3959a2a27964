// SPDX-License-Identifier: MIT
#include "batch/inode_turns.h"

#include <algorithm>

namespace quorvel {

// Holds the unfinished files in a map ordered by index, so MayStart compares a file with just the
// entries before its own; the caller does the locking.
void InodeTurns::Take(size_t index, std::optional<FileKey> file) {
  unfinished_.emplace(index, file);
}

bool InodeTurns::MayStart(size_t index) const {
  const auto own = unfinished_.find(index);
  if (own == unfinished_.end() || !own->second) return true;
  return std::none_of(unfinished_.begin(), own,
                      [&](const auto& earlier) { return earlier.second == own->second; });
}

void InodeTurns::Finish(size_t index) {
  unfinished_.erase(index);
}

}  // namespace quorvel
