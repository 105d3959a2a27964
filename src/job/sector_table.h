// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "job/sector_hashes.h"
#include "platform/posix_file.h"

namespace quorvel {

// The table of sector hashes of a synced scaling in place, as the journal stores it (one
// SectorHash per sector of the pass, in order; or, for a gain that can be undone, only the hash
// of each sector before the scaling). It is written and read in pieces, never held
// whole: memory stays bounded whatever the file's size. Its checksum is chained over the pieces
// in order, so that it can be checked a piece at a time.
inline constexpr int64_t kTablePieceSectors = 2048;  // the hashes of 1 MiB of audio
inline constexpr int64_t kTablePieceBytes = kTablePieceSectors * kSectorBytes;
// The threads that scale and hash the pieces of a pass side by side, at most.
inline constexpr int64_t kHashThreads = 4;

// Chains the checksum of the table's next piece onto `checksum` (0 before the first piece).
uint64_t ChainTablePiece(uint64_t checksum, std::span<const SectorHash> piece);
uint64_t ChainTablePiece(uint64_t checksum, std::span<const uint64_t> piece);

class SectorTable {
 public:
  // The table of `sectors` hashes at `position` of `journal` (which outlives it); `beforeOnly`:
  // of the sectors before the scaling only.
  SectorTable(PosixFile& journal, int64_t position, int64_t sectors, bool beforeOnly = false)
      : journal_(journal), position_(position), sectors_(sectors), beforeOnly_(beforeOnly) {}

  // Whether the stored table's checksum is `checksum`, read a piece at a time.
  bool ChecksumIs(uint64_t checksum);
  // The hashes of `count` sectors from sector `first`, read from the journal; valid until the
  // next call. Raises IoError.
  std::span<const SectorHash> Read(int64_t first, int64_t count);
  // The same of a table of the hashes before the scaling only.
  std::span<const uint64_t> ReadBefore(int64_t first, int64_t count);
  int64_t Sectors() const { return sectors_; }
  bool BeforeOnly() const { return beforeOnly_; }

 private:
  PosixFile& journal_;
  int64_t position_;
  int64_t sectors_;
  bool beforeOnly_;
  std::vector<SectorHash> buffer_;
  std::vector<uint64_t> beforeBuffer_;
};

}  // namespace quorvel
