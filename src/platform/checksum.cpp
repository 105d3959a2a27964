// SPDX-License-Identifier: MIT
#include "platform/checksum.h"

#include <xxhash.h>

namespace quorvel {

uint64_t Checksum64(const void* data, size_t bytes, uint64_t seed) noexcept {
  return XXH3_64bits_withSeed(data, bytes, seed);
}

}  // namespace quorvel
