// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "platform/file_times.h"

namespace quorvel {

// How a file is opened: for editing, or only to be looked at.
enum class FileAccess { kReadWrite, kReadOnly };

// An existing file opened for reading and writing (or only for reading), addressed in bytes.
// Every failure raises IoError; a short read is error 100, a short write 101.
// The file is never created.
class PosixFile {
 public:
  PosixFile() = default;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile();

  // A read-only open leaves the file's access time alone where this user may ask for that.
  void Open(const std::string& path, FileAccess access = FileAccess::kReadWrite);
  // Opens an existing file with these open flags (O_CLOEXEC is added).
  void OpenWith(const std::string& path, int flags);
  // Opens an existing file for reading only; `extraFlags` are added to the open flags.
  void OpenForReading(const std::string& path, int extraFlags = 0);
  // Creates a new file for reading and writing with `mode`; never follows a link and never
  // opens a file that exists.
  void Create(const std::string& path, mode_t mode);
  // Creates a file without a name in `folder` (see LinkAs); false where the file system can't.
  bool CreateUnnamed(const std::string& folder, mode_t mode);
  // Gives the file made by CreateUnnamed the name `path`; raises IoError (EEXIST when the name
  // is taken).
  void LinkAs(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

  void ReadAt(int64_t position, void* buffer, size_t bytes);
  // Reads up to `bytes` bytes; returns how many it read (0 at the end of the file).
  size_t ReadSomeAt(int64_t position, void* buffer, size_t bytes);
  void WriteAt(int64_t position, const void* buffer, size_t bytes);
  int64_t Size();
  struct stat Stat();
  // Writes up to `bytes` bytes; returns how many it wrote (a disk that fills up may take only
  // part of them; the next write then fails).
  size_t WriteSomeAt(int64_t position, const void* buffer, size_t bytes);
  // The file's permission bits and owner (fchmod, fchown); raise IoError.
  void SetMode(mode_t mode);
  void SetOwner(uid_t owner, gid_t group);
  // Sets the file's access and modification times (futimens); only its owner may (EPERM).
  void SetTimes(const FileTimes& times);
  // Forces the file's data (and the size needed to read it) to the disk.
  void Sync();
  // Takes an exclusive advisory lock (flock) without waiting; false when another holder has it,
  // raises IoError when it can't be taken for another reason.
  bool TryLock();
  // Takes a lock on the file's inode without waiting, held by this open file until it is
  // closed, whatever name another open of the same file used: exclusive (the file must be open
  // for writing) or shared. False when a conflicting lock is held; raises IoError when the lock
  // can't be taken for another reason.
  bool TryLockInode(bool exclusive);
  // What tells the open file from every other one (see FileIdentity).
  FileIdentity Identity();
  void Truncate(int64_t size);
  // Makes this file's bytes from `position` on (a multiple of the file system's block) share all
  // of `from`'s without copying them (a reflink); false where the file system can't, raises
  // IoError for any other failure.
  bool CloneAllOf(PosixFile& from, int64_t position);
  // Closes the file; a failing close raises the error (the descriptor is released anyway).
  void Close();
  // Closes the file without reporting anything: for the paths that already carry an error.
  void CloseQuietly() noexcept;
  // Hints that the file will now be read from start to end.
  void AdviseSequential() noexcept;
  // Asks the kernel to start writing `bytes` bytes from `position` to the disk now, without
  // waiting for it: a later Sync then has less to wait for. Only a hint (Sync reports errors).
  void StartWriteback(int64_t position, int64_t bytes) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace quorvel
