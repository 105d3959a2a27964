// SPDX-License-Identifier: MIT
#include "gui/job_worker.h"

#include <exception>

#include "batch/batch_run.h"
#include "batch/parallel_batch.h"
#include "batch/worker_count.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

// A dropped folder without WAV files gets an entry that refuses it.
void LogEmptyFolder(JobHost& host, const std::string& path) {
  FileReport report;
  report.kind = EntryKind::kFolder;
  report.path = path;
  host.EntryStarted(report);
  report.finished = true;
  report.outcome = FileOutcome::kRefused;
  report.refusal = RefusalCode::kNoWavFiles;
  host.FileFinished(report);
  host.EntryComplete();
}

// An error that the undo does not turn into its result (reading the store) ends the file's undo
// as failed, with the error's text.
std::vector<RestoreResult> UndoFile(const FileOfRun& file, uint64_t run, UndoStore& store,
                                    const TrimSettings& settings) {
  try {
    return UndoFileOfRun(file, run, store, settings.safeAgainstPowerLoss);
  } catch (const std::exception& error) {
    RestoreResult failed;
    failed.outcome = RestoreOutcome::kFailed;
    failed.path = file.path;
    failed.reason = error.what();
    return {failed};
  }
}

std::vector<std::string> PathsOf(const std::vector<size_t>& indices,
                                 const std::vector<std::string>& paths) {
  std::vector<std::string> named;
  for (const size_t index : indices) named.push_back(paths[index]);
  return named;
}

}  // namespace

JobWorker::JobWorker(JobEvents& events, SharedSettings& settings, const std::atomic<bool>& stop)
    : settings_(settings), host_(events, settings, stop), job_(host_) {}

void JobWorker::Process(const JobRequest& request) {
  host_.SetUndoRun(request.undoRun);
  if (request.source == JobRequest::Kind::kBatch) {
    ProcessBatch(request.command);
  } else if (request.source == JobRequest::Kind::kUndo) {
    ProcessUndo(request);
  } else {
    ProcessFiles(request);
  }
  // Nothing of the request follows: the window need not wait for the next frame to hear it.
  host_.Post([](JobView& view) { view.RequestDone(); }, JobEvents::Timing::kAtOnce);
}

int JobWorker::WorkersFor(const std::vector<std::string>& paths) const {
  const int workers = workers_.load();
  return workers > 0 ? workers : DefaultWorkerCount(paths);
}

// The files of a choice or a drop, as many at a time as a batch of them takes. An error ends the
// request at the file concerned; the files it or a stop left alone are named.
void JobWorker::ProcessFiles(const JobRequest& request) {
  FileRun run;
  run.paths = request.paths;
  run.workers = std::min(WorkersFor(request.paths), static_cast<int>(request.paths.size()));
  run.settings = host_.BeginFiles(request.settings);
  run.mode = request.mode;
  run.ownEntry = [&folders = request.emptyFolders](JobHost& host, const std::string& path) {
    if (!folders.contains(path)) return false;
    LogEmptyFolder(host, path);
    return true;
  };
  FileRunEnd end;
  try {
    ProcessFileRun(run, job_, host_, end);
  } catch (const IoError&) {
    // The job has told what ended the file.
    SkipFiles(PathsOf(end.notProcessed, request.paths), SkipReason::kError);
    return;
  } catch (const std::exception& error) {
    if (end.failed) ReportFailure(request.paths[*end.failed], error);
    SkipFiles(PathsOf(end.notProcessed, request.paths), SkipReason::kError);
    return;
  }
  if (!end.notProcessed.empty()) {
    SkipFiles(PathsOf(end.notProcessed, request.paths), SkipReason::kStopped);
    return;
  }
  if (request.source == JobRequest::Kind::kDialog) host_.SetProgressPos(0);
}

void JobWorker::SkipFiles(std::vector<std::string> paths, SkipReason reason) {
  if (paths.empty()) return;  // nothing after the file that failed
  host_.Post(
      [paths = std::move(paths), reason](JobView& view) { view.FilesSkipped(paths, reason); });
}

// An error that is no I/O error (the job's own fault) still ends the file as failed.
void JobWorker::ReportFailure(const std::string& path, const std::exception& error) {
  FileReport report;
  report.path = path;
  report.finished = true;
  report.outcome = FileOutcome::kFailed;
  report.errorText = error.what();
  host_.FileFinished(report);
}

// One file after the other, each on its own, as `quorvel --undo` takes them: a file that is not
// given back (its reason is in its entry) does not keep the others from being given back. A stop
// request ends the undo before its next file.
void JobWorker::ProcessUndo(const JobRequest& request) {
  const TrimSettings settings = settings_.Get();
  UndoStore store(UndoSpaceBytes(settings));
  for (size_t index = 0; index < request.filesToUndo.size(); ++index) {
    if (host_.ShouldStop()) {
      std::vector<std::string> left;
      for (size_t i = index; i < request.filesToUndo.size(); ++i) {
        left.push_back(request.filesToUndo[i].path);
      }
      SkipFiles(std::move(left), SkipReason::kStopped);
      return;
    }
    const FileOfRun& file = request.filesToUndo[index];
    host_.UndoStarted(file.path);
    for (const RestoreResult& result : UndoFile(file, request.runToUndo, store, settings)) {
      host_.UndoFinished(result);
    }
  }
}

// -j on the command line, else as many at a time as the files suit.
void JobWorker::ProcessBatch(const CommandLine& command) {
  TrimSettings live = settings_.Get();
  const int workers = command.jobs > 0 ? command.jobs : workers_.load();
  try {
    const BatchOutcome outcome = RunBatch(command, job_, host_, live, workers);
    host_.Post([outcome](JobView& view) { view.BatchFinished(outcome); });
  } catch (const IoError&) {
    // The batch has told what ended the file; the files after it are not touched.
  } catch (const std::exception& error) {
    ReportFailure(host_.EntryPath(), error);
  }
}

}  // namespace quorvel
