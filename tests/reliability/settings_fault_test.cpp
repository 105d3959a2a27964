// SPDX-License-Identifier: MIT
// A save of the settings file that fails part-way (a full disk at every length of the new file, a
// full file system, a read-only file or folder) leaves the previous file as it was and says
// "Unable to write to ./Quorvel.ini".

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "settings/settings_file.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWriteError = "Unable to write to ./Quorvel.ini";

// An old settings file with sections of its own that a save keeps, so that the new file is long.
std::string OldSettingsText(size_t extraLines) {
  std::string text = "; my settings\n[Window]\nLeft=10\n[Trim]\nTrimBegin=1\nCompactFile=0\n";
  for (size_t i = 0; i < extraLines; ++i) text += "; note " + std::to_string(i) + "\n";
  return text + "[Extra]\nKey=Value\n";
}

TrimSettings ChangedSettings() {
  TrimSettings s = DefaultSettings();
  s.trimBegin = false;
  s.compactFile = true;
  s.normalizeLevel = 7;
  s.silenceLevel = 9;
  return s;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// "" when the save raised the write error, otherwise what it did instead.
std::string SaveFails() {
  try {
    SaveSettingsFile(ChangedSettings());
    return "the save did not fail";
  } catch (const SettingsWriteError& error) {
    return std::strcmp(error.what(), kWriteError) == 0 ? ""
                                                       : std::string("wrong text: ") + error.what();
  } catch (const std::exception& error) {
    return std::string("another error: ") + error.what();
  }
}

// The promise after a failed save, checked in the working directory: the error, the old file
// byte for byte, and no temporary file left behind. "" when it holds.
std::string FailedSaveKeepsTheOldFile(const std::string& old) {
  std::string problem = SaveFails();
  if (test::ReadFileText("Quorvel.ini") != old) problem += " the old file changed;";
  if (Names(".") != std::vector<std::string>{"Quorvel.ini"}) problem += " a file was left behind;";
  return problem;
}

// Runs `body` in a child process (for a user or a mount of its own) and returns its report:
// "" for success, "SKIP: why" when the machine does not allow the set-up, else the failure.
std::string InChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(pipeEnds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& error) {
      report = std::string("exception: ") + error.what();
    }
    const ssize_t ignored = ::write(pipeEnds[1], report.data(), report.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child process died";
  return report;
}

void ExpectReport(const std::string& report) {
  if (report.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << report.substr(6);
  EXPECT_EQ(report, "");
}

// Each test runs in a fresh working directory.
class SettingsFaultTest : public testing::Test {
 protected:
  test::TempDir dir_;
  test::WorkingDirectory cwd_{dir_.Path()};
};

// A disk that fills up after L bytes of the new file, for every L short of its whole length.
TEST_F(SettingsFaultTest, AWriteThatStopsAtAnyLengthKeepsTheOldFile) {
  const std::string old = OldSettingsText(20);
  test::WriteFileText("Quorvel.ini", old);
  SaveSettingsFile(ChangedSettings());
  const size_t newSize = test::ReadFileText("Quorvel.ini").size();
  test::WriteFileText("Quorvel.ini", old);
  ASSERT_GT(newSize, old.size());
  for (size_t limit = 0; limit < newSize; ++limit) {
    std::string problem;
    {
      test::ScopedFileSizeLimit full(static_cast<int64_t>(limit));
      problem = FailedSaveKeepsTheOldFile(old);
    }
    ASSERT_EQ(problem, "") << "with room for " << limit << " of " << newSize << " bytes";
  }
  {
    test::ScopedFileSizeLimit full(static_cast<int64_t>(newSize));
    EXPECT_NO_THROW(SaveSettingsFile(ChangedSettings())) << "the whole file fits";
  }
  EXPECT_EQ(LoadSettingsFile(), ChangedSettings());
}

namespace fc = file_calls;
using fc::Call;

// Every call of a save goes through the file layer's seam: the read of the old file, the making,
// write, sync and close of the new one and the rename over the old one, each made to fail in
// turn. A sync that fails is a failed save: the new file may not be on the disk.
TEST_F(SettingsFaultTest, EverySeamCallOfASaveThatFailsKeepsTheOldFile) {
  const std::string old = OldSettingsText(20);
  test::WriteFileText("Quorvel.ini", old);
  fc::ClearFaultPlan();
  SaveSettingsFile(ChangedSettings());
  const std::vector<Call> calls = fc::CallTrace();
  const std::string saved = test::ReadFileText("Quorvel.ini");
  const std::vector<Call> writing = {Call::kOpen, Call::kWrite, Call::kSync, Call::kClose,
                                     Call::kRename};
  ASSERT_GE(calls.size(), writing.size());
  ASSERT_TRUE(std::equal(writing.begin(), writing.end(), calls.end() - writing.size()))
      << "the new file is not made, written, synced, closed and renamed through the seam";
  ASSERT_EQ(calls.front(), Call::kOpen) << "the old file is not read through the seam";
  for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
    for (const int error : {EIO, ENOSPC}) {
      test::WriteFileText("Quorvel.ini", old);
      fc::SetFaultPlan({n, error, false, false});
      const std::string problem = FailedSaveKeepsTheOldFile(old);
      const long failed = fc::FailedCalls();
      fc::ClearFaultPlan();
      EXPECT_EQ(failed, 1);
      EXPECT_EQ(problem, "") << "call " << n << ", errno " << error;
    }
  }
  test::WriteFileText("Quorvel.ini", old);
  SaveSettingsFile(ChangedSettings());
  EXPECT_EQ(test::ReadFileText("Quorvel.ini"), saved) << "a save after the faults works";
}

// A write that an interrupt breaks off, or that moves only part of the bytes, is taken up again.
TEST_F(SettingsFaultTest, AnInterruptedOrShortWriteIsMadeAgain) {
  const std::string old = OldSettingsText(20);
  test::WriteFileText("Quorvel.ini", old);
  SaveSettingsFile(ChangedSettings());
  const std::string saved = test::ReadFileText("Quorvel.ini");
  const std::vector<Call> calls = fc::CallTrace();
  const long write = std::find(calls.begin(), calls.end(), Call::kWrite) - calls.begin() + 1;
  const struct {
    const char* name;
    fc::FaultPlan plan;
  } cases[] = {
      {"EINTR", {write, EINTR, false, false}},
      {"short", {write, EIO, true, false}},
  };
  for (const auto& c : cases) {
    test::WriteFileText("Quorvel.ini", old);
    fc::SetFaultPlan(c.plan);
    EXPECT_NO_THROW(SaveSettingsFile(ChangedSettings())) << c.name;
    const long failed = fc::FailedCalls();
    fc::ClearFaultPlan();
    EXPECT_EQ(failed, 1) << c.name;
    EXPECT_EQ(test::ReadFileText("Quorvel.ini"), saved) << c.name;
    EXPECT_EQ(Names("."), std::vector<std::string>{"Quorvel.ini"}) << c.name;
  }
}

// Drops root to the unprivileged user, so that file modes count; a user who is not root already
// is that user.
std::string BecomeUnprivileged(uid_t uid, gid_t gid) {
  if (::geteuid() != 0) return "";
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    return std::string("SKIP: cannot drop root to another user: ") + std::strerror(errno);
  }
  return "";
}

