// SPDX-License-Identifier: MIT
#include "gui/forwarding_host.h"

#include "job/report_text.h"

namespace quorvel {

// Turns the job's calls into events that hold copies of their arguments and run later against the
// view; progress goes past that queue to SetProgress. The entry's name and path, the batch flag
// and the settings version are plain members without a lock, so these calls belong on the job's
// thread. BeginFiles or BatchStarted has to come before RefreshSettings, which compares against
// the version they recorded.
ForwardingHost::ForwardingHost(JobEvents& events, const SharedSettings& settings,
                               const std::atomic<bool>& stop)
    : events_(events), settings_(settings), stop_(stop) {}

// The view is looked up when the event runs: the window may come after the job began.
void ForwardingHost::Post(std::function<void(JobView&)> event, JobEvents::Timing timing) {
  events_.Post([&events = events_, event = std::move(event)] { event(events.View()); }, timing);
}

// The event needs its own copy of the report: LogEmptyFolder changes the same one right after this
// call. The gate comes after Post, so a job held there has its entry queued already.
void ForwardingHost::EntryStarted(const FileReport& report) {
  entryName_ = EntryNameOf(report);
  entryPath_ = report.path;
  Post([report](JobView& view) { view.EntryStarted(report); });
  if (gate_) gate_(entryName_, std::string());
}

void ForwardingHost::EntryReported(const FileReport& report) {
  Post([report](JobView& view) { view.EntryReported(report); });
}

void ForwardingHost::EntryComplete() {
  Post([](JobView& view) { view.EntryComplete(); });
}

void ForwardingHost::PhaseStarted(JobPhase phase) {
  Post([phase](JobView& view) { view.PhaseStarted(phase); });
  if (gate_) gate_(entryName_, PhaseTitle(phase));
}

void ForwardingHost::FileFinished(const FileReport& report) {
  Post([report](JobView& view) { view.FileFinished(report); });
}

void ForwardingHost::UndoStarted(const std::string& path) {
  entryName_ = LogNameOfPath(path);
  entryPath_ = path;
  Post([path](JobView& view) { view.UndoStarted(path); });
  if (gate_) gate_(entryName_, std::string());
}

void ForwardingHost::UndoFinished(const RestoreResult& result) {
  Post([result](JobView& view) { view.UndoFinished(result); });
}

TrimSettings ForwardingHost::BeginFiles(const std::optional<TrimSettings>& fixed) {
  // Settings and version come from one snapshot, so a change made after it shows as another
  // version.
  const SharedSettings::Snapshot now = settings_.Take();
  runSettingsVersion_ = now.version;
  settingsFixed_ = fixed.has_value();
  return fixed.value_or(now.settings);
}

void ForwardingHost::BatchStarted(const BatchStart& start) {
  runSettingsVersion_ = settings_.Take().version;
  // A run with fixed settings may have left this true, and RefreshSettings would then ignore the
  // window's settings for the whole batch.
  settingsFixed_ = false;
  inBatch_ = true;
  Post([start](JobView& view) { view.BatchStarted(start); });
}

void ForwardingHost::BatchEnded(const BatchEnd& end) {
  inBatch_ = false;
  Post([end](JobView& view) { view.BatchEnded(end); });
}

// Only a batch of the command line counts its files itself; the window counts those it handed
// over.
void ForwardingHost::BatchFileStarted(int number, int count) {
  if (!inBatch_) return;
  Post([number, count](JobView& view) { view.BatchFileStarted(number, count); });
}

void ForwardingHost::BatchFilesDone(int done, int count) {
  Post([done, count](JobView& view) { view.BatchFilesDone(done, count); });
}

// Settings the window set since the run began (confirmed in the Options dialog) apply from the
// next file on.
void ForwardingHost::RefreshSettings(TrimSettings& settings) {
  if (settingsFixed_) return;
  const SharedSettings::Snapshot latest = settings_.Take();
  // With a run begun at version 3 and the window now at 4, the settings are copied once and 4 is
  // remembered; the next call returns here.
  if (latest.version == runSettingsVersion_) return;
  runSettingsVersion_ = latest.version;
  settings = latest.settings;
}

// SetProgress takes both values, so the other one goes out again as last set: a new maximum of 500
// at position 20 sends 500, 20.
void ForwardingHost::SetProgressMax(int maximum) {
  maximum_ = maximum;
  events_.SetProgress(maximum_, position_);
}

void ForwardingHost::SetProgressPos(int position) {
  position_ = position;
  events_.SetProgress(maximum_, position_);
}

}  // namespace quorvel
