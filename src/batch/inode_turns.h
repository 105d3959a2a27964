// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "platform/file_identity.h"

namespace quorvel {

// The turns of a batch's files that are one file: each file of the batch, once taken (in the
// files' order), starts only when every file taken before it that is the same inode is done.
// So the edits of one inode run in the order of the words, as one at a time, however the workers
// of a parallel batch are woken. A file is its FileKey (FileKeyAt of its path when it is taken);
// one whose key is not known waits for nothing.
class InodeTurns {
 public:
  // File `index` is taken; files are taken in increasing order.
  void Take(size_t index, std::optional<FileKey> file);
  // Whether file `index` (taken) may start: no file taken before it of its inode is unfinished.
  bool MayStart(size_t index) const;
  // File `index` is done (or will not start after all).
  void Finish(size_t index);

 private:
  std::map<size_t, std::optional<FileKey>> unfinished_;
};

}  // namespace quorvel
