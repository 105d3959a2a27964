// SPDX-License-Identifier: MIT
#include "job/sector_table.h"

#include <algorithm>

#include "platform/checksum.h"

namespace quorvel {

uint64_t ChainTablePiece(uint64_t checksum, std::span<const SectorHash> piece) {
  // The entries are hashed as they lie in memory, which works because SectorHash is exactly 16
  // bytes, with no padding between its two hashes.
  return Checksum64(piece.data(), piece.size_bytes(), checksum);
}

uint64_t ChainTablePiece(uint64_t checksum, std::span<const uint64_t> piece) {
  return Checksum64(piece.data(), piece.size_bytes(), checksum);
}

bool SectorTable::ChecksumIs(uint64_t checksum) {
  // A table of no sectors skips the loop, so it matches only a checksum of 0.
  uint64_t chained = 0;
  for (int64_t first = 0; first < sectors_; first += kTablePieceSectors) {
    // The last piece may be short: 5000 sectors are read as 2048, 2048 and 904.
    const int64_t count = std::min(kTablePieceSectors, sectors_ - first);
    chained = beforeOnly_ ? ChainTablePiece(chained, ReadBefore(first, count))
                          : ChainTablePiece(chained, Read(first, count));
  }
  return chained == checksum;
}

std::span<const SectorHash> SectorTable::Read(int64_t first, int64_t count) {
  buffer_.resize(static_cast<size_t>(count));
  // Entries are 16 bytes here, so sector 2048 starts 32768 bytes past position_.
  journal_.ReadAt(position_ + first * static_cast<int64_t>(sizeof(SectorHash)), buffer_.data(),
                  buffer_.size() * sizeof(SectorHash));
  return buffer_;
}

std::span<const uint64_t> SectorTable::ReadBefore(int64_t first, int64_t count) {
  beforeBuffer_.resize(static_cast<size_t>(count));
  // With 8 bytes an entry, sector 2048 starts 16384 bytes past position_.
  journal_.ReadAt(position_ + first * static_cast<int64_t>(sizeof(uint64_t)), beforeBuffer_.data(),
                  beforeBuffer_.size() * sizeof(uint64_t));
  return beforeBuffer_;
}

}  // namespace quorvel
