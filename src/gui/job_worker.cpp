// SPDX-License-Identifier: MIT
#include "gui/job_worker.h"

#include <exception>

#include "batch/batch_run.h"
#include "platform/io_error.h"

namespace quorvel {

JobWorker::JobWorker(JobView& view, JobEvents& events, SharedSettings& settings,
                     const std::atomic<bool>& stop)
    : settings_(settings), stop_(stop), host_(view, events, settings, stop), job_(host_) {}

void JobWorker::Process(const JobRequest& request) {
  if (request.source == JobRequest::Kind::kBatch) {
    ProcessBatch(request.command);
  } else {
    ProcessFiles(request);
  }
  host_.Post([](JobView& view) { view.RequestDone(); });
}

// An error ends the request at the file concerned; the files after it are named as skipped.
void JobWorker::ProcessFiles(const JobRequest& request) {
  const std::vector<std::string>& paths = request.paths;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (stop_.load()) {
      host_.Post([rest = std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(i),
                                                  paths.end())](JobView& view) {
        view.FilesSkipped(rest, SkipReason::kStopped);
      });
      return;
    }
    const std::string& path = paths[i];
    if (request.emptyFolders.contains(path)) {
      LogEmptyFolder(path);
      continue;
    }
    try {
      job_.ProcessFile(path, request.settings.value_or(settings_.Get()), request.mode);
    } catch (const std::exception& error) {
      // The job has told what ended the file when it was an I/O error.
      if (dynamic_cast<const IoError*>(&error) == nullptr) ReportFailure(path, error);
      host_.Post(
          [rest = std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                           paths.end())](JobView& view) {
            if (!rest.empty()) view.FilesSkipped(rest, SkipReason::kError);
          });
      return;
    }
  }
  if (request.source == JobRequest::Kind::kDialog) host_.SetProgressPos(0);
}

// A dropped folder without WAV files gets an entry that refuses it.
void JobWorker::LogEmptyFolder(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  FileResult result;
  result.outcome = FileOutcome::kRefused;
  result.path = path;
  result.reason = "No WAV files in this folder.";
  host_.FileStarted(path);
  host_.LogFileEntry(LogNameOfPath(folder));
  host_.LogAppendToEntry(result.reason);
  host_.FileFinished(result);
  host_.EntryComplete();
}

// An error that is no I/O error (the job's own fault) still ends the file as failed.
void JobWorker::ReportFailure(const std::string& path, const std::exception& error) {
  FileResult result;
  result.outcome = FileOutcome::kFailed;
  result.path = path;
  result.errorText = error.what();
  host_.FileFinished(result);
}

void JobWorker::ProcessBatch(const CommandLine& command) {
  TrimSettings live = settings_.Get();
  try {
    const BatchOutcome outcome = RunBatch(command, job_, host_, live);
    host_.Post([outcome](JobView& view) { view.BatchFinished(outcome); });
  } catch (const std::exception& error) {
    if (dynamic_cast<const IoError*>(&error) == nullptr) ReportFailure(host_.EntryName(), error);
  }
}

}  // namespace quorvel
