// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/replay_gain_tags.h"
#include "engine/wav_file.h"
#include "job/album_gain.h"
#include "job/edit_journal.h"
#include "job/file_claim.h"
#include "job/file_report.h"
#include "job/job_host.h"
#include "job/peak_sector_hashes.h"
#include "job/report_text.h"
#include "job/scan_buffer.h"
#include "job/trim_plan.h"
#include "job/undo_keeper.h"
#include "job/undo_store.h"
#include "settings/trim_settings.h"

namespace quorvel {

// A file is cleaned, or only looked at: a preview reports what cleaning would do and writes
// nothing; an album's first pass measures what its cleaning would keep.
enum class JobMode { kApply, kPreview, kMeasure };

// What happens to one WAV file: AnalyzeFile examines it, decides and reports; ApplyPlan then
// edits it in place and closes it. One file at a time.
//
// AnalyzeFile takes a copy of the settings it is given and works from it up to the end of
// ApplyPlan, so that settings changed meanwhile apply from the next file on. An I/O error closes
// the file without committing its header and then travels on to the caller; the next AnalyzeFile
// works as usual.
class TrimJob {
 public:
  static constexpr int kSlicesPerWindow = 32;

  explicit TrimJob(JobHost& host);

  // Starts the file's log entry and judges it. True: the plan is to be applied (the file is open).
  bool AnalyzeFile(const std::string& path, const TrimSettings& settings);
  // Carries out the plan that AnalyzeFile made, then closes the file.
  void ApplyPlan();
  // Analyses the file opened read-only, reports what cleaning it would do and closes it
  // unchanged, its entry complete. False when the file is refused (as a real run would refuse it).
  bool PreviewFile(const std::string& path, const TrimSettings& settings);
  // AnalyzeFile, then ApplyPlan when the plan is to be applied; or PreviewFile.
  void ProcessFile(const std::string& path, const TrimSettings& settings,
                   JobMode mode = JobMode::kApply);
  // An album's first pass over one file: opened for reading as a preview opens it, its silence
  // searched with `settings`, then the audio its cleaning would keep measured (its loudness, or
  // the peak of a peak normalization); the file is closed unchanged. The host hears the entry as
  // for a preview, and the member keeps it when the file is refused or an I/O error stops it.
  AlbumMember MeasureForAlbum(const std::string& path, const TrimSettings& settings);

  // Why the last AnalyzeFile refused its file (the text its entry got); empty when it did not.
  std::string Refusal() const { return ReasonOf(report_); }
  // The report of the latest file, as far as the job has got with it.
  const FileReport& Report() const { return report_; }
  // The file of the latest AnalyzeFile or PreviewFile, and the settings it is processed with.
  const std::string& Path() const { return path_; }
  const TrimSettings& Settings() const { return settings_; }
  JobMode Mode() const { return mode_; }
  const TrimPlan& Plan() const { return plan_; }
  const WavFile& Wav() const { return wav_; }
  bool Busy() const { return wav_.IsOpen(); }
  // Caps the blocks of the rewrite pass (0: the normal sizes), so that a test's small file makes
  // a pass of many blocks.
  void SetPassBlockLimit(int32_t maxFrames) { passBlockLimit_ = maxFrames; }
  // Where the edits of the files from now on keep what it takes to undo them, as edits of `run`
  // (null: they keep nothing).
  void SetUndo(UndoStore* store, UndoRun run) {
    undoStore_ = store;
    undoRun_ = run;
  }
  // Threads of each loudness measurement (a batch of several files at a time gives each fewer).
  void SetMeterThreads(int32_t threads) { meterThreads_ = std::max(threads, 1); }
  // The album whose gain the next file shares, and the file's member of it (null: none); the
  // file is then processed with the album's settings.
  void SetAlbumMember(const AlbumGain* album, const AlbumMember* member) {
    album_ = album;
    member_ = member;
  }

