// SPDX-License-Identifier: MIT
#include "engine/pass_schedule.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel {
namespace {

// Maps the turns of a write pass to blocks: the constructor stores the turn at which each step
// starts, and BlockAt searches those starts for the step of a turn and works out the group and
// block from there.
int64_t CeilDiv(int64_t value, int64_t unit) {
  return (value + unit - 1) / unit;
}

}  // namespace

PassSchedule::PassSchedule(int64_t blocks, int64_t groupBlocks, int32_t steps)
    : blocks_(blocks), groupBlocks_(groupBlocks) {
  if (blocks < 0 || groupBlocks < 1 || steps < 1) {
    throw std::logic_error("PassSchedule: no such schedule");
  }
  const int64_t groups = CeilDiv(blocks, groupBlocks);
  stepStarts_.push_back(0);
  for (int32_t step = 0; step < steps; ++step) {
    // Its groups step, step + steps, ...; only the last group of the pass may be short.
    const int64_t stepGroups = step < groups ? CeilDiv(groups - step, steps) : 0;
    int64_t stepBlocks = stepGroups * groupBlocks;
    // The step that owns the last group gives up the blocks this group lacks. 10 blocks in groups
    // of 3 and 2 steps make 4 groups; step 1 gets 2 * 3 - 2 = 4 blocks, and the starts are 0, 6,
    // 10.
    if (stepGroups > 0 && (groups - 1) % steps == step) {
      stepBlocks -= groups * groupBlocks - blocks;
    }
    stepStarts_.push_back(stepStarts_.back() + stepBlocks);
  }
}

int64_t PassSchedule::BlockAt(int64_t turn) const {
  const auto next = std::upper_bound(stepStarts_.begin(), stepStarts_.end(), turn);
  const auto step = static_cast<int64_t>(next - stepStarts_.begin()) - 1;
  const int64_t within = turn - stepStarts_[static_cast<size_t>(step)];
  // With those starts, turn 9 lies 3 turns into step 1: group 1 + 3 / 3 * 2 = 3, block 9. The
  // division holds because a short group comes last in its step.
  const int64_t group = step + within / groupBlocks_ * Steps();
  return group * groupBlocks_ + within % groupBlocks_;
}

int64_t PassSchedule::FirstBlockOf(int32_t step) const {
  return FirstTurnOf(step) < FirstTurnOf(step + 1) ? BlockAt(FirstTurnOf(step)) : -1;
}

int64_t PassSchedule::LastBlockOf(int32_t step) const {
  return FirstTurnOf(step) < FirstTurnOf(step + 1) ? BlockAt(FirstTurnOf(step + 1) - 1) : -1;
}

}  // namespace quorvel
