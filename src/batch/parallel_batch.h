// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/job_host.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

namespace quorvel {

// Processes the batch's files on `workers` threads, each with a job of its own, and tells `host`
// what became of each file in the files' order, as the one-at-a-time run would have told it: the
// log entries, the results and an error that ends the run come out the same. Only the calling
// thread talks to `host`; between files it hears how many files are done (BatchFilesDone). At
// most two files per worker are done or under way beyond the first one not yet told, so memory
// stays bounded. Two paths of one file (a hard link, a symbolic link) are never processed at the
// same time, and they are processed in the files' order.
//
// An error that ends a file ends the run once the files before it are told: no file after it is
// started, and the ones under way that have not begun to write stop before their first write,
// their files untouched and not reported. Those whose edit was already being written finish it
// (or are undone by their journal) and are told after the error's file, in the files' order,
// each with a line of its own that says so; then the error travels on. A stop request (a signal)
// lets every file under way finish and be told; `notProcessed` counts the files after them.
void ProcessFilesInParallel(const std::vector<std::string>& paths, int workers, JobHost& host,
                            const TrimSettings& settings, JobMode mode, size_t& notProcessed);

}  // namespace quorvel
