// SPDX-License-Identifier: MIT
#include "gui/early_run.h"

#include <functional>
#include <utility>
#include <vector>

#include "batch/batch_run.h"
#include "batch/log_echo.h"
#include "gui/command_line_request.h"
#include "gui/job_view.h"
#include "gui/job_worker.h"
#include "gui/signal_closer.h"
#include "job/files_left.h"
#include "job/recovery.h"
#include "job/report_log.h"
#include "job/report_text.h"
#include "job/undo_store.h"

namespace quorvel {

// What the recovery tells its host, kept to be told to the window later, in order.
class HeldEntries : public JobHost {
 public:
  void SetProgressMax(int maximum) override {
    // Kept here as well as in the held call, because ProgressMax must answer during the recovery,
    // before there is a host to ask.
    maximum_ = maximum;
    Keep([maximum](JobHost& host) { host.SetProgressMax(maximum); });
  }
  void SetProgressPos(int position) override {
    Keep([position](JobHost& host) { host.SetProgressPos(position); });
  }
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void PhaseStarted(JobPhase phase) override {
    Keep([phase](JobHost& host) { host.PhaseStarted(phase); });
  }
  void EntryStarted(const FileReport& report) override {
    // The report is captured by value: the caller may change or drop its own before the replay,
    // and each held call must show the entry as it stood then.
    Keep([report](JobHost& host) { host.EntryStarted(report); });
  }
  void EntryReported(const FileReport& report) override {
    Keep([report](JobHost& host) { host.EntryReported(report); });
  }
  void FileFinished(const FileReport& report) override {
    Keep([report](JobHost& host) { host.FileFinished(report); });
  }
  void EntryComplete() override {
    Keep([](JobHost& host) { host.EntryComplete(); });
  }

  // The calls stay in the list, so a second replay would repeat them; TellRecovery guards against
  // that with recoveryTold_.
  void TellTo(JobHost& host) const {
    for (const auto& call : calls_) call(host);
  }

 private:
  void Keep(std::function<void(JobHost&)> call) { calls_.push_back(std::move(call)); }

  std::vector<std::function<void(JobHost&)>> calls_;
  int maximum_ = 100;
};

namespace {

// The log of a run whose window never came, as the window's echo writes it.
class EchoedView : public JobView, private LogSink {
 public:
  explicit EchoedView(std::FILE* out) : echo_(out) {}

  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryStarted(const FileReport& report) override { log_.EntryStarted(report); }
  void EntryReported(const FileReport& report) override { log_.EntryReported(report); }
  void FileFinished(const FileReport& report) override { log_.EntryReported(report); }
  void EntryComplete() override { echo_.Flush(); }
  void BatchStarted(const BatchStart& start) override { log_.BatchStarted(start); }
  void BatchEnded(const BatchEnd& end) override { log_.BatchEnded(end); }
  void FilesSkipped(const std::vector<std::string>& paths, SkipReason reason) override {
    const FilesLeft::Why why =
        reason == SkipReason::kError ? FilesLeft::Why::kError : FilesLeft::Why::kStopped;
    // The paths are given here and the count is 0; BatchFinished does the reverse, with no paths
    // and only the number of files not processed.
    log_.Add(FilesLeftText(FilesLeft{why, paths, 0, false}));
  }
  void BatchFinished(const BatchOutcome& outcome) override {
    if (outcome.notProcessed > 0) {
      log_.Add(FilesLeftText(FilesLeft{FilesLeft::Why::kStopped, {}, outcome.notProcessed, false}));
    }
  }
  void RequestDone() override { echo_.Flush(); }

 private:
  void EntryAdded(const std::string& title, const std::string&) override {
    echo_.EntryStarted(title);
  }
  void DetailAdded(const std::string& text) override { echo_.DetailAdded(text); }
  void TitleChanged(const std::string& title) override { echo_.TitleChanged(title); }

