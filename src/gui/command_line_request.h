// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "batch/command_line_parser.h"
#include "gui/job_request.h"

namespace quorvel {

// The request the window makes of its command line: the batch it names, or the files of
// `quorvel --open`, taken as a drop (previewed with `previewDrops`, the window's "Preview
// drops"). None for a command line without words.
std::optional<JobRequest> CommandLineRequest(const CommandLine& command, bool previewDrops);

}  // namespace quorvel
