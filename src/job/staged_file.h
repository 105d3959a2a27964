// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/posix_file.h"

namespace quorvel {

// A file of the state folder that gets its name only once it is complete, so that a file under
// its name is always whole: made without a name (O_TMPFILE, mode 0600) where the file system can,
// else under NAME.PID.new (O_EXCL, never through a link), locked at once, and renamed. Neither
// way replaces a file that has the name already.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { Discard(); }

  // Makes the file in `folder`, where it is to be named after `name` (a name it may be written
  // under first); raises IoError.
  void Create(const std::string& folder, const std::string& name);
  // Opens one that has its name already (O_RDWR, never through a link); raises IoError.
  void OpenNamed(const std::string& path);
  PosixFile& File() { return file_; }
  // Gives it the name `name` in its folder, and with `durable` syncs the folder so that the name
  // survives a power cut; raises IoError (EEXIST when the name is taken). The file stays open.
  void Name(const std::string& name, bool durable);
  // Drops a file that was not named (closing it); a named one is only closed.
  void Discard() noexcept;

 private:
  PosixFile file_;
  std::string folder_;
  std::string unfinished_;  // the name it is written under, where it has one
  bool named_ = false;
};

// Makes the names made and removed in `folder` durable (syncs the folder); raises IoError.
void SyncFolder(const std::string& folder);

// Removes a file left under NAME.PID.new by a Quorvel that is gone (its lock is free and its
// process id is not alive); true when it is gone.
bool RemoveStaleStagedFile(const std::string& path);

}  // namespace quorvel