  // Stands before log_, which writes to it through this object's LogSink methods: members are
  // destroyed in reverse order, so echo_ outlives log_.
  LogEcho echo_;
  ReportLog log_{*this};
  int maximum_ = 100;
};

// The request the window makes of the command line at its first idle moment, when it processes
// files.
std::optional<JobRequest> RequestOf(const CommandLine& command, bool previewDrops) {
  if (!MayProcessFiles(command, FrontEnd::kWindow)) return std::nullopt;
  std::optional<JobRequest> request = CommandLineRequest(command, previewDrops);
  // The window's run adopts it: "Undo last run" takes back what this request did.
  if (request) request->undoRun = UndoRun::Next().id;
  return request;
}

}  // namespace

EarlyRun::EarlyRun(const CommandLine& command, const TrimSettings& settings, bool previewDrops)
    : settings_(settings),
      request_(RequestOf(command, previewDrops)),
      recovery_(std::make_unique<HeldEntries>()),
      recoveryMayWrite_(!AsksForPreview(command)) {
  share_.settings.Set(settings_);
  // Without a request events_ and worker_ stay null, which the setters and EndWithoutWindow check
  // for; the thread can still run the recovery alone.
  if (!request_) return;
  events_ = std::make_unique<JobEvents>(nullptr, nullptr, JobEvents::Start::kHeld);
  worker_ = std::make_unique<JobWorker>(*events_, share_.settings, share_.stop);
}

EarlyRun::~EarlyRun() {
  // The thread uses the members, so it must end before they go; destroying a std::thread that is
  // still joinable would also terminate the program.
  StopAndJoin();
  SignalCloser::StopOnSignal(nullptr);
}

void EarlyRun::SetJobGate(ForwardingHost::Gate gate) {
  if (worker_) worker_->Host().SetGate(std::move(gate));
}

void EarlyRun::SetWorkerCount(int workers) {
  if (worker_) worker_->SetWorkerCount(workers);
}

void EarlyRun::Start(bool recover) {
  thread_ = std::thread([this, recover] { Run(recover); });
}

// A stop signal during the recovery lets the edit in progress finish; the other journals and the
// request wait for the next start.
void EarlyRun::Run(bool recover) {
  std::exception_ptr error;
  if (recover) {
    try {
      RecoverInterruptedEdits(*recovery_, recoveryMayWrite_,
                              [] { return SignalCloser::SignalCaught() != 0; });
    } catch (...) {
      // An exception leaving the thread's function would terminate the program, so it is carried
      // to the caller of TellRecovery.
      error = std::current_exception();
    }
  }
  // Decided once, after the recovery: a failed recovery, a caught signal or a stop set meanwhile
  // each keep the request from starting.
  const bool begins = request_ && !error && SignalCloser::SignalCaught() == 0 && !share_.stop;
  {
    // The three results are set under one lock, so a waiter that sees recoveryOver_ also sees the
    // matching error and requestBegun_.
    const std::lock_guard lock(mutex_);
    recoveryError_ = error;
    recoveryOver_ = true;
    requestBegun_ = begins;
  }
  // Comes before Process, so that TellRecovery waits for the recovery only and not for the whole
  // request.
  recovered_.notify_all();
  if (begins) worker_->Process(*request_);
}

bool EarlyRun::TellRecovery(JobHost& host) {
  std::unique_lock lock(mutex_);
  // A thread that was never started has nothing to wait for; without the second test this would
  // block forever.
  recovered_.wait(lock, [this] { return recoveryOver_ || !thread_.joinable(); });
  if (!recoveryTold_) {
    recoveryTold_ = true;
    // Told before the error is rethrown, so the entries made up to the failure still reach the
    // host.
    recovery_->TellTo(host);
  }
  // The exchange clears the error, so it is thrown once; a later call returns false, since a
  // failed recovery begins no request.
  if (recoveryError_) std::rethrow_exception(std::exchange(recoveryError_, nullptr));
  return requestBegun_;
}

void EarlyRun::EndWithoutWindow(std::FILE* out) {
  StopAndJoin();
  EchoedView view(out);
  TellRecovery(view);
  // Read without the lock, as the thread has been joined. The recovery's entries are already in
  // the view, ahead of the request's events.
  if (!events_ || !requestBegun_) return;
  events_->SetView(view);
  events_->DeliverAll();
}

void EarlyRun::StopAndJoin() {
  // Set before the join, which would otherwise last until the whole request was done. The recovery
  // looks only at signals, so a stop set during it lets it finish and then holds back the request.
  share_.stop = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace quorvel
