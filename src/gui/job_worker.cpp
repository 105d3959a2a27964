// SPDX-License-Identifier: MIT
#include "gui/job_worker.h"

#include <exception>

#include "batch/batch_run.h"

namespace quorvel {

JobWorker::JobWorker(JobView& view, JobEvents& events, SharedSettings& settings,
                     const std::atomic<bool>& stop)
    : settings_(settings), stop_(stop), host_(view, events, stop), job_(host_) {
  host_.SetJob(&job_);
}

void JobWorker::Process(const JobRequest& request) {
  if (request.source == JobRequest::Kind::kBatch) {
    ProcessBatch(request.words);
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
    host_.Post([path](JobView& view) { view.FileStarted(path); });
    if (request.emptyFolders.contains(path)) {
      LogEmptyFolder(path);
      continue;
    }
    try {
      job_.ProcessFile(path, request.settings.value_or(settings_.Get()), request.mode);
    } catch (const std::exception& error) {
      host_.Post(
          [path, text = std::string(error.what()),
           rest = std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                           paths.end())](JobView& view) {
            view.EntryOutcome(Outcome::kFailed, 0.0);
            view.FileFailed(path, text);
            if (!rest.empty()) view.FilesSkipped(rest, SkipReason::kError);
          });
      return;
    }
  }
  if (request.source == JobRequest::Kind::kDialog) host_.SetProgressPos(0);
}

void JobWorker::LogEmptyFolder(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  host_.LogFileEntry(LogNameOfPath(folder));
  host_.LogAppendToEntry("No WAV files in this folder.");
  host_.EntryComplete();
}

void JobWorker::ProcessBatch(const std::vector<std::string>& words) {
  TrimSettings live = settings_.Get();
  host_.BeginBatch(&live, &settings_);
  try {
    const BatchOutcome outcome = RunBatch(words, job_, host_, live);
    host_.Post([outcome](JobView& view) { view.BatchFinished(outcome); });
  } catch (const std::exception& error) {
    host_.Post([name = host_.EntryName(), text = std::string(error.what())](JobView& view) {
      view.EntryOutcome(Outcome::kFailed, 0.0);
      view.FileFailed(name, text);
    });
  }
  host_.EndBatch();
}

}  // namespace quorvel
