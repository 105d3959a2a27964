// SPDX-License-Identifier: MIT
#include "platform/checksum.h"

#include <xxhash.h>

namespace quorvel {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// checksum_avx2.cpp
uint64_t SectorChecksumAvx2(const void* data, size_t bytes) noexcept;
uint64_t Checksum64Avx2(const void* data, size_t bytes, uint64_t seed) noexcept;
namespace {
// The processor is asked once, on the first call; later calls read the stored answer, which
// matters when many small pieces are hashed.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
}  // namespace
#endif

uint64_t Checksum64(const void* data, size_t bytes, uint64_t seed) noexcept {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  // Both branches compute the same XXH3 value, so a checksum made on one machine can be compared
  // on another.
  if (HasAvx2()) return Checksum64Avx2(data, bytes, seed);
#endif
  return XXH3_64bits_withSeed(data, bytes, seed);
}

uint64_t SectorChecksum(const void* data, size_t bytes) noexcept {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  if (HasAvx2()) return SectorChecksumAvx2(data, bytes);
#endif
  // XXH3 without a seed equals XXH3 with seed 0.
  return XXH3_64bits(data, bytes);
}

}  // namespace quorvel
