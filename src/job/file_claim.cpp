// SPDX-License-Identifier: MIT
#include "job/file_claim.h"

#include <vector>

#include "job/journal_format.h"

namespace quorvel {

// Holds one file open under an inode lock and detects changes made to it in the meantime. Take
// drops an earlier claim, then opens and locks; Remember stores size, change time and a header
// checksum, against which CheckUnchanged compares, so Remember has to come first.
bool FileClaim::Take(const std::string& path, FileAccess access) {
  Release();
  const bool edit = access == FileAccess::kReadWrite;
  file_.Open(path, access);
  try {
    if (!file_.TryLockInode(edit)) {
      file_.CloseQuietly();
      return false;
    }
    identity_ = file_.Identity();
  } catch (...) {
    file_.CloseQuietly();
    throw;
  }
  return true;
}

void FileClaim::Close() {
  // Cleared before the close, so that a close that throws leaves no stale identity behind.
  identity_ = {};
  headerBytes_ = 0;
  if (file_.IsOpen()) file_.Close();
}

void FileClaim::Release() noexcept {
  file_.CloseQuietly();  // closing the last descriptor of the open file drops its lock
  identity_ = {};
  headerBytes_ = 0;
}

bool FileClaim::IsClaimed(const struct stat& info) const {
  return FileKeyOf(info) == identity_.Key();
}

uint64_t FileClaim::HeaderChecksum() {
  return ChecksumOfRange(file_, 0, headerBytes_);
}

void FileClaim::Remember(int64_t headerBytes) {
  const struct stat info = file_.Stat();
  size_ = info.st_size;
  changed_ = info.st_ctim;
  headerBytes_ = headerBytes;
  // Needs headerBytes_ set just above, as HeaderChecksum reads that many bytes.
  headerChecksum_ = HeaderChecksum();
}

FileChange FileClaim::CheckUnchanged() {
  const struct stat info = file_.Stat();
  if (info.st_size != size_) return FileChange::kSize;
  if (info.st_ctim.tv_sec != changed_.tv_sec || info.st_ctim.tv_nsec != changed_.tv_nsec) {
    return FileChange::kChangeTime;
  }
  if (HeaderChecksum() != headerChecksum_) return FileChange::kHeader;
  return FileChange::kNone;
}

}  // namespace quorvel
