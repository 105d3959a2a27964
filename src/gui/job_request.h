#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Files handed to the job together: one choice in the open dialog, or one drop.
struct JobRequest {
  enum class Kind {
    kDialog,  // yields after each file and resets the progress bar at the end
    kDrop,    // neither
  };
  Kind source = Kind::kDialog;
  std::vector<std::string> paths;
};

}  // namespace quorvel
