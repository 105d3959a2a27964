// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/trim_settings.h"

namespace quorvel {

// A batch of the command line begins: its words are matched and its switches set.
struct BatchStart {
  std::vector<std::string> fileWords;       // the file words as given
  std::vector<std::string> unmatchedWords;  // those that named no file, in word order
  size_t files = 0;                         // the files it is to process
  TrimSettings settings;                    // what it processes them with
  bool preview = false;                     // --dry-run: nothing is written
  bool open = false;  // --open: the files taken as a drop takes them, the settings as they were
};

// The batch is over: every file went through, or it ended early.
struct BatchEnd {
  bool noFilesMatching = false;  // no word named a file; nothing was processed
  size_t notProcessed = 0;       // files a stop request left alone
  bool endedByError = false;     // an I/O error ended it at a file
};

}  // namespace quorvel
