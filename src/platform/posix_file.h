// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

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
  bool IsOpen() const { return fd_ >= 0; }

  void ReadAt(int64_t position, void* buffer, size_t bytes);
  void WriteAt(int64_t position, const void* buffer, size_t bytes);
  int64_t Size();
  struct stat Stat();
  // Forces the file's data (and the size needed to read it) to the disk.
  void Sync();
  // Takes an exclusive advisory lock without waiting; false when another holder has it.
  bool TryLock() noexcept;
  void Truncate(int64_t size);
  // Closes the file; a failing close raises the error (the descriptor is released anyway).
  void Close();
  // Closes the file without reporting anything: for the paths that already carry an error.
  void CloseQuietly() noexcept;
  // Hints that the file will now be read from start to end.
  void AdviseSequential() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace quorvel
