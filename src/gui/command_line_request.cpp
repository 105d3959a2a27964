// SPDX-License-Identifier: MIT
#include "gui/command_line_request.h"

#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "gui/drop_request.h"

namespace quorvel {

// Sorts a command line into no request, a drop or a batch. The files to open are asked for first,
// so only what names none becomes a batch.
std::optional<JobRequest> CommandLineRequest(const CommandLine& command, bool previewDrops) {
  if (!command.anyWords) return std::nullopt;
  if (std::optional<std::vector<std::string>> files = FilesToOpen(command)) {
    return DropRequest(*files, previewDrops);
  }
  JobRequest request;
  request.source = JobRequest::Kind::kBatch;
  request.command = command;
  return request;
}

}  // namespace quorvel
