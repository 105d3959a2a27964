#pragma once

#include <set>
#include <string>
#include <vector>

namespace quorvel {

// Work handed to the job together: one choice in the open dialog, one drop, or the batch of the
// command line.
struct JobRequest {
  enum class Kind {
    kDialog,  // resets the progress bar at the end
    kDrop,
    kBatch,  // the command-line words in `words`
  };
  Kind source = Kind::kDialog;
  std::vector<std::string> paths;
  std::set<std::string> emptyFolders;  // dropped folders among `paths` that hold no WAV file
  std::vector<std::string> words;
};

}  // namespace quorvel
