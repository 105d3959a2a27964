// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/gain_inverse.h"
#include "engine/sample_format.h"

namespace quorvel {

// A scaling in place journals, for every sector of the audio (512 bytes from the audio's start;
// the last one may be shorter), a hash of the sector before and after the scaling: recovery
// tells for each sector whether it is still to be scaled, already scaled, or neither.
inline constexpr int64_t kSectorBytes = 512;

struct SectorHash {
  uint64_t before;
  uint64_t after;
};
static_assert(sizeof(SectorHash) == 16);

// The scaling of the pass, one sample at a time the same as a block at once.
struct SectorScaler {
  SampleFormat format;
  int64_t gain = 0;
  double floatGain = 1.0;
  void Scale(unsigned char* bytes, size_t samples) const;
};

// Whether a scaling in place of audio in `format` at `dataOffset`, in blocks of `blockBytes`,
// can be journaled by sector hashes: every sample lies in one sector of the audio and in one
// sector of the disk, blocks hold whole sectors, and a sample torn by a write that stopped
// inside it can be completed (samples of at most 4 bytes). Otherwise the blocks are copied.
bool SectorHashesFit(const SampleFormat& format, int64_t dataOffset, int64_t blockBytes);

// Appends the hash of each sector of `bytes` (starting at a sector).
void HashEachSector(std::span<const unsigned char> bytes, std::vector<uint64_t>& hashes);

// Appends the hashes of the sectors of `before` and `after` (the same bytes before and after
// the scaling, starting at a sector).
void HashSectors(std::span<const unsigned char> before, std::span<const unsigned char> after,
                 std::vector<SectorHash>& hashes);

// Turns `bytes` (sectors as the file holds them, starting at a sector, with their `hashes`)
// into the sectors after the scaling. A sector may be as before, as after, torn by a write that
// stopped inside it (its first bytes written), or, after a power cut, made of the two disk
// sectors it spans (the disk's boundary `diskSplit` bytes into it), each as before or after.
// False when a sector is none of these: the file is not what the edit left.
bool ResolveSectors(std::span<unsigned char> bytes, std::span<const SectorHash> hashes,
                    const SectorScaler& scaler, size_t diskSplit);

// The same from the hashes of the sectors before the scaling alone (`before`), for an integer
// scaling by a gain of at least unity, which `inverse` undoes exactly: a sector as after scales
// back to its hash before, and so does the written part of one the interruption left.
bool ResolveSectorsByInverse(std::span<unsigned char> bytes, std::span<const uint64_t> before,
                             const SectorScaler& scaler, const GainInverse& inverse,
                             size_t diskSplit);

}  // namespace quorvel
