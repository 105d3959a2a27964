// SPDX-License-Identifier: MIT
#include "batch/inode_turns.h"

#include <sys/stat.h>

#include <algorithm>

namespace quorvel {

std::optional<Inode> InodeOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return Inode{status.st_dev, status.st_ino};
}

void InodeTurns::Take(size_t index, std::optional<Inode> inode) {
  unfinished_.emplace(index, inode);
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
