// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gui/job_events.h"
#include "gui/job_view.h"
#include "gui/shared_settings.h"
#include "job/job_host.h"

namespace quorvel {

// The job's host on the job's thread: hands the log, the progress and the structured results to
// the view of JobEvents, as they come. A stop request ends a run between two
// files (ShouldStop); between two files a run takes the settings the window set since it began.
class ForwardingHost : public JobHost {
 public:
  ForwardingHost(JobEvents& events, const SharedSettings& settings, const std::atomic<bool>& stop);

  // Called on the job's thread after each new entry (phase empty) and each phase of a file has
  // been handed on; tests hold the job there.
  using Gate = std::function<void(const std::string& entry, const std::string& phase)>;
  void SetGate(Gate gate) { gate_ = std::move(gate); }
  // The file of the latest entry the job began.
  const std::string& EntryPath() const { return entryPath_; }
  // Hands an event to the window's view, to be run on the window's thread.
  void Post(std::function<void(JobView&)> event,
            JobEvents::Timing timing = JobEvents::Timing::kNextFrame);
  // A run of files begins with `fixed` settings (those of a preview to clean), or else with the
  // window's as they are now, which it then takes between files whenever the window sets them
  // again. Returns the settings its first file gets.
  TrimSettings BeginFiles(const std::optional<TrimSettings>& fixed);

  void EntryStarted(const FileReport& report) override;
  void EntryReported(const FileReport& report) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPos(int position) override;
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryComplete() override;
  void PhaseStarted(JobPhase phase) override;
  void FileFinished(const FileReport& report) override;
  void BatchStarted(const BatchStart& start) override;
  void BatchEnded(const BatchEnd& end) override;
  void BatchFileStarted(int number, int count) override;
  void BatchFilesDone(int done, int count) override;
  void RefreshSettings(TrimSettings& settings) override;
  bool ShouldStop() override { return stop_.load(); }
  // The pictures come with the reports' plans.
  bool WantsEndsPicture() const override { return true; }
  // The edits of a request belong to the window's run `run` of the undo store (0: a new one).
  void SetUndoRun(uint64_t run) { undoRun_ = run; }
  uint64_t UndoRunId() const override { return undoRun_; }
  // An undo of a run gives back the file at `path` (the gate holds it there, as at an entry),
  // and what became of it.
  void UndoStarted(const std::string& path);
  void UndoFinished(const RestoreResult& result);

 private:
  JobEvents& events_;
  const SharedSettings& settings_;
  const std::atomic<bool>& stop_;
  uint64_t runSettingsVersion_ = 0;  // of the window's settings when the run last took them
  bool settingsFixed_ = false;       // the run keeps the settings it began with
  bool inBatch_ = false;             // between BatchStarted and BatchEnded
  uint64_t undoRun_ = 0;
  Gate gate_;
  int maximum_ = 100;
  int position_ = 0;
  std::string entryName_;
  std::string entryPath_;
};

}  // namespace quorvel
