// SPDX-License-Identifier: MIT
#include "job/journal_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "platform/checksum.h"
#include "platform/io_error.h"
#include "platform/user_folders.h"

namespace quorvel {
namespace {

// Without any home folder the journals still get a fixed place.
std::string StateHome() {
  const std::string state = XdgBaseFolder("XDG_STATE_HOME", ".local/state");
  return state.empty() ? "/.local/state" : state;
}

}  // namespace

std::string JournalDirectory() {
  return StateHome() + "/quorvel";
}

std::string MakeJournalDirectory() {
  const std::string directory = JournalDirectory();
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    // Journals may hold audio: the folder is the user's alone, also when something else of the
    // program's made it first.
    if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) ::chmod(directory.c_str(), 0700);
    return directory;
  }
  // Each missing folder on the way (0700: journals may hold audio).
  if (!MakeFolders(directory, 0700)) throw IoError::FromErrno(errno);
  return directory;
}

std::string JournalPrefixFor(dev_t device, ino_t inode) {
  char name[64];
  std::snprintf(name, sizeof name, "%016" PRIx64 "-%016" PRIx64 "-", static_cast<uint64_t>(device),
                static_cast<uint64_t>(inode));
  return name;
}

std::string JournalPathFor(dev_t device, ino_t inode, const std::string& absolutePath) {
  char pathSum[24];
  std::snprintf(pathSum, sizeof pathSum, "%016" PRIx64,
                Checksum64(absolutePath.data(), absolutePath.size()));
  return JournalDirectory() + "/" + JournalPrefixFor(device, inode) + pathSum + kJournalSuffix;
}

std::string UnfinishedJournalPath(const std::string& journalPath) {
  return journalPath + ".new";
}

}  // namespace quorvel
