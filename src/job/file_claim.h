// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "job/file_change.h"
#include "platform/file_identity.h"
#include "platform/posix_file.h"

namespace quorvel {

// One Quorvel's hold on one file, from its analysis to its commit: a lock on the file's inode,
// so that a second Quorvel reaching the same file by any name (a path, a symbolic link, a hard
// link, a bind mount) is refused before it reads the header; and what the plan was made from,
// so that a change by another program (which takes no lock) is found before the first write.
class FileClaim {
 public:
  FileClaim() = default;
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  // Opens the file at `path` and locks its inode: exclusively for an edit, shared for a look
  // (a preview), so that looks never wait for each other. False when another holds a lock that
  // conflicts; raises IoError when the file can't be opened or locked.
  bool Take(const std::string& path, FileAccess access);
  // Lets the file go: Close reports a failing close, Release (for paths that already carry an
  // error) does not.
  void Close();
  void Release() noexcept;
  bool Held() const { return file_.IsOpen(); }
  // The claimed file, open for reading (and writing when claimed for an edit).
  PosixFile& File() { return file_; }
  const FileIdentity& Identity() const { return identity_; }
  // Whether `info` (a stat of a descriptor opened by the path since) is of the claimed file: its
  // key, as the claim holds the file open all the while (a remount in between is another file).
  bool IsClaimed(const struct stat& info) const;

  // Records what the plan is made from: the size, the change time and the first `headerBytes`
  // bytes (the header up to the audio).
  void Remember(int64_t headerBytes);
  // What shows that the file is no longer as remembered; kNone when it is.
  FileChange CheckUnchanged();

 private:
  uint64_t HeaderChecksum();

  PosixFile file_;
  FileIdentity identity_;
  int64_t size_ = 0;
  struct timespec changed_ {};
  int64_t headerBytes_ = 0;
  uint64_t headerChecksum_ = 0;
};

// The reason a file is refused when another Quorvel holds it.
inline constexpr const char* kFileBusyReason = "another Quorvel is cleaning this file";

}  // namespace quorvel
