// SPDX-License-Identifier: MIT
// Is this the same file: the key of two looks while the program runs (a path, a hard link, a
// symbolic link, a bind mount), and the identity a journal kept against the file's now (a
// replaced file, a remount under another device number).

#include "platform/file_identity.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix_file.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

FileIdentity IdentityOf(const std::string& path) {
  PosixFile file;
  file.OpenForReading(path);
  return file.Identity();
}

TEST(FileKey, EveryNameOfAFileHasItsKeyAndNoOtherFileDoes) {
  test::TempDir dir;
  const std::string path = dir.Write("song.wav", std::vector<uint8_t>(10, 1));
  fs::create_hard_link(path, dir.File("link.wav"));
  fs::create_symlink("song.wav", dir.File("symlink.wav"));
  dir.Write("other.wav", std::vector<uint8_t>(10, 1));
  const std::optional<FileKey> song = FileKeyAt(path);
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(FileKeyAt(dir.Path() + "/./song.wav"), song);
  EXPECT_EQ(FileKeyAt(dir.File("link.wav")), song);
  EXPECT_EQ(FileKeyAt(dir.File("symlink.wav")), song);
  EXPECT_NE(FileKeyAt(dir.File("other.wav")), song);
  EXPECT_EQ(FileKeyAt(dir.File("missing.wav")), std::nullopt);
  // The open file's identity carries the same key.
  EXPECT_EQ(IdentityOf(dir.File("symlink.wav")).Key(), *song);
}

// A file renamed over the path is another file, even with the same bytes.
TEST(FileKey, AFileRenamedOverThePathIsAnotherFile) {
  test::TempDir dir;
  const std::string path = dir.Write("song.wav", std::vector<uint8_t>(10, 1));
  const std::optional<FileKey> before = FileKeyAt(path);
  const FileIdentity identityBefore = IdentityOf(path);
  PosixFile kept;  // keeps the old inode in use, so its number can't be given to the new file
  kept.OpenForReading(path);
  fs::rename(dir.Write("new.wav", std::vector<uint8_t>(10, 1)), path);
  EXPECT_NE(FileKeyAt(path), before);
  EXPECT_EQ(MatchIdentity(identityBefore, IdentityOf(path)), IdentityMatch::kDifferent);
}

// What a child that bind-mounts a folder found; kNoMount where the system lets it mount nothing.
enum BindResult { kBoundSame = 0, kBoundDifferent = 1, kNoMount = 77 };

// In a mount namespace of its own (the test's mounts never reach the system's), `folder` is
// mounted again at `mountPoint`, and the file `name` is looked at by both paths.
BindResult LookThroughBindMount(const std::string& folder, const std::string& mountPoint,
                                const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(kNoMount);
    }
    const std::optional<FileKey> direct = FileKeyAt(folder + "/" + name);
    const std::optional<FileKey> bound = FileKeyAt(mountPoint + "/" + name);
    const bool same = direct && bound && *direct == *bound &&
                      MatchIdentity(IdentityOf(folder + "/" + name),
                                    IdentityOf(mountPoint + "/" + name)) == IdentityMatch::kSame;
    ::_exit(same ? kBoundSame : kBoundDifferent);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kNoMount;
  return static_cast<BindResult>(WEXITSTATUS(status));
}

TEST(FileKey, ABindMountLeadsToTheSameFile) {
  test::TempDir dir;
  fs::create_directory(dir.File("music"));
  fs::create_directory(dir.File("mounted"));
  test::WriteFileBytes(dir.File("music/song.wav"), std::vector<uint8_t>(10, 1));
  const BindResult result =
      LookThroughBindMount(dir.File("music"), dir.File("mounted"), "song.wav");
  if (result == kNoMount) GTEST_SKIP() << "this system lets the test mount nothing";
  EXPECT_EQ(result, kBoundSame);
}

// The identity a journal kept, against the file's now. A field a side does not report is only
// compared where both report it.
struct IdentityCase {
  const char* name;
  FileIdentity recorded;
  FileIdentity now;
  IdentityMatch match;
};

constexpr FileIdentity kKept{.device = 8,
                             .inode = 1234,
                             .fileSystem = 0x5151,
                             .generation = 77,
                             .birthSeconds = 1700000000,
                             .birthNanoseconds = 500,
                             .hasGeneration = true,
                             .hasBirth = true};

