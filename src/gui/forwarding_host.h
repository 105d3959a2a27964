// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "gui/job_events.h"
#include "gui/job_view.h"
#include "gui/shared_settings.h"
#include "job/job_host.h"
#include "job/trim_job.h"

namespace quorvel {

// The job's host on the job's thread: hands the log, the progress and what can be read off them
// (the phase, each entry's outcome) to the window through JobEvents. A stop request ends a batch
// between two files (ShouldStop).
class ForwardingHost : public JobHost {
 public:
  ForwardingHost(JobView& view, JobEvents& events, const std::atomic<bool>& stop);

  void SetJob(const TrimJob* job) { job_ = job; }
  // During a batch: its copy of the settings. The window gets it once the batch has set its
  // switches; between files it is refreshed from `shared`, so that settings confirmed in the
  // window apply from the next file.
  void BeginBatch(TrimSettings* batchSettings, SharedSettings* shared);
  void EndBatch();
  // Called on the job's thread after each new entry (phase empty) and each change of phase has
  // been handed on; tests hold the job there.
  using Gate = std::function<void(const std::string& entry, const std::string& phase)>;
  void SetGate(Gate gate) { gate_ = std::move(gate); }
  // The current entry's name as the job gave it (its title before anything was appended).
  const std::string& EntryName() const { return entryName_; }
  // Hands an event to the window's view, to be run on the window's thread.
  void Post(std::function<void(JobView&)> event);

  void LogFileEntry(const std::string& text) override;
  void LogDetail(const std::string& text) override;
  void LogAppendToEntry(const std::string& text) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPos(int position) override;
  int ProgressMax() const override { return maximum_; }
  void Yield() override;
  void PhaseStarted(JobPhase phase) override;
  void BatchFileStarted(int number, int count) override;
  bool ShouldStop() override { return stop_.load(); }
  void EntryComplete() override;
  bool WantsEndsPicture() const override { return true; }
  void ShowEnds(const EndsPicture& picture) override;

 private:
  void SetPhase(const char* phase);
  bool InBatchHeader(const std::string& text) const;

  JobView& view_;
  JobEvents& events_;
  const std::atomic<bool>& stop_;
  const TrimJob* job_ = nullptr;
  TrimSettings* batchSettings_ = nullptr;
  SharedSettings* shared_ = nullptr;
  bool batchSettingsShown_ = false;
  Gate gate_;
  int maximum_ = 100;
  int position_ = 0;
  std::string entryName_;
  std::string lastAppended_;
  bool searchStarted_ = false;
  bool rewriting_ = false;
  int64_t framesAtStart_ = 0;
  int64_t framesRemoved_ = 0;
  uint32_t sampleRate_ = kFramesPerSecond;
  const char* phase_ = "";
};

}  // namespace quorvel
