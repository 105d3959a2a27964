// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/job_host.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

namespace quorvel {

// The files of one run and what a front end asks of it.
struct FileRun {
  std::vector<std::string> paths;
  int workers = 1;  // files processed at a time
  // What the files are processed with. Between two files the host may replace them
  // (RefreshSettings); a file takes them as they are when it starts.
  TrimSettings settings;
  JobMode mode = JobMode::kApply;
  // A front end's own entry for a path instead of the job's (a dropped folder without WAV
  // files): true when it has told `host` the entry. Called on a worker's thread with its host.
  std::function<bool(JobHost& host, const std::string& path)> ownEntry;
};

// What became of the files the host was not told about.
struct FileRunEnd {
  std::vector<size_t> notProcessed;  // left alone by a stop or by the error, in the files' order
  std::optional<size_t> failed;      // the file whose error ended the run
};

// Processes the run's files and tells `host` what became of each in the files' order. Their
// edits keep what it takes to undo them, within the settings' UndoSpace, as one run (the host's
// UndoRunId, or a new one). With one worker the files go to `job` one after the other on the
// calling thread, which talks to `host` as they come (their progress too); the run looks for a
// stop request (ShouldStop) and lets the host hand over new settings before each file, and
// yields after each.
//
// With several workers each has a thread and a job of its own, and the host is told about each
// file as the one-at-a-time run would have told it: the log entries, the results, the pictures of
// the ends and an error that ends the run come out the same; the progress within a file is not
// told. Only the calling thread talks to `host`; between files it hears how many files are done
// (BatchFilesDone), and the host may hand over new settings for the files not started yet. At
// most two files per worker are done or under way beyond the first one not yet told, so memory
// stays bounded. Two paths of one file (a hard link, a symbolic link) are never processed at the
// same time, and they are processed in the files' order.
//
// An error that ends a file ends the run once the files before it are told: no file after it is
// started, and the ones under way that have not begun to write stop before their first write,
// their files untouched and not reported. Those whose edit was already being written finish it
// (or are undone by their journal) and are told after the error's file, in the files' order,
// each with a line of its own that says so; then the error travels on, with `end` filled in. A
// stop request lets every file under way finish and be told.
void ProcessFileRun(FileRun& run, TrimJob& job, JobHost& host, FileRunEnd& end);

// The same with `workers` threads (one: a job of its own on the calling thread); `notProcessed`
// counts the files a stop left alone.
void ProcessFilesInParallel(const std::vector<std::string>& paths, int workers, JobHost& host,
                            const TrimSettings& settings, JobMode mode, size_t& notProcessed);

}  // namespace quorvel
