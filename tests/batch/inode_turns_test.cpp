// SPDX-License-Identifier: MIT
// The turns of a batch's files that are one file: the edits of an inode run in the files' order.

#include "batch/inode_turns.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

constexpr Inode kSong{.device = 1, .number = 10};
constexpr Inode kOther{.device = 1, .number = 11};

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

TEST(InodeTurns, APathItsHardLinkAndASymbolicLinkAreOneInode) {
  test::TempDir dir;
  const std::string path = dir.Write("song.wav", std::vector<uint8_t>(10, 1));
  std::filesystem::create_hard_link(path, dir.File("link.wav"));
  std::filesystem::create_symlink("song.wav", dir.File("symlink.wav"));
  dir.Write("other.wav", std::vector<uint8_t>(10, 1));
  const std::optional<Inode> song = InodeOf(path);
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(InodeOf(dir.File("link.wav")), song);
  EXPECT_EQ(InodeOf(dir.File("symlink.wav")), song);
  EXPECT_NE(InodeOf(dir.File("other.wav")), song);
  EXPECT_EQ(InodeOf(dir.File("missing.wav")), std::nullopt);
}

}  // namespace
}  // namespace quorvel
