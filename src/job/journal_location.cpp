// SPDX-License-Identifier: MIT
#include "job/journal_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/checksum.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

std::string StateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  return HomeDirectory() + "/.local/state";
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw IoError::FromErrno(errno);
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
  // Each missing folder on the way, as mkdir -p would (0700: journals may hold audio).
  for (size_t slash = directory.find('/', 1); slash != std::string::npos;
       slash = directory.find('/', slash + 1)) {
    MakeFolder(directory.substr(0, slash));
  }
  MakeFolder(directory);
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
