// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/command_line_parser.h"
#include "job/run_undo.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

namespace quorvel {

// Work handed to the job together: one choice in the open dialog, one drop, the batch of the
// command line, or the undo of the window's last run.
struct JobRequest {
  enum class Kind {
    kDialog,  // resets the progress bar at the end
    kDrop,
    kBatch,  // the batch of the command line in `command`
    kUndo,   // gives back `filesToUndo` as they were before the run `runToUndo`
  };
  Kind source = Kind::kDialog;
  std::vector<std::string> paths;
  std::set<std::string> emptyFolders;  // dropped folders among `paths` that hold no WAV file
  CommandLine command;
  JobMode mode = JobMode::kApply;  // kPreview: analyse and report, write nothing
  // The settings to use instead of the window's: "Clean now" runs a file with its preview's.
  std::optional<TrimSettings> settings;
  // The run of the undo store that the request's edits belong to: the window's run (0: a new
  // one).
  uint64_t undoRun = 0;
  // kUndo: the run to take back and its files, in its order; `paths` names the same files.
  uint64_t runToUndo = 0;
  std::vector<FileOfRun> filesToUndo;
};

}  // namespace quorvel
