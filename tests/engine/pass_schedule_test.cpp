// SPDX-License-Identifier: MIT
// The order of the rewrite pass's blocks: in order, or in steps of interleaved groups.
#include "engine/pass_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

std::vector<int64_t> Order(const PassSchedule& schedule) {
  std::vector<int64_t> order;
  for (int64_t turn = 0; turn < schedule.Blocks(); ++turn) order.push_back(schedule.BlockAt(turn));
  return order;
}

TEST(PassSchedule, SmallSchedulesInTheirOrder) {
  const struct {
    int64_t blocks;
    int64_t groupBlocks;
    int32_t steps;
    std::vector<int64_t> order;
    std::vector<int64_t> stepStarts;
  } kCases[] = {
      {5, 1, 1, {0, 1, 2, 3, 4}, {0, 5}},
      // Groups {0,1} {2,3} {4,5} {6}: steps 0, 1, 2, 0.
      {7, 2, 3, {0, 1, 6, 2, 3, 4, 5}, {0, 3, 5, 7}},
      // Groups of one: every third block.
      {8, 1, 3, {0, 3, 6, 1, 4, 7, 2, 5}, {0, 3, 6, 8}},
      // Fewer groups than steps: the last steps write nothing.
      {3, 2, 4, {0, 1, 2}, {0, 2, 3, 3, 3}},
      {0, 1, 2, {}, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    const PassSchedule schedule(c.blocks, c.groupBlocks, c.steps);
    EXPECT_EQ(Order(schedule), c.order) << c.blocks << " blocks";
    std::vector<int64_t> starts;
    for (int32_t step = 0; step <= c.steps; ++step) starts.push_back(schedule.FirstTurnOf(step));
    EXPECT_EQ(starts, c.stepStarts) << c.blocks << " blocks";
  }
}

// Every block once; a step's blocks all in that step, in ascending order; the first and last
// block of a step are those of its first and last turn.
TEST(PassSchedule, EveryBlockOnceStepByStepAscendingWithin) {
  for (const int64_t blocks : {1, 2, 15, 16, 17, 100, 257})
    for (const int64_t groupBlocks : {1, 2, 3, 7})
      for (const int32_t steps : {1, 2, 5, 16}) {
        SCOPED_TRACE(std::to_string(blocks) + " blocks, groups of " + std::to_string(groupBlocks) +
                     ", " + std::to_string(steps) + " steps");
        const PassSchedule schedule(blocks, groupBlocks, steps);
        std::vector<int64_t> order = Order(schedule);
        for (int32_t step = 0; step < steps; ++step) {
          const int64_t from = schedule.FirstTurnOf(step);
          const int64_t to = schedule.FirstTurnOf(step + 1);
          for (int64_t turn = from; turn < to; ++turn) {
            const int64_t block = order[static_cast<size_t>(turn)];
            ASSERT_EQ(block / groupBlocks % steps, step) << "turn " << turn;
            ASSERT_EQ(schedule.StepOf(block), step);
            if (turn > from) {
              ASSERT_GT(block, order[static_cast<size_t>(turn - 1)]);
            }
          }
          EXPECT_EQ(schedule.FirstBlockOf(step), from < to ? order[static_cast<size_t>(from)] : -1);
          EXPECT_EQ(schedule.LastBlockOf(step),
                    from < to ? order[static_cast<size_t>(to - 1)] : -1);
        }
        std::sort(order.begin(), order.end());
        for (int64_t i = 0; i < blocks; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
      }
}

}  // namespace
}  // namespace quorvel
