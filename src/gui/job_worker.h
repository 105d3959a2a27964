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
// window's JobView. Each file is processed with the shared settings as they are when it starts.
// A stop request ends the request before its next file (a batch likewise, through the host's
// ShouldStop); the file in progress is always finished.
class JobWorker : public QObject {
  Q_OBJECT

 public:
  JobWorker(JobView& view, JobEvents& events, SharedSettings& settings,
            const std::atomic<bool>& stop);

  // On the job's thread.
  void Process(const JobRequest& request);

  ForwardingHost& Host() { return host_; }

 private:
  void ProcessFiles(const JobRequest& request);
  void ProcessBatch(const CommandLine& command);
  void LogEmptyFolder(const std::string& path);
  void ReportFailure(const std::string& path, const std::exception& error);

  SharedSettings& settings_;
  const std::atomic<bool>& stop_;
  ForwardingHost host_;
  TrimJob job_;
};

}  // namespace quorvel
