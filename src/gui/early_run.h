// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "batch/command_line_parser.h"
#include "gui/forwarding_host.h"
#include "gui/job_events.h"
#include "gui/job_request.h"
#include "gui/job_share.h"
#include "job/job_host.h"
#include "settings/trim_settings.h"

namespace quorvel {

class JobWorker;
class HeldEntries;

// The work of the command line, begun before the window exists: first the edits that an earlier
// run left unfinished, then the batch (or the files of --open, taken as a drop), on a thread of
// its own while the toolkit starts and the window is made and shown. It is the request the
// window would have handed its job at its first idle moment, processed as the window's job
// processes it; what it reports is kept, in order, until the window takes it (MainWindow). The
// window then treats it as the request its job is busy with: Stop, closing and settings
// confirmed meanwhile reach it as they would.
//
// Needs no toolkit until the window takes it; its events are delivered on the thread that made
// it.
class EarlyRun {
 public:
  // `settings` are those of the settings file, which the window takes too; `previewDrops` is the
  // window's "Preview drops", which the files of --open follow.
  EarlyRun(const CommandLine& command, const TrimSettings& settings, bool previewDrops);
  ~EarlyRun();
  EarlyRun(const EarlyRun&) = delete;
  EarlyRun& operator=(const EarlyRun&) = delete;

  // Before Start: what MainWindow::SetJobGate and SetWorkerCount set for the window's job.
  void SetJobGate(ForwardingHost::Gate gate);
  void SetWorkerCount(int workers);
  // Begins. With `recover` the interrupted edits are finished first (a preview only names
  // them); the request follows unless a stop signal came meanwhile.
  void Start(bool recover);

  // Whether the command line asks for work: the help, the version, a bad command line and a
  // command line without words leave it to the window.
  bool HasRequest() const { return request_.has_value(); }
  const TrimSettings& Settings() const { return settings_; }
  JobShare& Share() { return share_; }
  // Where the request's events wait; none without a request.
  JobEvents* Events() { return events_.get(); }
  // The request, as the window queues it.
  const JobRequest& Request() const { return *request_; }

  // Waits until the recovery is over and tells its entries to `host`, as the window's own
  // recovery would have told them. True when the request has begun after it.
  bool TellRecovery(JobHost& host);
  // When there will be no window: the request is stopped after the files in progress, and the
  // log of what was done is written to `out` as the window's echo would have written it.
  void EndWithoutWindow(std::FILE* out);

 private:
  void Run(bool recover);
  void StopAndJoin();

  TrimSettings settings_;
  JobShare share_;
  std::optional<JobRequest> request_;
  std::unique_ptr<JobEvents> events_;
  std::unique_ptr<JobWorker> worker_;
  std::unique_ptr<HeldEntries> recovery_;
  bool recoveryMayWrite_ = true;
  std::thread thread_;
  std::exception_ptr recoveryError_;

  std::mutex mutex_;
  std::condition_variable recovered_;
  bool recoveryOver_ = false;
  bool requestBegun_ = false;
  bool recoveryTold_ = false;
};

}  // namespace quorvel
