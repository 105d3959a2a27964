// SPDX-License-Identifier: MIT
#include "support/open_descriptors.h"

#include <filesystem>

namespace quorvel::test {

// Counts directory entries, including the descriptor the iterator itself holds, so compare two
// counts.
int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace quorvel::test
