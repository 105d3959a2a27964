// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/command_line_parser.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

namespace quorvel {

// Work handed to the job together: one choice in the open dialog, one drop, or the batch of the
// command line.
struct JobRequest {
  enum class Kind {
    kDialog,  // resets the progress bar at the end
    kDrop,
    kBatch,  // the batch of the command line in `command`
  };
  Kind source = Kind::kDialog;
  std::vector<std::string> paths;
  std::set<std::string> emptyFolders;  // dropped folders among `paths` that hold no WAV file
  CommandLine command;
  JobMode mode = JobMode::kApply;  // kPreview: analyse and report, write nothing
  // The settings to use instead of the window's: "Clean now" runs a file with its preview's.
  std::optional<TrimSettings> settings;
};

}  // namespace quorvel