// Read-only file and read-only folder. Root writes through both, so as root the save runs as
// the user "nobody" in a child process.
TEST_F(SettingsFaultTest, AReadOnlyFileOrFolderKeepsTheOldFile) {
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody to drop root to";
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  const std::string old = OldSettingsText(3);
  struct FolderCase {
    const char* folder;
    mode_t folderMode;
    mode_t fileMode;
  };
  for (const FolderCase& c :
       {FolderCase{"read-only-file", 0755, 0444}, FolderCase{"read-only-folder", 0555, 0644}}) {
    SCOPED_TRACE(c.folder);
    const std::string folder = dir_.File(c.folder);
    fs::create_directory(folder);
    test::WriteFileText(folder + "/Quorvel.ini", old);
    ASSERT_EQ(::chown(folder.c_str(), uid, gid) == 0 || uid == ::geteuid(), true);
    ASSERT_EQ(::chown((folder + "/Quorvel.ini").c_str(), uid, gid) == 0 || uid == ::geteuid(),
              true);
    ASSERT_EQ(::chmod((folder + "/Quorvel.ini").c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    ExpectReport(InChild([&] {
      const std::string dropped = BecomeUnprivileged(uid, gid);
      if (!dropped.empty()) return dropped;
      if (::chdir(folder.c_str()) != 0) return std::string("cannot enter the folder");
      return FailedSaveKeepsTheOldFile(old);
    }));
    ::chmod(folder.c_str(), 0755);
  }
}

// Makes the child root of a mount namespace of its own, also without being root.
std::string OwnMountNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("SKIP: no user namespace: ") + std::strerror(errno);
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return std::string("SKIP: no mount namespace: ") + std::strerror(errno);
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("SKIP: cannot make the mounts private: ") + std::strerror(errno);
  }
  return "";
}

// Fills the file system with one file; then frees `spare` bytes of it again.
bool FillUp(const std::string& path, off_t spare) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'x');
  off_t size = 0;
  ssize_t put;
  while ((put = ::write(fd, block.data(), block.size())) > 0) size += put;
  const bool full = put < 0 && errno == ENOSPC;
  const bool freed = ::ftruncate(fd, size > spare ? size - spare : 0) == 0;
  ::close(fd);
  return full && freed;
}

// A real full file system (a small tmpfs): no room at all, and room for only part of the file.
TEST_F(SettingsFaultTest, AFullFileSystemKeepsTheOldFile) {
  const std::string mountPoint = dir_.File("small");
  fs::create_directory(mountPoint);
  ExpectReport(InChild([&] {
    const std::string own = OwnMountNamespace();
    if (!own.empty()) return own;
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);
    }
    const std::string work = mountPoint + "/work";  // the filler goes next to it
    if (::mkdir(work.c_str(), 0755) != 0 || ::chdir(work.c_str()) != 0) {
      return std::string("cannot make a folder on the tmpfs");
    }
    const std::string old = OldSettingsText(900);  // some 10 KB: the new file needs 3 pages
    test::WriteFileText("Quorvel.ini", old);
    std::string report;
    for (const off_t spare : {off_t{0}, off_t{4096}}) {
      if (!FillUp("../filler", spare)) return std::string("cannot fill the tmpfs");
      const std::string problem = FailedSaveKeepsTheOldFile(old);
      if (!problem.empty())
        report += "with " + std::to_string(spare) + " bytes free:" + problem + "\n";
      fs::remove("../filler");
    }
    if (!report.empty()) return report;
    SaveSettingsFile(ChangedSettings());  // with room again the same save works
    return LoadSettingsFile() == ChangedSettings() ? std::string()
                                                   : std::string("the save with room failed");
  }));
}

}  // namespace
}  // namespace quorvel
