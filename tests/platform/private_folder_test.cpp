// SPDX-License-Identifier: MIT
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/io_error.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type but keeps the set-id and sticky bits, so a comparison with 0700 also fails when
// one of those is set. If lstat fails, the expectation is recorded and the zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Pads to four digits so that trace messages read like the literals: 0755 gives "0755" and 01777
// gives "1777".
std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The text of the IoError that `call` raises; empty when it raises none.
template <typename Call>
std::string ErrorOf(Call call) {
  // Only IoError is turned into text; another exception type leaves this function and fails the
  // test that called it.
  try {
    call();
  } catch (const IoError& error) {
    return error.what();
  }
  return {};
}

TEST(PrivateFolder, IsMadeWithItsParentsForTheUserAlone) {
  test::TempDir dir;
  const std::string folder = dir.File("state/deep/quorvel");
  EXPECT_FALSE(CheckPrivateFolder(folder, "the journal folder"));
  // Looks at the topmost missing parent, so a folder made at any level of the path would show.
  EXPECT_FALSE(fs::exists(dir.File("state"))) << "a check made something";
  MakePrivateFolder(folder, "the journal folder");
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(dir.File("state")), 0700u);
  EXPECT_TRUE(CheckPrivateFolder(folder, "the journal folder"));
}

// One that its group or others may enter or read is tightened, whoever of them may.
TEST(PrivateFolder, IsTightenedWhenAnyoneElseMayUseIt) {
  test::TempDir dir;
  const std::string folder = dir.File("quorvel");
  // 0705 and 0701 open the folder to others only, 0750 and 0710 to the group only, and 0701 and
  // 0710 grant entry without reading. 0700 is already right and must stay as it is.
  for (const mode_t mode : {0755, 0705, 0750, 0701, 0710, 0700}) {
    SCOPED_TRACE("mode " + Octal(mode));
    fs::create_directory(folder);
    // Set by chmod because the mode of a newly created folder depends on the umask.
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    MakePrivateFolder(folder, "the journal folder");
    EXPECT_EQ(ModeOf(folder), 0700u);
    fs::remove(folder);
  }
}

TEST(PrivateFolder, ASymbolicLinkIsRefusedAndItsTargetLeftAlone) {
  test::TempDir dir;
  fs::create_directory(dir.File("elsewhere"));
  // A mode that would be tightened to 0700 if the link were followed, so the last expectation can
  // tell.
  ASSERT_EQ(::chmod(dir.File("elsewhere").c_str(), 0755), 0);
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("quorvel"));
  const std::string folder = dir.File("quorvel");
  EXPECT_EQ(ErrorOf([&] { MakePrivateFolder(folder, "the journal folder"); }),
            "the journal folder " + folder + " is a symbolic link");
  EXPECT_EQ(ErrorOf([&] { CheckPrivateFolder(folder, "the journal folder"); }),
            "the journal folder " + folder + " is a symbolic link");
  EXPECT_EQ(ModeOf(dir.File("elsewhere")), 0755u) << "the link's target was changed";
}

TEST(PrivateFolder, AFileInItsPlaceIsNamedWithTheSystemsReason) {
  test::TempDir dir;
  const std::string folder = dir.Write("quorvel", {1, 2, 3});
  EXPECT_EQ(ErrorOf([&] { MakePrivateFolder(folder, "the journal folder"); }),
            "the journal folder " + folder + ": Not a directory");
  // Here the file stands where a parent should be. Only its path is looked for, not the exact
  // wording; a call that raised nothing gives an empty text and fails too.
  const std::string below = dir.File("quorvel/inner");
  EXPECT_NE(ErrorOf([&] { MakePrivateFolder(below, "the journal folder"); }).find(folder),
            std::string::npos);
}

TEST(PrivateFolder, AFolderOrParentOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  test::TempDir dir;
  const uid_t other = 65534;
  // The folder itself.
  const std::string folder = dir.File("quorvel");
  fs::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), other, other), 0);
  EXPECT_EQ(ErrorOf([&] { MakePrivateFolder(folder, "the journal folder"); }),
            "the journal folder " + folder + " belongs to another user");
  // Its parent (root with another user's HOME, after su without -).
  const std::string parent = dir.File("home");
  fs::create_directory(parent);
  ASSERT_EQ(::chown(parent.c_str(), other, other), 0);
  EXPECT_EQ(ErrorOf([&] { MakePrivateFolder(parent + "/quorvel", "the journal folder"); }),
            "the folder " + parent + " of the journal folder belongs to another user");
  // The refusal has to come before anything is created.
  EXPECT_FALSE(fs::exists(parent + "/quorvel")) << "a folder was made in it";
}

// A parent that its group or others may write is refused, unless its sticky bit keeps them to
// their own entries; one that they may only read and enter is not.
TEST(PrivateFolder, AParentOthersMayChangeIsRefusedUnlessSticky) {
  test::TempDir dir;
  const std::string parent = dir.File("shared");
  // 0775 lets only the group write and 0757 only others, so each bit must cause a refusal by
  // itself.
  const struct {
    mode_t mode;
    bool refused;
  } kParents[] = {{0777, true},   {0775, true},   {0757, true},  {0755, false},
                  {01777, false}, {01775, false}, {0705, false}, {0750, false}};
  for (const auto& c : kParents) {
    SCOPED_TRACE("parent mode " + Octal(c.mode));
    fs::create_directory(parent);
    // A usual umask such as 022 would turn 0777 into 0755 at creation and hide the case.
    ASSERT_EQ(::chmod(parent.c_str(), c.mode), 0);
    const std::string error =
        ErrorOf([&] { MakePrivateFolder(parent + "/quorvel", "the journal folder"); });
    EXPECT_EQ(error, c.refused ? "the folder " + parent +
                                     " of the journal folder may be changed by other users"
                               : "");
    EXPECT_EQ(fs::exists(parent + "/quorvel"), !c.refused);
    ASSERT_EQ(::chmod(parent.c_str(), 0700), 0);
    // Accepted modes leave the new folder inside, so a plain remove would fail on the parent.
    fs::remove_all(parent);
  }
}

}  // namespace
}  // namespace quorvel
