// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace quorvel {

// A file as the file system knows it, whatever path, hard link or symbolic link names it.
struct Inode {
  dev_t device = 0;
  ino_t number = 0;
  bool operator==(const Inode&) const = default;
};

// The inode a path names (symbolic links followed); nothing when it can't be looked up.
std::optional<Inode> InodeOf(const std::string& path);

// The turns of a batch's files that are one file: each file of the batch, once taken (in the
// files' order), starts only when every file taken before it that is the same inode is done.
// So the edits of one inode run in the order of the words, as one at a time, however the workers
// of a parallel batch are woken. A file whose inode is not known waits for nothing.
class InodeTurns {
 public:
  // File `index` is taken; files are taken in increasing order.
  void Take(size_t index, std::optional<Inode> inode);
  // Whether file `index` (taken) may start: no file taken before it of its inode is unfinished.
  bool MayStart(size_t index) const;
  // File `index` is done (or will not start after all).
  void Finish(size_t index);

 private:
  std::map<size_t, std::optional<Inode>> unfinished_;
};

}  // namespace quorvel
