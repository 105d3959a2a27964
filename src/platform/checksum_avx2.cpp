// SPDX-License-Identifier: MIT
// XXH3 of libxxhash's header, compiled for AVX2 and inlined: the journal hashes the whole audio
// of a pass (every 512-byte sector twice for a scaling in place), where the library's own build
// (SSE2, a call per piece) takes up to a third of the pass. The results are XXH3's, whatever the
// build.
#include "platform/checksum.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("avx2")
#include <immintrin.h>
#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>

namespace quorvel {

uint64_t SectorChecksumAvx2(const void* data, size_t bytes) noexcept {
  return XXH3_64bits(data, bytes);
}

uint64_t Checksum64Avx2(const void* data, size_t bytes, uint64_t seed) noexcept {
  return XXH3_64bits_withSeed(data, bytes, seed);
}

}  // namespace quorvel
#endif
