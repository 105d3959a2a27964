// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

// The files that a run of the window left alone, for the entry that names them.
struct FilesLeft {
  enum class Why {
    kStopped,  // the user stopped the run
    kClosing,  // the window is closing
    kError,    // an I/O error ended the request before them
  };
  Why why = Why::kStopped;
  std::vector<std::string> paths;  // the files whose paths are known, in order
  size_t batchFiles = 0;           // the last files of the command line's batch, counted only
  bool batchNotRun = false;        // the batch of the command line never ran

  bool operator==(const FilesLeft&) const = default;
};

}  // namespace quorvel
