// SPDX-License-Identifier: MIT
#include "job/pass_backup.h"

#include <algorithm>

#include "platform/checksum.h"

namespace quorvel {
namespace {

// Finds the source bytes that a compaction in steps would overwrite too early, and stores, checks
// and gives back their copies in the journal. BackupRangesOf yields the ranges in ascending order,
// and Add places each directly after the one before, so the backup is one run without gaps. Write
// and ChecksumIs must cut that run at the same multiples of kPieceBytes, since the checksum is
// chained piece by piece. Overlay's binary search relies on the order of the ranges.
constexpr int64_t kPieceBytes = int64_t{1} << 20;

void Add(std::vector<BackupRange>& ranges, int64_t from, int64_t to) {
  if (!ranges.empty() && ranges.back().to == from) {
    ranges.back().to = to;
    return;
  }
  // A range's place is the sum of the lengths before it; one that continues the last range was
  // merged above.
  const int64_t at = ranges.empty() ? 0 : ranges.back().at + ranges.back().to - ranges.back().from;
  ranges.push_back({from, to, at});
}

}  // namespace

std::vector<BackupRange> BackupRangesOf(int64_t passBytes, int64_t shiftBytes, int64_t groupBytes,
                                        int32_t steps) {
  std::vector<BackupRange> ranges;
  // Bytes whose source lies past the end of the pass's writes are never destroyed.
  const int64_t limit = passBytes - shiftBytes;
  for (int64_t group = 0; group * groupBytes < limit; ++group) {
    const int64_t groupFrom = group * groupBytes;
    const int64_t groupTo = std::min(groupFrom + groupBytes, limit);
    // The groups whose writes destroy the sources of this group's bytes.
    for (int64_t writer = (groupFrom + shiftBytes) / groupBytes;
         writer * groupBytes - shiftBytes < groupTo; ++writer) {
      const int64_t from = std::max(groupFrom, writer * groupBytes - shiftBytes);
      const int64_t to = std::min(groupTo, (writer + 1) * groupBytes - shiftBytes);
      // With a pass of 100, shift 10, groups of 10 and 3 steps, group 2 (step 2) loses its source
      // to group 3 (step 0) and is kept; in all, [20, 30), [50, 60) and [80, 90) are.
      if (from < to && group % steps >= writer % steps) Add(ranges, from, to);
    }
  }
  return ranges;
}

int64_t BackupBytesOf(const std::vector<BackupRange>& ranges) {
  return ranges.empty() ? 0 : ranges.back().at + ranges.back().to - ranges.back().from;
}

uint64_t PassBackup::Write(
    const std::function<void(int64_t, std::span<unsigned char>)>& readSource) {
  const int64_t total = BackupBytesOf(ranges_);
  std::vector<unsigned char> piece(static_cast<size_t>(std::min(total, kPieceBytes)));
  uint64_t chained = Checksum64(nullptr, 0);
  size_t filled = 0;
  int64_t written = 0;
  for (const BackupRange& range : ranges_) {
    for (int64_t at = range.from; at < range.to;) {
      const auto n = static_cast<size_t>(
          std::min<int64_t>(range.to - at, static_cast<int64_t>(piece.size() - filled)));
      readSource(at, std::span(piece).subspan(filled, n));
      filled += n;
      at += static_cast<int64_t>(n);
      // Short ranges gather in one piece, and a write happens when it is full or holds the last
      // bytes of the backup.
      if (filled == piece.size() || written + static_cast<int64_t>(filled) == total) {
        journal_.WriteAt(position_ + written, piece.data(), filled);
        chained = Checksum64(piece.data(), filled, chained);
        written += static_cast<int64_t>(filled);
        filled = 0;
      }
    }
  }
  return chained;
}

void PassBackup::Overlay(int64_t position, std::span<unsigned char> bytes) {
  const int64_t end = position + static_cast<int64_t>(bytes.size());
  // Searching by `to` also finds a range that began before `position` but reaches past it.
  auto range = std::upper_bound(ranges_.begin(), ranges_.end(), position,
                                [](int64_t at, const BackupRange& r) { return at < r.to; });
  for (; range != ranges_.end() && range->from < end; ++range) {
    const int64_t from = std::max(range->from, position);
    const int64_t to = std::min(range->to, end);
    journal_.ReadAt(position_ + range->at + (from - range->from), bytes.data() + (from - position),
                    static_cast<size_t>(to - from));
  }
}

bool PassBackup::ChecksumIs(uint64_t checksum) {
  const int64_t total = BackupBytesOf(ranges_);
  std::vector<unsigned char> piece(static_cast<size_t>(std::min(total, kPieceBytes)));
  uint64_t chained = Checksum64(nullptr, 0);
  for (int64_t done = 0; done < total; done += kPieceBytes) {
    const auto n = static_cast<size_t>(std::min(kPieceBytes, total - done));
    journal_.ReadAt(position_ + done, piece.data(), n);
    chained = Checksum64(piece.data(), n, chained);
  }
  return chained == checksum;
}

}  // namespace quorvel
