// SPDX-License-Identifier: MIT
// The backup of a compaction in steps: exactly the bytes whose source a write of the same or an
// earlier step destroys, found here by playing the schedule's writes over the file's places.
#include "job/pass_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/pass_schedule.h"

namespace quorvel {
namespace {

struct StepCase {
  const char* name;
  int64_t passBytes;
  int64_t shiftBytes;
  int64_t blockBytes;
  int64_t groupBlocks;
  int32_t steps;
};

const StepCase kCases[] = {
    {"groups as long as the shift", 10000, 100, 100, 1, 4},
    {"groups a little shorter than the shift", 10000, 103, 50, 2, 4},
    {"groups of three blocks", 9999, 310, 100, 3, 5},
    {"a last group that is short", 1050, 100, 100, 1, 3},
    {"fewer groups than steps", 450, 100, 100, 1, 16},
    {"two steps", 1000, 100, 100, 1, 2},
    // The last bytes of a group whose source lies two groups on: in the same step with two steps.
    {"two steps, groups a little shorter than the shift", 1000, 103, 50, 2, 2},
    {"one group", 90, 100, 90, 1, 1},
    {"a shift longer than the pass", 500, 600, 300, 2, 2},
};

// For each place of the file from the canonical offset (0 here) on, the step whose write lands
// there: byte y of the audio is written at place y, its source is at place y + shift.
std::vector<int32_t> StepOfEachPlace(const StepCase& c) {
  const int64_t blocks = (c.passBytes + c.blockBytes - 1) / c.blockBytes;
  const PassSchedule schedule(blocks, c.groupBlocks, c.steps);
  std::vector<int32_t> step(static_cast<size_t>(c.passBytes + c.shiftBytes),
                            std::numeric_limits<int32_t>::max());
  for (int64_t turn = 0; turn < blocks; ++turn) {
    const int64_t block = schedule.BlockAt(turn);
    const int64_t end = std::min(c.passBytes, (block + 1) * c.blockBytes);
    for (int64_t at = block * c.blockBytes; at < end; ++at) {
      step[static_cast<size_t>(at)] = schedule.StepOf(block);
    }
  }
  return step;
}

TEST(PassBackup, KeepsEveryByteWhoseSourceIsWrittenNoLaterThanItself) {
  for (const StepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> step = StepOfEachPlace(c);
    std::vector<bool> kept(static_cast<size_t>(c.passBytes), false);
    const std::vector<BackupRange> ranges =
        BackupRangesOf(c.passBytes, c.shiftBytes, c.groupBlocks * c.blockBytes, c.steps);
    int64_t at = 0;
    for (const BackupRange& range : ranges) {
      ASSERT_EQ(range.at, at) << "the ranges lie one after the other in the backup";
      ASSERT_LT(range.from, range.to);
      for (int64_t y = range.from; y < range.to; ++y) kept[static_cast<size_t>(y)] = true;
      at += range.to - range.from;
    }
    EXPECT_EQ(BackupBytesOf(ranges), at);
    for (int64_t y = 0; y < c.passBytes; ++y) {
      const int32_t own = step[static_cast<size_t>(y)];
      const int32_t sourceWritten = step[static_cast<size_t>(y + c.shiftBytes)];
      ASSERT_EQ(kept[static_cast<size_t>(y)], sourceWritten <= own) << "byte " << y;
    }
  }
}

// About one step's share of the pass: the last step's groups, and a few bytes of the steps before
// where groups are shorter than the shift.
TEST(PassBackup, HoldsAboutOneStepsShare) {
  EXPECT_EQ(BackupBytesOf(BackupRangesOf(16000, 100, 100, 16)), 1000 - 100);
  EXPECT_EQ(BackupBytesOf(BackupRangesOf(16000, 103, 100, 16)), 1000 - 100 + 3 * 9);
}

}  // namespace
}  // namespace quorvel
