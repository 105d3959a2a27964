// SPDX-License-Identifier: MIT
#include "job/staged_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_calls.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

// Gives a file its final name only on request: Create makes it nameless or under a temporary name,
// Name links or renames it, and Discard unlinks a temporary name that was never exchanged. An
// empty unfinished_ marks the nameless kind, which needs no unlinking. The process id in a
// temporary name, together with the file's lock, lets RemoveStaleStagedFile tell leftovers from
// files in use.
constexpr const char* kUnfinished = ".new";

// The process id in NAME.PID.new; 0 when there is none.
long MakerOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t end = name.rfind(kUnfinished);
  if (end == std::string::npos || end == 0) return 0;
  // For "take.wav.812.new", end is 12 and dot is 8, so the digits between them give 812.
  const size_t dot = name.rfind('.', end - 1);
  if (dot == std::string::npos) return 0;
  return std::strtol(name.substr(dot + 1, end - dot - 1).c_str(), nullptr, 10);
}

}  // namespace

void StagedFile::Create(const std::string& folder, const std::string& name) {
  Discard();
  folder_ = folder;
  named_ = false;
  unfinished_.clear();
  if (file_.CreateUnnamed(folder, S_IRUSR | S_IWUSR)) return;
  unfinished_ = folder + "/" + name + "." + std::to_string(::getpid()) + kUnfinished;
  file_.Create(unfinished_, S_IRUSR | S_IWUSR);
  try {
    if (!file_.TryLock()) throw IoError::About(unfinished_, EWOULDBLOCK);
  } catch (...) {
    Discard();
    throw;
  }
}

void StagedFile::OpenNamed(const std::string& path) {
  Discard();
  const size_t slash = path.find_last_of('/');
  folder_ = slash == std::string::npos ? "." : path.substr(0, slash);
  file_.OpenWith(path, O_RDWR | O_NOFOLLOW);
  named_ = true;
}

void StagedFile::Name(const std::string& name, bool durable) {
  const std::string path = folder_ + "/" + name;
  if (unfinished_.empty()) {
    file_.LinkAs(path);
  } else if (file_calls::Rename(unfinished_.c_str(), path.c_str()) != 0) {
    throw IoError::FromErrno(errno);
  }
  named_ = true;
  // The name is an entry of the folder, so syncing the file alone would not make it durable.
  if (durable) SyncFolder(folder_);
}

void SyncFolder(const std::string& folder) {
  PosixFile directory;
  directory.OpenForReading(folder, O_DIRECTORY);
  directory.Sync();
  directory.Close();
}

void StagedFile::Discard() noexcept {
  file_.CloseQuietly();
  if (!named_ && !unfinished_.empty()) file_calls::Unlink(unfinished_.c_str());
  unfinished_.clear();
}

bool RemoveStaleStagedFile(const std::string& path) {
  const long maker = MakerOf(path);
  // Signal 0 only probes for the process; EPERM means it exists under another user. Ids of 0 or
  // below would address process groups.
  if (maker <= 0 || ::kill(static_cast<pid_t>(maker), 0) == 0 || errno == EPERM) return false;
  PosixFile file;
  try {
    file.OpenForReading(path, O_NOFOLLOW);
    // Unlinks only while holding the lock, so a file still locked elsewhere stays.
    const bool removed = file.TryLock() && file_calls::Unlink(path.c_str()) == 0;
    file.CloseQuietly();
    return removed;
  } catch (const IoError&) {
    return false;  // left for another start
  }
}

}  // namespace quorvel
