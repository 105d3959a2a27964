// SPDX-License-Identifier: MIT
// The turns of a batch's files that are one file: the edits of an inode run in the files' order.

#include "batch/inode_turns.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

constexpr FileKey kSong{.device = 1, .inode = 10};
constexpr FileKey kOther{.device = 1, .inode = 11};

// Files 0, 1 and 2 are one file, 3 is another: a later path of the file waits for every earlier
// one, also for one that is still waiting itself, however the workers are woken.
TEST(InodeTurns, APathWaitsForEveryEarlierPathOfItsFile) {
  InodeTurns turns;
  turns.Take(0, kSong);
  turns.Take(1, kSong);
  turns.Take(2, kSong);
  turns.Take(3, kOther);
  EXPECT_TRUE(turns.MayStart(0));
  EXPECT_FALSE(turns.MayStart(1));
  EXPECT_FALSE(turns.MayStart(2));
  EXPECT_TRUE(turns.MayStart(3)) << "another file does not wait";

  turns.Finish(0);
  EXPECT_TRUE(turns.MayStart(1));
  EXPECT_FALSE(turns.MayStart(2)) << "file 1 has not started yet: file 2 comes after it";

  turns.Finish(1);
  EXPECT_TRUE(turns.MayStart(2));
}

// A path that could not be looked up is no file of the others: it waits for nothing, and
// nothing waits for it.
TEST(InodeTurns, AnUnknownFileWaitsForNothing) {
  InodeTurns turns;
  turns.Take(0, std::nullopt);
  turns.Take(1, kSong);
  turns.Take(2, std::nullopt);
  EXPECT_TRUE(turns.MayStart(1));
  EXPECT_TRUE(turns.MayStart(2));
}

}  // namespace
}  // namespace quorvel
