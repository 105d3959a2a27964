// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// Which file a name leads to now: its device and inode numbers. No two files in use have both
// at once, so two looks taken while the program runs name one file exactly when their keys are
// equal, whatever path, hard link, symbolic link or bind mount (which keeps the device number)
// led to it. Across a restart or a remount a key tells nothing for sure: a removed file's inode
// number goes to the next file, a disk mounted again may get another device number. What a
// journal or a record keeps for later is a FileIdentity, compared by MatchIdentity.
struct FileKey {
  uint64_t device = 0;
  uint64_t inode = 0;

  auto operator<=>(const FileKey&) const = default;
};

// The key of the file `info` (a stat of it) describes.
FileKey FileKeyOf(const struct stat& info);
// The key of the file `path` leads to (symbolic links followed); nothing when it can't be looked
// up.
std::optional<FileKey> FileKeyAt(const std::string& path);

// What tells one file from every other one. The device and inode numbers alone do not: a
// removed file's inode number goes to the next file made there, and a disk mounted again may
// get another device number. The file system's id (statfs's f_fsid, made from the file system's
// UUID where it has one) stays with the disk; the inode's generation (FS_IOC_GETVERSION) and its
// birth time (statx) change when the inode number is given to a new file. A field the file
// system does not report is 0 and its flag is false.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t fileSystem = 0;
  uint64_t generation = 0;
  int64_t birthSeconds = 0;
  uint32_t birthNanoseconds = 0;
  bool hasGeneration = false;
  bool hasBirth = false;

  FileKey Key() const { return {device, inode}; }
  bool operator==(const FileIdentity&) const = default;
};

enum class IdentityMatch {
  kSame,       // the same file, on the same device or on the same disk under another number
  kDifferent,  // another file (another inode, generation or birth time)
  kUnproven,   // the same inode number on another device, and nothing else to tell by
};

// Compares the identity a journal or an undo record kept with the file's now, also after a
// restart or a remount.
IdentityMatch MatchIdentity(const FileIdentity& recorded, const FileIdentity& now);

// Reads the identity of the open file `fd` from the system; -1 with errno when fstat fails (the
// other fields are optional).
int ReadFileIdentity(int fd, FileIdentity* identity);

}  // namespace quorvel
