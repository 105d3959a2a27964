// SPDX-License-Identifier: MIT
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"
#include "platform/io_error.h"

namespace quorvel {

// Wraps one file descriptor, fd_, where -1 means none is held. The opening and creating methods
// store a descriptor only once the call has succeeded, the other methods work on it, and the
// destructor closes what is left. They overwrite fd_ without closing it, so they need an object
// that holds no file. Reads and writes name their position, so no file offset is shared between
// calls. Failures become an IoError built from errno, except those that a caller can answer in
// another way, which are returned as false.
PosixFile::~PosixFile() {
  CloseQuietly();
}

void PosixFile::Open(const std::string& path, FileAccess access) {
  int fd = -1;
  if (access == FileAccess::kReadOnly) {
    // O_NOATIME is refused (EPERM) for a file this user does not own: then read it plainly.
    fd = file_calls::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    // Only EPERM leads to the second try; any other errno is kept for the throw below.
    if (fd < 0 && errno == EPERM) fd = file_calls::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    fd = file_calls::Open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) throw IoError::FromErrno(errno);
  fd_ = fd;
}

void PosixFile::OpenWith(const std::string& path, int flags) {
  int fd = file_calls::Open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw IoError::FromErrno(errno);
  fd_ = fd;
}

void PosixFile::OpenForReading(const std::string& path, int extraFlags) {
  OpenWith(path, O_RDONLY | extraFlags);
}

void PosixFile::Create(const std::string& path, mode_t mode) {
  int fd = file_calls::Create(path.c_str(), O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw IoError::FromErrno(errno);
  fd_ = fd;
}

// False leaves fd_ as it was, so the caller can go on to Create with a named file instead.
bool PosixFile::CreateUnnamed(const std::string& folder, mode_t mode) {
  const int fd = file_calls::CreateUnnamed(folder.c_str(), mode);
  if (fd >= 0) {
    fd_ = fd;
    return true;
  }
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
  throw IoError::FromErrno(errno);
}

void PosixFile::LinkAs(const std::string& path) {
  if (file_calls::LinkUnnamed(fd_, path.c_str()) != 0) throw IoError::FromErrno(errno);
}

// One successful read must bring everything: 100 bytes asked for at position 950 of a 1000-byte
// file bring 50, and that throws although the buffer has been partly filled.
void PosixFile::ReadAt(int64_t position, void* buffer, size_t bytes) {
  if (bytes == 0) return;
  ssize_t got;
  // A signal that interrupts the call before it moved anything gives EINTR; the same request can
  // then be repeated unchanged.
  do {
    got = file_calls::Pread(fd_, buffer, bytes, position);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw IoError::FromErrno(errno);
  if (static_cast<size_t>(got) != bytes) throw IoError(kIoReadBeyondEnd);
}

size_t PosixFile::ReadSomeAt(int64_t position, void* buffer, size_t bytes) {
  ssize_t got;
  do {
    got = file_calls::Pread(fd_, buffer, bytes, position);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw IoError::FromErrno(errno);
  return static_cast<size_t>(got);
}

// A short count, even 0, is returned and not raised, so a caller that loops must treat 0 as an end
// or it would spin.
size_t PosixFile::WriteSomeAt(int64_t position, const void* buffer, size_t bytes) {
  ssize_t put;
  do {
    put = file_calls::Pwrite(fd_, buffer, bytes, position);
  } while (put < 0 && errno == EINTR);
  if (put < 0) throw IoError::FromErrno(errno);
  return static_cast<size_t>(put);
}

void PosixFile::SetMode(mode_t mode) {
  if (::fchmod(fd_, mode) != 0) throw IoError::FromErrno(errno);
}

// A change of owner can clear the set-user-ID and set-group-ID bits, so a caller that sets both
// calls this before SetMode.
void PosixFile::SetOwner(uid_t owner, gid_t group) {
  if (::fchown(fd_, owner, group) != 0) throw IoError::FromErrno(errno);
}

void PosixFile::SetTimes(const FileTimes& times) {
  // futimens takes the access time first and the modification time second.
  const struct timespec both[2] = {{times.accessSeconds, times.accessNanoseconds},
                                   {times.modifySeconds, times.modifyNanoseconds}};
  if (::futimens(fd_, both) != 0) throw IoError::FromErrno(errno);
}

void PosixFile::WriteAt(int64_t position, const void* buffer, size_t bytes) {
  if (bytes == 0) return;
  ssize_t put;
  do {
    put = file_calls::Pwrite(fd_, buffer, bytes, position);
  } while (put < 0 && errno == EINTR);
  if (put < 0) throw IoError::FromErrno(errno);
  // The part that did fit stays in the file; nothing is rolled back.
  if (static_cast<size_t>(put) != bytes) throw IoError(kIoDiskFull);
}

// Asks the system each time, so growth or truncation through another descriptor is seen.
int64_t PosixFile::Size() {
  return Stat().st_size;
}

struct stat PosixFile::Stat() {
  struct stat info {};
  if (file_calls::Fstat(fd_, &info) != 0) throw IoError::FromErrno(errno);
  return info;
}

void PosixFile::Sync() {
  if (file_calls::Sync(fd_) != 0) throw IoError::FromErrno(errno);
}

bool PosixFile::TryLock() {
  if (file_calls::Flock(fd_, LOCK_EX) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  throw IoError::FromErrno(errno);
}

bool PosixFile::TryLockInode(bool exclusive) {
  if (file_calls::LockInode(fd_, exclusive ? F_WRLCK : F_RDLCK) == 0) return true;
  // POSIX lets a conflicting record lock be reported as either of these two errors.
  if (errno == EAGAIN || errno == EACCES) return false;
  throw IoError::FromErrno(errno);
}

FileIdentity PosixFile::Identity() {
  FileIdentity identity;
  if (file_calls::Identify(fd_, &identity) != 0) throw IoError::FromErrno(errno);
  return identity;
}

void PosixFile::Truncate(int64_t size) {
  if (file_calls::Ftruncate(fd_, size) != 0) throw IoError::FromErrno(errno);
}

// False means that the caller has to copy the bytes itself.
bool PosixFile::CloneAllOf(PosixFile& from, int64_t position) {
  if (file_calls::CloneInto(fd_, from.fd_, position) == 0) return true;
  // No reflinks here: another file system, one without them, or another disk.
  if (errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL || errno == ENOTTY ||
      errno == ENOSYS || errno == EBADF || errno == EPERM) {
    return false;
  }
  throw IoError::FromErrno(errno);
}

void PosixFile::Close() {
  int fd = fd_;
  // Forgotten before the close, so that the destructor can't close the same number again after a
  // throw, when it may already belong to another file.
  fd_ = -1;
  // On Linux the descriptor is released even when close reports EINTR, so that counts as closed
  // and must not be retried.
  if (file_calls::Close(fd) != 0 && errno != EINTR) throw IoError::FromErrno(errno);
}

void PosixFile::CloseQuietly() noexcept {
  if (fd_ < 0) return;
  file_calls::Close(fd_);
  fd_ = -1;
}

void PosixFile::AdviseSequential() noexcept {
  // Offset 0 with length 0 covers the whole file; the result is ignored because a refused hint
  // changes nothing but speed.
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void PosixFile::StartWriteback(int64_t position, int64_t bytes) noexcept {
  // This flag alone starts the writing of dirty pages but neither waits for them nor writes
  // metadata, so it can't stand in for Sync.
  if (fd_ >= 0) ::sync_file_range(fd_, position, bytes, SYNC_FILE_RANGE_WRITE);
}

}  // namespace quorvel
