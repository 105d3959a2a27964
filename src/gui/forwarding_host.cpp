// SPDX-License-Identifier: MIT
#include "gui/forwarding_host.h"

#include <cstring>

#include "job/report_wording.h"

namespace quorvel {
namespace {

// What the entry's last appended text says of the file.
Outcome OutcomeOfTitle(const std::string& appended) {
  if (appended == kRunWording.changedTitle) return Outcome::kCleaned;
  if (appended == kRunWording.unchangedTitle) return Outcome::kNothingToDo;
  if (appended == kPreviewWording.changedTitle || appended == kPreviewWording.unchangedTitle) {
    return Outcome::kPreview;
  }
  return Outcome::kRefused;
}

bool EndsTheReport(const std::string& appended) {
  return OutcomeOfTitle(appended) != Outcome::kRefused;
}

}  // namespace

ForwardingHost::ForwardingHost(JobView& view, JobEvents& events, const std::atomic<bool>& stop)
    : view_(view), events_(events), stop_(stop) {}

void ForwardingHost::Post(std::function<void(JobView&)> event) {
  events_.Post([&view = view_, event = std::move(event)] { event(view); });
}

void ForwardingHost::SetPhase(const char* phase) {
  if (std::strcmp(phase, phase_) == 0) return;
  phase_ = phase;
  Post([phase = std::string(phase)](JobView& view) { view.PhaseChanged(phase); });
  if (gate_ && *phase != '\0') gate_(entryName_, phase_);
}

void ForwardingHost::BeginBatch(TrimSettings* batchSettings, SharedSettings* shared) {
  batchSettings_ = batchSettings;
  shared_ = shared;
  batchSettingsShown_ = false;
}

void ForwardingHost::EndBatch() {
  batchSettings_ = nullptr;
  shared_ = nullptr;
}

// The batch's own entries, which are no file's.
bool ForwardingHost::InBatchHeader(const std::string& text) const {
  return batchSettings_ != nullptr && (text.starts_with("Batch processing ") ||
                                       text == "No files matching - batch processing aborted.");
}

void ForwardingHost::LogFileEntry(const std::string& text) {
  entryName_ = text;
  lastAppended_.clear();
  searchStarted_ = false;
  rewriting_ = false;
  framesAtStart_ = 0;
  framesRemoved_ = 0;
  if (batchSettings_ != nullptr && !InBatchHeader(text)) {
    Post([path = job_ != nullptr ? job_->Path() : std::string()](JobView& view) {
      view.FileStarted(path);
    });
  }
  Post([text](JobView& view) { view.LogFileEntry(text); });
  if (gate_) gate_(text, std::string());
  if (!InBatchHeader(text)) SetPhase("Checking the file");
}

void ForwardingHost::LogDetail(const std::string& text) {
  Post([text](JobView& view) { view.LogDetail(text); });
  // The batch logs its options line right after setting its switches.
  if (batchSettings_ != nullptr && !batchSettingsShown_) {
    batchSettingsShown_ = true;
    shared_->Set(*batchSettings_);
    Post([settings = *batchSettings_](JobView& view) { view.BatchSettingsApplied(settings); });
  }
}

void ForwardingHost::LogAppendToEntry(const std::string& text) {
  lastAppended_ = text;
  if (EndsTheReport(text) && job_ != nullptr) {
    const TrimPlan& plan = job_->Plan();
    framesRemoved_ = framesAtStart_ - (static_cast<int64_t>(plan.endPos) - plan.startCut);
  }
  Post([text](JobView& view) { view.LogAppendToEntry(text); });
}

void ForwardingHost::EntryComplete() {
  const Outcome outcome = OutcomeOfTitle(lastAppended_);
  const double removed = outcome != Outcome::kCleaned || sampleRate_ == 0
                             ? 0
                             : static_cast<double>(framesRemoved_) / sampleRate_;
  if (outcome == Outcome::kPreview && job_ != nullptr) {
    Post([path = job_->Path(), settings = job_->Settings()](JobView& view) {
      view.EntryPreviewed(path, settings);
    });
  }
  Post([outcome, removed](JobView& view) {
    view.EntryOutcome(outcome, removed);
    view.EntryComplete();
  });
  SetPhase("");
}

void ForwardingHost::ShowEnds(const EndsPicture& picture) {
  Post([picture](JobView& view) { view.ShowEnds(picture); });
}

void ForwardingHost::PhaseStarted(JobPhase phase) {
  rewriting_ = phase == JobPhase::kRewrite;
  if (rewriting_) SetPhase("Rewriting the file");
}

void ForwardingHost::BatchFileStarted(int number, int count) {
  Post([number, count](JobView& view) { view.BatchFileStarted(number, count); });
}

// Within the scan the silence search sets the bar first; a later pass is the peak measurement.
void ForwardingHost::SetProgressMax(int maximum) {
  maximum_ = maximum;
  if (!searchStarted_) {
    searchStarted_ = true;
    if (job_ != nullptr && job_->Busy()) {
      framesAtStart_ = job_->Wav().Frames();
      sampleRate_ = job_->Wav().SampleRate();
    }
    SetPhase("Searching for silence");
  } else if (!rewriting_) {
    SetPhase("Measuring the peak");
  }
  events_.SetProgress(maximum_, position_);
}

void ForwardingHost::SetProgressPos(int position) {
  position_ = position;
  events_.SetProgress(maximum_, position_);
}

// Between two files of a batch, settings confirmed in the window apply from the next one.
void ForwardingHost::Yield() {
  if (job_ != nullptr && job_->Busy()) return;
  if (batchSettings_ != nullptr && batchSettingsShown_) *batchSettings_ = shared_->Get();
}

}  // namespace quorvel
