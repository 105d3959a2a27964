// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// The order in which the rewrite pass writes its blocks (all of one length, block k at its own
// place, the last one shorter). In order: block k at turn k. In steps: the blocks form groups of
// `groupBlocks` consecutive blocks, group g belongs to step g mod `steps`, and the steps come one
// after the other, each with its groups in ascending order. A compaction made safe against power
// loss writes in steps whose groups are no longer than its shift: a group's write then destroys
// only the source of earlier groups, which an earlier step has written (or the journal keeps).
class PassSchedule {
 public:
  // `blocks` blocks in order.
  static PassSchedule InOrder(int64_t blocks) { return PassSchedule(blocks, 1, 1); }
  // `groupBlocks` >= 1 and `steps` >= 1 (one step: in order).
  PassSchedule(int64_t blocks, int64_t groupBlocks, int32_t steps);

  int64_t Blocks() const { return blocks_; }
  int64_t GroupBlocks() const { return groupBlocks_; }
  int32_t Steps() const { return static_cast<int32_t>(stepStarts_.size()) - 1; }
  int32_t StepOf(int64_t block) const {
    return static_cast<int32_t>(block / groupBlocks_ % Steps());
  }
  // The turn at which step `step` begins (Blocks() for step Steps()).
  int64_t FirstTurnOf(int32_t step) const { return stepStarts_[static_cast<size_t>(step)]; }
  // The block written at turn `turn` (0 <= turn < Blocks()).
  int64_t BlockAt(int64_t turn) const;
  // The first and the last block that step `step` writes (none: -1 for both).
  int64_t FirstBlockOf(int32_t step) const;
  int64_t LastBlockOf(int32_t step) const;

 private:
  int64_t blocks_;
  int64_t groupBlocks_;
  std::vector<int64_t> stepStarts_;  // turns, one per step and one past the last
};

}  // namespace quorvel
