// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/undo_restore.h"
#include "job/undo_store.h"

namespace quorvel {

// A file of a run as an undo of the whole run takes it back: its path, and how many edits of it
// the run made (0: the run did not change it).
struct FileOfRun {
  std::string path;
  int edits = 0;

  bool operator==(const FileOfRun&) const = default;
};

// Gives the file back as it was before run `run` changed it: its edits of that run, latest first,
// each only while the file's latest edit is one of that run (a file edited again since is
// refused untouched). One result per edit tried, up to the first that is not given back; a file
// the run did not change is not looked at, and its one result is kUnchanged.
std::vector<RestoreResult> UndoFileOfRun(const FileOfRun& file, uint64_t run, UndoStore& store,
                                         bool syncing);

}  // namespace quorvel
