// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/posix_file.h"

namespace quorvel {

// Bytes [from, to) of the pass's audio (counted from its start), kept at `at` in the backup.
struct BackupRange {
  int64_t from = 0;
  int64_t to = 0;
  int64_t at = 0;

  bool operator==(const BackupRange&) const = default;
};

// What a compaction in steps (PassSchedule) keeps of its source before its first write: a pass of
// `passBytes` moved down by `shiftBytes`, in groups of `groupBytes` (at most the shift), group g
// written in step g mod `steps`. The write of the group at audio byte y + shift destroys the
// source of byte y; where that group's step is not later than y's own (the last step's groups,
// whose sources the first step overwrites, and any byte whose source lies two groups on), the
// byte is kept. Every other byte is written before its source is destroyed, and its source is
// still there while its step runs. About passBytes / steps bytes in all.
std::vector<BackupRange> BackupRangesOf(int64_t passBytes, int64_t shiftBytes, int64_t groupBytes,
                                        int32_t steps);
int64_t BackupBytesOf(const std::vector<BackupRange>& ranges);

// The backup as the journal stores it (its ranges one after the other at `position` of
// `journal`, which outlives it): read a piece at a time, never held whole.
class PassBackup {
 public:
  PassBackup(PosixFile& journal, int64_t position, std::vector<BackupRange> ranges)
      : journal_(journal), position_(position), ranges_(std::move(ranges)) {}

  const std::vector<BackupRange>& Ranges() const { return ranges_; }
  // Writes the backup: each range's bytes as `readSource(position, bytes)` gives them (audio bytes
  // from `position`, as the edit found them). Returns its checksum, chained over pieces of 1 MiB
  // as ChecksumIs reads them.
  uint64_t Write(const std::function<void(int64_t, std::span<unsigned char>)>& readSource);
  // Lays the kept bytes among audio bytes [position, position + bytes.size()) over `bytes`.
  // Raises IoError.
  void Overlay(int64_t position, std::span<unsigned char> bytes);
  // Whether the stored backup's checksum is `checksum`, read a piece at a time.
  bool ChecksumIs(uint64_t checksum);

 private:
  PosixFile& journal_;
  int64_t position_;
  std::vector<BackupRange> ranges_;
};

}  // namespace quorvel
