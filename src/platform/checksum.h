// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// XXH3 (64 bits, libxxhash; inlined and with AVX2 where the processor has it): tells torn or
// stale bytes from the bytes that were written (not a cryptographic hash). Chaining works:
// Checksum64(b, n, Checksum64(a, m)) covers a, then b.
uint64_t Checksum64(const void* data, size_t bytes, uint64_t seed = 0) noexcept;

// The same as Checksum64(data, bytes), for many small pieces (a sector).
uint64_t SectorChecksum(const void* data, size_t bytes) noexcept;

}  // namespace quorvel
