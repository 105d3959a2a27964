// SPDX-License-Identifier: MIT
#include "platform/checksum.h"

#include <xxhash.h>

namespace quorvel {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
uint64_t SectorChecksumAvx2(const void* data, size_t bytes) noexcept;  // sector_checksum_avx2.cpp
namespace {
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
}  // namespace
#endif

uint64_t Checksum64(const void* data, size_t bytes, uint64_t seed) noexcept {
  return XXH3_64bits_withSeed(data, bytes, seed);
}

uint64_t SectorChecksum(const void* data, size_t bytes) noexcept {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  if (kHasAvx2) return SectorChecksumAvx2(data, bytes);
#endif
  return XXH3_64bits(data, bytes);
}

}  // namespace quorvel