 private:
  bool Analyze(const std::string& path, const TrimSettings& settings, JobMode mode);
  RefusalCode Intake(const std::string& path);
  void Refuse(RefusalCode code);
  void Finish(FileOutcome outcome);
  void SearchSilence();
  void SearchWindows();
  int32_t WindowLength(int32_t scanSeconds) const;
  template <typename Find>
  int32_t SearchWindow(std::span<unsigned char> buffer, int32_t length, int64_t firstFrame,
                       int progressBase, Find find, std::optional<WindowPicture>& picture);
  void ReadWindow(std::span<unsigned char> buffer, int32_t length, int64_t firstFrame,
                  int progressBase);
  void StepThroughWindow(int progressBase);
  bool ReadsAudioOnce() const;
  void ReadAudioImage();
  int64_t PaddingFrames() const;
  bool PaddedAudioFits() const;
  int64_t LayoutBytesAfterAudio() const;
  void DecidePlan();
  FadePlan PlanFades();
  bool IsZeroFrame(int64_t frame);
  void DecideNormalization(int64_t shiftBytes);
  bool DecidePeakGain(int64_t shiftBytes);
  bool UseAlbumPeakGain(PeakObserver* observer);
  void DecideLoudness();
  const LoudnessReading& KeptReading();
  void MeasureKept();
  void MeasureMember();
  bool IsMeasuredMember();
  void ReportPlan();
  double NormalizeTarget() const;
  void PrepareEnds();
  RefusalCode EditInPlace();
  std::unique_ptr<UndoKeeper> KeepUndo();
  void CompleteUndo(UndoKeeper& keeper);
  // Tags and markers: kept when the setting asks for it and the file holds any.
  bool KeepsMetadata() const { return !movedChunks_.empty() && plan_.metadata.chunks > 0; }
  int64_t KeptBytesAfterAudio(bool otherwiseUnchanged);
  bool EditWritesFile();
  void PlanMetadata();
  double PeakAfterEdit() const;
  bool WritesReplayGain() const;
  ReplayGainValues ReplayGainOfEdit() const;
  MetadataLayout LayoutOfEdit() const;
  template <typename Step>
  auto Guarded(Step step);

  JobHost& host_;
  TrimSettings settings_;  // the copy this file is processed with
  std::string path_;
  WavFile wav_;
  TrimPlan plan_;
  JobMode mode_ = JobMode::kApply;
  int32_t startWindow_ = 0;
  int32_t endWindow_ = 0;
  int32_t startBeforeMargin_ = 0;    // the start cut before the margin moved it back
  int32_t endKeepBeforeMargin_ = 0;  // the end window's frames kept before the margin
  FileReport report_;                // what became of the file so far
  FileClaim claim_;                  // the file's lock, from the intake to the commit
  // The audio's sector hashes from the peak pass, for a synced scaling in place's journal.
  std::unique_ptr<PeakSectorHashes> peakHashes_;
  // The whole audio of a small file read once (ReadsAudioOnce), from its search on, in a buffer
  // kept from file to file: a fresh one would cost its page faults every time.
  std::span<unsigned char> audioImage_;
  std::unique_ptr<ScanBuffer> audioBuffer_;
  int32_t passBlockLimit_ = 0;
  UndoStore* undoStore_ = nullptr;
  UndoRun undoRun_;
  FileMetadata metadata_;                   // as read at the intake (none when not kept)
  FileTimes timesBefore_;                   // the file's times at the intake, when kept
  std::vector<MetadataChunk> movedChunks_;  // the chunks as the edit writes them
  int32_t meterThreads_ = LoudnessMeter::DefaultThreads();
  const AlbumGain* album_ = nullptr;
  const AlbumMember* member_ = nullptr;
  std::optional<KeptLoudness> kept_;  // the kept audio's loudness, when the plan measured it
  SampleRange keptRange_;             // ... and the range of its samples
};

}  // namespace quorvel
