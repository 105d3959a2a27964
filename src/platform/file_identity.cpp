// SPDX-License-Identifier: MIT
#include "platform/file_identity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstring>

namespace quorvel {

FileKey FileKeyOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<FileKey> FileKeyAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileKeyOf(info);
}

IdentityMatch MatchIdentity(const FileIdentity& recorded, const FileIdentity& now) {
  if (recorded.inode != now.inode) return IdentityMatch::kDifferent;
  const bool bothGeneration = recorded.hasGeneration && now.hasGeneration;
  const bool bothBirth = recorded.hasBirth && now.hasBirth;
  if (bothGeneration && recorded.generation != now.generation) return IdentityMatch::kDifferent;
  if (bothBirth && (recorded.birthSeconds != now.birthSeconds ||
                    recorded.birthNanoseconds != now.birthNanoseconds)) {
    return IdentityMatch::kDifferent;
  }
  if (recorded.device == now.device || recorded.fileSystem == now.fileSystem) {
    return IdentityMatch::kSame;
  }
  // Another device number and another file system id: a remount of a file system whose id
  // follows the device. The same generation or birth time on the same inode number shows the
  // same file; without either nothing does.
  return bothGeneration || bothBirth ? IdentityMatch::kSame : IdentityMatch::kUnproven;
}

int ReadFileIdentity(int fd, FileIdentity* identity) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  *identity = FileIdentity{};
  const FileKey key = FileKeyOf(info);
  identity->device = key.device;
  identity->inode = key.inode;
  struct statfs fileSystem {};
  if (::fstatfs(fd, &fileSystem) == 0) {
    uint64_t id = 0;
    static_assert(sizeof fileSystem.f_fsid == sizeof id);
    std::memcpy(&id, &fileSystem.f_fsid, sizeof id);
    identity->fileSystem = id;
  }
  // The kernel writes an int, whatever the request's declared type says.
  int generation = 0;
  if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
    identity->generation = static_cast<uint32_t>(generation);
    identity->hasGeneration = true;
  }
  struct statx extended {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
      (extended.stx_mask & STATX_BTIME) != 0) {
    identity->birthSeconds = extended.stx_btime.tv_sec;
    identity->birthNanoseconds = extended.stx_btime.tv_nsec;
    identity->hasBirth = true;
  }
  return 0;
}

}  // namespace quorvel
