#include "platform/file_attributes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(FileAttributes, ReadOnlyOnlyWhenNobodyMayWrite) {
  test::TempDir dir;
  const std::string path = dir.Write("a.wav", {1});
  struct Case {
    fs::perms mode;
    bool readOnly;
  };
  const Case cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, false},
      {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
      {fs::perms::none, true},
      {fs::perms::owner_read | fs::perms::group_write, false},
      {fs::perms::owner_read | fs::perms::others_write, false},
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
