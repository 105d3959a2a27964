// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "gui/forwarding_host.h"
#include "gui/job_events.h"
#include "gui/job_request.h"
#include "gui/job_view.h"
#include "gui/shared_settings.h"
#include "job/trim_job.h"

namespace quorvel {

// The job on its own thread: takes one request at a time and reports through JobEvents to the
// window's JobView. A request's files are processed as many at a time as the batch of the
// command line takes them (one on a rotating disk), each file with the shared settings as they
// are when it starts, and told in their order. A stop request ends the request before its next
// file (through the host's ShouldStop); the files in progress are always finished.
class JobWorker : public QObject {
  Q_OBJECT

 public:
  JobWorker(JobEvents& events, SharedSettings& settings, const std::atomic<bool>& stop);

  // On the job's thread.
  void Process(const JobRequest& request);

  ForwardingHost& Host() { return host_; }
  // The files processed at a time; 0 (the default) as many as DefaultWorkerCount gives them.
  // From any thread; it holds from the next request on.
  void SetWorkerCount(int workers) { workers_ = workers; }

 private:
  void ProcessFiles(const JobRequest& request);
  void ProcessBatch(const CommandLine& command);
  void ProcessUndo(const JobRequest& request);
  int WorkersFor(const std::vector<std::string>& paths) const;
  void SkipFiles(std::vector<std::string> paths, SkipReason reason);
  void ReportFailure(const std::string& path, const std::exception& error);

  SharedSettings& settings_;
  std::atomic<int> workers_ = 0;
  ForwardingHost host_;
  TrimJob job_;
};

}  // namespace quorvel
