// SPDX-License-Identifier: MIT
#include "platform/file_attributes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The mode decides for root too; for its owner a file is also read-only when the owner's own
// write bit is missing (access() asks for this user's right, which root has whenever any write
// bit is set).
TEST(FileAttributes, ReadOnlyWhenNobodyOrThisUserMayNotWrite) {
  test::TempDir dir;
  const std::string path = dir.Write("a.wav", {1});
  const bool root = ::geteuid() == 0;
  struct Case {
    fs::perms mode;
    bool readOnly;
  };
  const Case cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, false},
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
      {fs::perms::none, true},
      {fs::perms::owner_write, false},
      {fs::perms::owner_read | fs::perms::group_write, !root},
      {fs::perms::owner_read | fs::perms::others_write, !root},
  };
  for (const Case& c : cases) {
    fs::permissions(path, c.mode);
    SCOPED_TRACE(static_cast<int>(c.mode));
    const int attributes = FileAttributes(path);
    EXPECT_NE(attributes, -1);
    EXPECT_EQ((attributes & kAttributeReadOnly) != 0, c.readOnly);
  }
}

TEST(FileAttributes, MinusOneWhenTheFileCannotBeQueried) {
  test::TempDir dir;
  dir.Write("a.wav", {1});
  EXPECT_EQ(FileAttributes(dir.File("missing.wav")), -1);
  EXPECT_EQ(FileAttributes(dir.File("a.wav/x.wav")), -1);
  EXPECT_EQ(FileAttributes(""), -1);
  EXPECT_EQ(FileAttributes(dir.File(std::string(300, 'a'))), -1);
}

}  // namespace
}  // namespace quorvel
