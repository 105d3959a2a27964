// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/command_line_parser.h"
#include "batch/exit_status.h"
#include "console/progress_bar.h"

namespace quorvel {

// The batch without a window: reads the settings file, runs the batch of the command line
// with a console host (log and what -h or --version ask for on `out`; help
// text, problems and, when `progress` is kShown, the progress bar on `err`) and returns the exit
// status.
int RunHeadlessBatch(const CommandLine& command, std::FILE* out, std::FILE* err,
                     ProgressBar progress);

// What a run without a window and without words says on the standard error stream.
std::string NothingToDoText();

}  // namespace quorvel
