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
  // Puts into `source`, the block as read from its old place, the bytes of its source that an
  // earlier write of the pass destroyed, where the journal keeps them.
  virtual void FillSource(int64_t /*block*/, std::span<unsigned char> /*source*/) {}
  // `written` is the block as it is about to be written (scaled when scaling).
  virtual void BlockReady(int64_t /*block*/, std::span<const unsigned char> /*written*/) {}
  virtual void AfterBlockWrite(int64_t block) = 0;
  // A pass that goes on after an interruption: turns `bytes`, the block as the file holds it now
  // (its write may have begun), into the block as the pass writes it, and returns true; false
  // when the bytes are the block's source as usual.
  virtual bool ResolveBlock(int64_t /*block*/, std::span<unsigned char> /*bytes*/) { return false; }
};

}  // namespace quorvel