FileIdentity With(FileIdentity identity, auto change) {
  change(identity);
  return identity;
}

const IdentityCase kIdentityCases[] = {
    {.name = "Unchanged", .recorded = kKept, .now = kKept, .match = IdentityMatch::kSame},
    {.name = "AnotherInodeNumber",
     .recorded = kKept,
     .now = With(kKept, [](FileIdentity& i) { i.inode += 1; }),
     .match = IdentityMatch::kDifferent},
    {.name = "AnotherGeneration",
     .recorded = kKept,
     .now = With(kKept, [](FileIdentity& i) { i.generation += 1; }),
     .match = IdentityMatch::kDifferent},
    {.name = "AnotherGenerationNotReportedNow",
     .recorded = kKept,
     .now = With(kKept,
                 [](FileIdentity& i) {
                   i.generation = 0;
                   i.hasGeneration = false;
                 }),
     .match = IdentityMatch::kSame},
    {.name = "ABirthOneNanosecondLater",
     .recorded = kKept,
     .now = With(kKept, [](FileIdentity& i) { i.birthNanoseconds += 1; }),
     .match = IdentityMatch::kDifferent},
    {.name = "ABirthOneSecondLater",
     .recorded = kKept,
     .now = With(kKept, [](FileIdentity& i) { i.birthSeconds += 1; }),
     .match = IdentityMatch::kDifferent},
    {.name = "AnotherBirthNotRecorded",
     .recorded = With(kKept,
                      [](FileIdentity& i) {
                        i.birthSeconds = 0;
                        i.hasBirth = false;
                      }),
     .now = kKept,
     .match = IdentityMatch::kSame},
    // A remount under another device number of a file system whose id stays with the disk.
    {.name = "RemountedKeepingTheFileSystemId",
     .recorded = kKept,
     .now = With(kKept, [](FileIdentity& i) { i.device += 3; }),
     .match = IdentityMatch::kSame},
    // ... and of one whose id follows the device: the generation or the birth tells.
    {.name = "RemountedWithTheGeneration",
     .recorded = With(kKept, [](FileIdentity& i) { i.hasBirth = false; }),
     .now = With(kKept,
                 [](FileIdentity& i) {
                   i.device += 3;
                   i.fileSystem += 3;
                   i.hasBirth = false;
                 }),
     .match = IdentityMatch::kSame},
    {.name = "RemountedWithTheBirth",
     .recorded = With(kKept, [](FileIdentity& i) { i.hasGeneration = false; }),
     .now = With(kKept,
                 [](FileIdentity& i) {
                   i.device += 3;
                   i.fileSystem += 3;
                   i.hasGeneration = false;
                 }),
     .match = IdentityMatch::kSame},
    {.name = "RemountedWithTheGenerationOnOneSideOnly",
     .recorded = With(kKept, [](FileIdentity& i) { i.hasBirth = false; }),
     .now = With(kKept,
                 [](FileIdentity& i) {
                   i.device += 3;
                   i.fileSystem += 3;
                   i.hasBirth = false;
                   i.hasGeneration = false;
                 }),
     .match = IdentityMatch::kUnproven},
    {.name = "RemountedWithNothingToTellBy",
     .recorded = With(kKept,
                      [](FileIdentity& i) {
                        i.hasBirth = false;
                        i.hasGeneration = false;
                      }),
     .now = With(kKept,
                 [](FileIdentity& i) {
                   i.device += 3;
                   i.fileSystem += 3;
                   i.hasBirth = false;
                   i.hasGeneration = false;
                 }),
     .match = IdentityMatch::kUnproven},
    {.name = "RemountedAndAnotherGeneration",
     .recorded = kKept,
     .now = With(kKept,
                 [](FileIdentity& i) {
                   i.device += 3;
                   i.fileSystem += 3;
                   i.generation += 1;
                 }),
     .match = IdentityMatch::kDifferent},
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
  *os << c.name;
}

class MatchIdentityCases : public testing::TestWithParam<IdentityCase> {};

TEST_P(MatchIdentityCases, TellsTheFileByWhatBothSidesReport) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(MatchIdentity(c.recorded, c.now), c.match);
}

INSTANTIATE_TEST_SUITE_P(Identities, MatchIdentityCases, testing::ValuesIn(kIdentityCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quorvel
