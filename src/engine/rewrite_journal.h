// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel {

// Told by the rewrite pass about each block before and after it is written at its new place, so
// that an interrupted pass can be finished from a record of it.
class RewriteJournal {
 public:
  virtual ~RewriteJournal() = default;
  // `source` is the block as read from its old place (not yet scaled); the write that follows
  // destroys its first `overlapBytes` bytes at that old place.
  virtual void BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                                size_t overlapBytes) = 0;
  virtual void AfterBlockWrite(int64_t block) = 0;
};

}  // namespace quorvel
