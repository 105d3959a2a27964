// SPDX-License-Identifier: MIT
#include "job/trim_job.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "engine/replay_gain_tags.h"
#include "engine/zero_run_kernels.h"
#include "job/edit_runner.h"
#include "job/journal_location.h"
#include "job/noise_floor_hint.h"
#include "job/peak_spots.h"
#include "job/picture_markers.h"
#include "job/recovery.h"
#include "job/refusal_detail.h"
#include "job/scan_buffer.h"
#include "job/silence_search.h"
#include "job/true_peak_check.h"
#include "job/undo_summary.h"
#include "job/window_envelope.h"
#include "platform/file_attributes.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

constexpr int kSearchProgressMax = 64;
constexpr int32_t kSectorFrames = 588;

RefusalCode OpenRefusalCode(OpenResult result) {
  switch (result) {
    case OpenResult::kBadHeader:
      return RefusalCode::kBadHeader;
    case OpenResult::kUnsupported:
      return RefusalCode::kUnsupported;
    case OpenResult::kNoData:
      return RefusalCode::kNoData;
    case OpenResult::kNotPcm:
      return RefusalCode::kNotPcm;
    case OpenResult::kNotStereo:
      return RefusalCode::kNotStereo;
    case OpenResult::kOk:
      break;
  }
  return RefusalCode::kNone;
}

}  // namespace

TrimJob::TrimJob(JobHost& host) : host_(host), wav_(&host) {}

// Runs a step of the job; an error closes the file unchanged and completes the entry first.
template <typename Step>
auto TrimJob::Guarded(Step step) {
  try {
    return step();
  } catch (const IoError& error) {
    // The entry says what ended it, so that its plan lines can't pass for work done.
    wav_.Abandon();
    claim_.Release();
    peakHashes_.reset();
    report_.errorCode = error.Code();
    report_.errorText = error.what();
    Finish(FileOutcome::kFailed);
    throw;
  } catch (...) {
    wav_.Abandon();
    claim_.Release();
    peakHashes_.reset();
    host_.EntryComplete();
    throw;
  }
}

// The report is finished with `outcome`, told, and the entry is complete.
void TrimJob::Finish(FileOutcome outcome) {
  report_.finished = true;
  report_.outcome = outcome;
  // A plan that changes nothing after the file's interrupted edit was completed: the file was
  // written all the same, by the recovery.
  const std::optional<InterruptedEdit> told = report_.InterruptedEditTold();
  if (outcome == FileOutcome::kNothingToDo && told && told->applied) {
    report_.outcome = FileOutcome::kRecovered;
  }
  host_.FileFinished(report_);
  host_.EntryComplete();
}

void TrimJob::ProcessFile(const std::string& path, const TrimSettings& settings, JobMode mode) {
  if (mode == JobMode::kPreview) {
    PreviewFile(path, settings);
  } else if (AnalyzeFile(path, settings)) {
    ApplyPlan();
  }
}

bool TrimJob::AnalyzeFile(const std::string& path, const TrimSettings& settings) {
  return Analyze(path, settings, JobMode::kApply);
}

bool TrimJob::PreviewFile(const std::string& path, const TrimSettings& settings) {
  if (!Analyze(path, settings, JobMode::kPreview)) return false;
  Guarded([&] {
    wav_.CloseUnchanged();
    claim_.Close();
    Finish(FileOutcome::kPreviewed);
  });
  return true;
}

bool TrimJob::Analyze(const std::string& path, const TrimSettings& settings, JobMode mode) {
  // A second file while one is in progress (asked for during a yield) is the caller's error; it
  // must not close or relabel the file in progress, so it is refused before anything is touched.
  if (Busy()) throw std::logic_error("TrimJob: a file is already in progress");
  return Guarded([&] {
    settings_ = settings;
    ReplaceOutOfRange(settings_);
    mode_ = mode;
    path_ = path;
    report_ = FileReport{};
    report_.path = path;
    report_.preview = mode == JobMode::kPreview;
    report_.settings = settings_;
    kept_.reset();
    if (const RefusalCode refusal = Intake(path); refusal != RefusalCode::kNone) {
      Refuse(refusal);
      return false;
    }
    if (!IsMeasuredMember()) {
      Refuse(RefusalCode::kChangedSinceAlbum);
      return false;
    }
    host_.PhaseStarted(JobPhase::kScan);
    SearchSilence();
    if (!PaddedAudioFits()) {
      Refuse(RefusalCode::kTooLargeWhenPadded);
      return false;
    }
    if (mode == JobMode::kMeasure) {
      MeasureMember();
      return true;
    }
    DecidePlan();
    ReportPlan();
    return true;
  });
}

AlbumMember TrimJob::MeasureForAlbum(const std::string& path, const TrimSettings& settings) {
  SetAlbumMember(nullptr, nullptr);
  AlbumMember member;
  bool analysed = false;
  try {
    analysed = Analyze(path, settings, JobMode::kMeasure);
  } catch (const IoError&) {
    // The entry of a file that can't be measured says why; the run goes on without it.
    member.leftOut = report_;
    member.leftOut.outcome = FileOutcome::kRefused;
    member.leftOut.refusal = RefusalCode::kNotMeasured;
    return member;
  }
  if (!analysed) {
    member.leftOut = report_;
    return member;
  }
  Guarded([&] {
    member.stamp = FileStamp::Of(wav_.FileStat());
    member.loudness = std::move(kept_);
    kept_.reset();
    member.peakLevel = wav_.PeakLevel();
    member.measured = true;
    wav_.CloseUnchanged();
    claim_.Close();
    Finish(FileOutcome::kPreviewed);
  });
  return member;
}

// A file of an album is the one its first pass measured, else it is not processed: the album's
// gain was made without what it holds now.
bool TrimJob::IsMeasuredMember() {
  return member_ == nullptr || FileStamp::Of(wav_.FileStat()) == member_->stamp;
}

// What an album's first pass measures of a file: the kept audio's loudness, and the peak of a
// peak normalization.
void TrimJob::MeasureMember() {
  const TrimSettings& s = settings_;
  if ((s.normalize && NormalizesLoudness(s)) || s.writeReplayGain) MeasureKept();
  if (s.normalize && !NormalizesLoudness(s)) {
    host_.PhaseStarted(JobPhase::kPeak);
    wav_.MeasurePeak();
  }
}

// What refuses the file at its intake; kNone when it is taken (claimed, open, its tags read).
RefusalCode TrimJob::Intake(const std::string& path) {
  host_.EntryStarted(report_);
  host_.PhaseStarted(JobPhase::kCheck);
  if (FileAttributes(path) & kAttributeReadOnly) return RefusalCode::kReadOnly;
  const FileAccess access =
      mode_ == JobMode::kApply ? FileAccess::kReadWrite : FileAccess::kReadOnly;
  // One Quorvel per file, whatever name it was reached by: refused before the header is read.
  if (!claim_.Take(path, access)) return RefusalCode::kFileBusy;
  // An edit of this file that was interrupted is finished before the file is looked at again
  // (a preview writes nothing, so it only says so).
  const bool mayProcess =
      RecoverPendingEdit(path, claim_, host_, mode_ == JobMode::kApply, report_.interruptedEdits);
  if (!report_.interruptedEdits.empty()) host_.EntryReported(report_);
  if (!mayProcess) return RefusalCode::kEditPending;
  // The times to give back after the edit: before the file is read (a read may set its access
  // time).
  if (settings_.keepFileTime) timesBefore_ = FileTimesOf(claim_.File().Stat());
  const OpenResult result = wav_.Open(path, access);
  if (result != OpenResult::kOk) return OpenRefusalCode(result);
  if (!claim_.IsClaimed(wav_.FileStat())) {
    return RefusalCode::kFileBusy;  // renamed over since
  }
  claim_.Remember(wav_.DataOffset());
  metadata_ = settings_.keepMetadata ? wav_.ReadMetadata() : FileMetadata{};
  movedChunks_.clear();
  if (metadata_.tooLarge) {
    metadata_ = {};
    return RefusalCode::kMetadataTooLarge;
  }
  const int64_t neededSeconds = (settings_.trimBegin ? settings_.trimBeginLengthScan : 0) +
                                (settings_.trimEnd ? settings_.trimEndLengthScan : 0);
  if (neededSeconds * wav_.SampleRate() > wav_.Frames()) {
    return RefusalCode::kTooShort;
  }
  return RefusalCode::kNone;
}

// Ends the file at its intake, its analysis or its edit before the first write: the report gets
// the refusal with the facts behind its texts, the file is closed unchanged and the entry is
// finished.
void TrimJob::Refuse(RefusalCode code) {
  report_.refusal = code;
  report_.detail = RefusalDetail(path_, code, settings_, wav_);
  if (wav_.IsOpen()) wav_.CloseUnchanged();
  peakHashes_.reset();
  claim_.Close();
  Finish(FileOutcome::kRefused);
}

// Frames of a scan window of scanSeconds at the file's rate: at most the file's frames, rounded
// down to whole slices.
int32_t TrimJob::WindowLength(int32_t scanSeconds) const {
  const int64_t wanted = int64_t{scanSeconds} * wav_.SampleRate();
  return static_cast<int32_t>(std::min<int64_t>(wanted, wav_.Frames())) & ~(kSlicesPerWindow - 1);
}

// Searches the window of `length` frames from firstFrame with find, in memory when the buffer
// holds it, else a piece of the buffer's length at a time; returns the cut and fills picture
// when the host draws it.
template <typename Find>
int32_t TrimJob::SearchWindow(std::span<unsigned char> buffer, int32_t length, int64_t firstFrame,
                              int progressBase, Find find, std::optional<WindowPicture>& picture) {
  const SampleFormat format = wav_.Format();
  if (!audioImage_.empty()) {  // read already, with the progress of both windows
    const MemoryWindow window(audioImage_.subspan(static_cast<size_t>(format.BytesOf(firstFrame)),
                                                  static_cast<size_t>(format.BytesOf(length))),
                              format);
    const int32_t cut = find(window);
    if (host_.WantsEndsPicture()) picture = PictureOfWindow(window, firstFrame, cut);
    return cut;
  }
  if (static_cast<size_t>(format.BytesOf(length)) <= buffer.size()) {
    ReadWindow(buffer, length, firstFrame, progressBase);
    const MemoryWindow window(buffer.first(static_cast<size_t>(format.BytesOf(length))), format);
    const int32_t cut = find(window);
    if (host_.WantsEndsPicture()) picture = PictureOfWindow(window, firstFrame, cut);
    return cut;
  }
  StepThroughWindow(progressBase);
  PagedWindow window(buffer, format, length,
                     [&](std::span<unsigned char> piece, int32_t first, int32_t count) {
                       wav_.ReadFrameBytes(piece, firstFrame + first, count);
                     });
  const int32_t cut = find(window);
  if (host_.WantsEndsPicture()) picture = PictureOfWindow(window, firstFrame, cut);
  return cut;
}

// Reads the window into buffer in 32 slices, yielding after each.
void TrimJob::ReadWindow(std::span<unsigned char> buffer, int32_t length, int64_t firstFrame,
                         int progressBase) {
  const int32_t slice = length / kSlicesPerWindow;
  for (int s = 0; s < kSlicesPerWindow; ++s) {
    host_.SetProgressPos(progressBase + s);
    wav_.ReadFrameBytes(buffer.subspan(static_cast<size_t>(wav_.Format().BytesOf(s * slice))),
                        firstFrame + s * slice, slice);
    host_.Yield();
  }
}

// The 32 progress steps and yields of a window that the search reads itself.
void TrimJob::StepThroughWindow(int progressBase) {
  for (int s = 0; s < kSlicesPerWindow; ++s) {
    host_.SetProgressPos(progressBase + s);
    host_.Yield();
  }
}

// A file whose audio fits in one buffer, and whose edit reads all of it anyway (a normalization's
// peak pass, a compaction's rewrite), is read once: the search, the pictures, the peak and the
// rewrite take its frames from memory.
bool TrimJob::ReadsAudioOnce() const {
  const bool readsAll = settings_.normalize || (settings_.trimBegin && settings_.compactFile);
  return readsAll &&
         wav_.Format().BytesOf(wav_.Frames()) <= static_cast<int64_t>(ScanBuffer::kMaxBytes);
}

// Reads the whole audio in the search's slices, yielding after each.
void TrimJob::ReadAudioImage() {
  // Its pages are taken as they are first touched, and kept for the next files.
  if (!audioBuffer_) audioBuffer_ = std::make_unique<ScanBuffer>(ScanBuffer::kMaxBytes, 1);
  const std::span<unsigned char> bytes =
      audioBuffer_->Bytes().first(static_cast<size_t>(wav_.Format().BytesOf(wav_.Frames())));
  const int64_t frames = wav_.Frames();
  for (int s = 0; s < kSearchProgressMax; ++s) {
    host_.SetProgressPos(s);
    const int64_t first = frames * s / kSearchProgressMax;
    const int64_t end = frames * (s + 1) / kSearchProgressMax;
    wav_.ReadFrameBytes(bytes.subspan(static_cast<size_t>(wav_.Format().BytesOf(first))), first,
                        static_cast<int32_t>(end - first));
    host_.Yield();
  }
  wav_.SetAudioImage(bytes);
  audioImage_ = bytes;
}

void TrimJob::SearchSilence() {
  host_.SetProgressMax(kSearchProgressMax);
  plan_ = TrimPlan{};
  plan_.endPos = wav_.Frames();
  audioImage_ = {};  // the last file's, whichever way its job ended
  if (ReadsAudioOnce()) ReadAudioImage();
  if (settings_.trimBegin || settings_.trimEnd) SearchWindows();
  host_.SetProgressPos(kSearchProgressMax);
}

void TrimJob::SearchWindows() {
  const LoudEnergy thresholdEnergy = ThresholdEnergy(settings_, wav_.Format());
  const uint32_t rate = wav_.SampleRate();
  startWindow_ = settings_.trimBegin ? WindowLength(settings_.trimBeginLengthScan) : 0;
  endWindow_ = settings_.trimEnd ? WindowLength(settings_.trimEndLengthScan) : 0;
  const auto frameBytes = static_cast<size_t>(wav_.Format().BytesPerFrame());
  // A buffer of the longer window, unless the whole audio is in memory already.
  std::optional<ScanBuffer> storage;
  if (audioImage_.empty()) {
    storage.emplace(std::min(static_cast<size_t>(std::max(startWindow_, endWindow_)),
                             ScanBuffer::MaxFramesOf(frameBytes)),
                    frameBytes);
  }
  const std::span<unsigned char> buffer = storage ? storage->Bytes() : std::span<unsigned char>();
  const int32_t rmsWindow = DetectionWindowFrames(settings_, rate);
  const int32_t margin = MillisecondsToFrames(settings_.keepMargin, rate);
  // Chunks start at even offsets: an odd frame size moves the data start by whole frame pairs.
  const bool evenStart = wav_.Format().BytesPerFrame() % 2 != 0;
  const auto ruleAt = [&](Side side) {
    return SilenceRule{ZeroRunFrames(settings_, side, rate),
                       thresholdEnergy,
                       settings_.silenceIsDigital,
                       rmsWindow,
                       margin,
                       settings_.removeRemnants};
  };
  if (settings_.trimBegin) {
    const SilenceRule rule = ruleAt(Side::kStart);
    const HintRule hint{rule, settings_.silenceLevel, rate, evenStart};
    Remnant remnant;
    const auto find = [&](auto& window) {
      const SearchedCut cut = SearchStartCut(window, rule);
      const EndHints hints = HintsAtStart(window, hint, cut);
      plan_.ditherHint.startFrames = hints.ditherFrames;
      plan_.floorHint.start = hints.floor;
      startBeforeMargin_ = cut.beforeMargin;
      remnant = cut.remnant;
      return cut.cut;
    };
    plan_.startCut = SearchWindow(buffer, startWindow_, 0, 0, find, plan_.ends.start);
    if (evenStart) plan_.startCut &= ~1;
    if (remnant.audioFrames > 0) {
      plan_.startRemnant = {remnant.audioFrames, remnant.gapFrames, remnant.audioStart};
    }
  }
  if (settings_.trimEnd) {
    const SilenceRule rule = ruleAt(Side::kEnd);
    const HintRule hint{rule, settings_.silenceLevel, rate, false};
    const int64_t first = wav_.Frames() - endWindow_;
    Remnant remnant;
    const auto find = [&](auto& window) {
      const SearchedCut keep = SearchEndCut(window, rule);
      const EndHints hints = HintsAtEnd(window, hint, keep);
      plan_.ditherHint.endFrames = hints.ditherFrames;
      plan_.floorHint.end = hints.floor;
      endKeepBeforeMargin_ = keep.beforeMargin;
      remnant = keep.remnant;
      return keep.cut;
    };
    plan_.endPos =
        first + SearchWindow(buffer, endWindow_, first, kSlicesPerWindow, find, plan_.ends.end);
    if (remnant.audioFrames > 0) {
      plan_.endRemnant = {remnant.audioFrames, remnant.gapFrames, first + remnant.audioStart};
    }
  }
}

// What the host needs to draw the pictures of the windows just searched, when it draws them.
void TrimJob::PrepareEnds() {
  if (!host_.WantsEndsPicture()) return;
  plan_.ends.sampleRate = static_cast<int32_t>(
      std::min<uint32_t>(wav_.SampleRate(), std::numeric_limits<int32_t>::max()));
  plan_.ends.frames = wav_.Frames();
  plan_.ends.threshold = settings_.silenceIsDigital ? 0 : SilenceThreshold(settings_);
  plan_.ends.lanes = wav_.Format().channels == 2 ? 2 : 1;
  plan_.ends.markers = PictureMarkersOf(
      metadata_.chunks, {plan_.startCut, plan_.FramesAfter(), plan_.normalization.due}, plan_.ends);
  const auto markRemnant = [](std::optional<WindowPicture>& window, const RemnantCut& remnant) {
    if (!window || remnant.audioFrames == 0) return;
    window->remnantBegin = static_cast<int32_t>(remnant.audioStart - window->firstFrame);
    window->remnantEnd = window->remnantBegin + remnant.audioFrames;
  };
  markRemnant(plan_.ends.start, plan_.startRemnant);
  markRemnant(plan_.ends.end, plan_.endRemnant);
  if (plan_.ends.start) plan_.ends.start->fade = plan_.edit.fade.inFrames;
  if (plan_.ends.end) plan_.ends.end->fade = plan_.edit.fade.outFrames;
}

// Zero frames the plan appends: the end silence at the file's rate, then up to a whole sector.
int64_t TrimJob::PaddingFrames() const {
  int64_t pad = int64_t{settings_.endSilenceLength} * wav_.SampleRate() / 10;
  if (settings_.track2352) {
    const int64_t remainder = (plan_.endPos - plan_.startCut + pad) % kSectorFrames;
    if (remainder > 0) pad += kSectorFrames - remainder;
  }
  return pad;
}

// False when the padding would take the file past the size of the largest file of its form (a
// RIFF file stays below 4 GiB; a header
// that claims a very high sample rate asks for that much end silence): such a file is refused
// before anything is written.
bool TrimJob::PaddedAudioFits() const {
  const int64_t pad = PaddingFrames();
  return pad <= std::numeric_limits<int32_t>::max() &&
         wav_.DataOffset() + wav_.Format().BytesOf(plan_.endPos + pad) + LayoutBytesAfterAudio() <=
             wav_.MaxFileBytes();
}

// At most what a layout with tags and markers writes after the audio: the audio's pad byte,
// every chunk it keeps (as if none stayed before the audio), a filler header, and room for the
// iXML numbers that grow by some digits when they move and the ReplayGain values written again.
int64_t TrimJob::LayoutBytesAfterAudio() const {
  constexpr int64_t kPadAndFiller = 1 + 8;
  constexpr int64_t kGrownDigits = 512;
  if (metadata_.metadataBytes == 0) return 0;
  int64_t bytes = kPadAndFiller + kGrownDigits;
  for (const MetadataChunk& chunk : metadata_.chunks) {
    const auto size = static_cast<int64_t>(chunk.payload.size());
    bytes += 8 + size + size % 2;
  }
  return bytes;
}

double TrimJob::NormalizeTarget() const {
  return NormalizeLevels()[settings_.normalizeLevel];
}

// Decides, on the file as it was opened (nothing is cut yet), everything its edit does. The
// engine's queries are asked only as far as a decision needs them.
void TrimJob::DecidePlan() {
  const TrimSettings& s = settings_;
  const SampleFormat format = wav_.Format();
  TrimPlan& plan = plan_;
  plan.format = format;
  plan.sampleRate = wav_.SampleRate();
  plan.frames = wav_.Frames();
  // (Where the search placed the cut: the margin keeps some of the silence that fills the window.)
  plan.startCutFillsWindow = s.trimBegin && startBeforeMargin_ == startWindow_;
  plan.endCutFillsWindow = s.trimEnd && endKeepBeforeMargin_ == 0;

  plan.compaction.requested = s.trimBegin && s.compactFile;
  plan.compaction.due = plan.compaction.requested && (plan.startCut > 0 || wav_.CanCompact());
  plan.compactedBytes =
      plan.compaction.due ? wav_.CompactableBytes() + format.BytesOf(plan.startCut) : 0;

  const int64_t shiftBytes = wav_.CompactableBytes() + format.BytesOf(plan.startCut);
  DecideNormalization(shiftBytes);

  plan.paddingRequested = s.endSilenceLength > 0 || s.track2352;
  plan.sectorsRequested = s.track2352;
  plan.padFrames = static_cast<int32_t>(PaddingFrames());  // fits: PaddedAudioFits
  plan.nothingChanged = plan.startCut == 0 && plan.EndCut() == 0 && !plan.compaction.due &&
                        !plan.normalization.due && plan.padFrames == 0;

  plan.truncation.requested = s.trimEnd && s.truncateFile;
  const int64_t bytesAfterData =
      plan.truncation.requested
          ? std::max<int64_t>(wav_.BytesAfterData() - KeptBytesAfterAudio(plan.nothingChanged), 0)
          : 0;
  plan.truncation.due = plan.truncation.requested && (plan.EndCut() > 0 || bytesAfterData > 0);
  plan.truncatedBytes = plan.truncation.due ? bytesAfterData + format.BytesOf(plan.EndCut()) : 0;

  // The rewrite pass moves the audio down to the canonical header from where the start cut
  // leaves it, whether it compacts or only scales.
  plan.edit.padFrames = plan.padFrames;
  plan.edit.scale = plan.normalization.due;
  plan.edit.rewrite = plan.normalization.due || plan.compaction.due;
  plan.edit.truncate = plan.truncation.requested;
  plan.edit.keepTimes = s.keepFileTime;
  plan.edit.timesBefore = s.keepFileTime ? timesBefore_ : FileTimes{};
  plan.edit.fade = PlanFades();
  const bool syncedBlocks = s.safeAgainstPowerLoss &&
                            SyncsEveryBlock(format, wav_.DataOffset(), shiftBytes, plan.edit.scale);
  plan.edit.passBlockFrames =
      PassBlockFramesFor(shiftBytes, format.BytesPerFrame(), syncedBlocks, passBlockLimit_);
  const PassSteps steps =
      s.safeAgainstPowerLoss && plan.edit.rewrite
          ? StepsFor(shiftBytes, plan.FramesAfter(), format.BytesPerFrame(), passBlockLimit_)
          : PassSteps{};
  if (steps.steps > 0) {
    plan.edit.passBlockFrames = steps.blockFrames;
    plan.edit.groupBlocks = steps.groupBlocks;
    plan.edit.passSteps = steps.steps;
  }
  PlanMetadata();
  plan.writesFile = EditWritesFile();
}

// The fades at the cuts: at an end that was cut and whose kept audio starts (or ends) on a frame
// that is not zero, the first (or last) FadeLength milliseconds of it, at most half of it. A cut
// that lands in digital silence needs none.
FadePlan TrimJob::PlanFades() {
  const int64_t kept = plan_.endPos - plan_.startCut;
  const auto frames = static_cast<int32_t>(
      std::min<int64_t>(MillisecondsToFrames(settings_.fadeLength, wav_.SampleRate()), kept / 2));
  if (frames <= 0) return {};
  FadePlan fade;
  if (plan_.startCut > 0 && !IsZeroFrame(plan_.startCut)) fade.inFrames = frames;
  if (plan_.EndCut() > 0 && !IsZeroFrame(plan_.endPos - 1)) fade.outFrames = frames;
  return fade;
}

bool TrimJob::IsZeroFrame(int64_t frame) {
  std::vector<unsigned char> bytes(static_cast<size_t>(wav_.BytesPerFrame()));
  wav_.ReadFrameBytes(bytes, frame, 1);
  return IsZeroFrameAt(bytes.data(), wav_.Format());
}

// Normalization, by the peak or by the loudness, of the file alone or of its album; and the
// loudness of the kept audio where ReplayGain tags are to be written.
void TrimJob::DecideNormalization(int64_t shiftBytes) {
  const TrimSettings& s = settings_;
  TrimPlan& plan = plan_;
  plan.normalization.requested = s.normalize;
  if (album_ != nullptr) plan.album = album_->facts;
  if (s.normalize && NormalizesLoudness(s)) {
    DecideLoudness();
  } else if (s.normalize) {
    plan.normalization.due = DecidePeakGain(shiftBytes);
  }
  plan.gainDb = plan.normalization.due ? wav_.GainDb() : 0.0;
  if (s.writeReplayGain && !plan.loudness.measured) {
    plan.loudness = FactsAfterGain(KeptReading(), plan.gainDb);
  }
}

// The peak normalization: the file's own gain, or its album's.
bool TrimJob::DecidePeakGain(int64_t shiftBytes) {
  const TrimSettings& s = settings_;
  host_.PhaseStarted(JobPhase::kPeak);
  peakHashes_ = mode_ == JobMode::kApply ? PeakSectorHashesFor(wav_.Format(), wav_.DataOffset(),
                                                               shiftBytes, s.safeAgainstPowerLoss)
                                         : nullptr;
  // Near full scale, the pass also finds the stretches of the highest samples, where the true peak
  // of the result is looked at.
  std::optional<PeakSpots> spots;
  if (NormalizeLevelDecibels()[s.normalizeLevel] >= kTruePeakCheckFromDb) {
    spots.emplace(wav_.Format(), peakHashes_.get());
  }
  PeakObserver* const observer = spots ? static_cast<PeakObserver*>(&*spots) : peakHashes_.get();
  const bool due = album_ != nullptr ? UseAlbumPeakGain(observer)
                                     : wav_.NeedsNormalization(NormalizeTarget(), observer);
  if (!due) peakHashes_.reset();
  if (peakHashes_) peakHashes_->Finish();
  if (due && spots) {
    TruePeakCheck& check = plan_.truePeakCheck;
    check =
        CheckScaledTruePeak(wav_, spots->Spots(), {plan_.startCut, plan_.endPos - plan_.startCut});
    // The highest level of the list that keeps what was found at or under 0 dBTP.
    const double wanted = NormalizeLevelDecibels()[s.normalizeLevel] - check.truePeakAfter;
    for (const double level : NormalizeLevelDecibels()) {
      check.lowerLevelDb = level;
      if (level <= wanted) break;
    }
  }
  return due;
}

bool TrimJob::UseAlbumPeakGain(PeakObserver* observer) {
  wav_.MeasurePeak(observer);
  if (!album_->facts.needed) return false;
  const SampleFormat format = wav_.Format();
  const PassScaling scaling = PeakAlbumScaling(album_->peakGain, format, wav_.Peak());
  if (IsUnityScaling(scaling, format)) return false;
  const double gainDb =
      LevelDb(format.IsFloat() ? scaling.floatGain
                               : static_cast<double>(scaling.integerGain) / WavFile::kUnityGain);
  wav_.UseGain(scaling.integerGain, scaling.floatGain, gainDb);
  return true;
}

// The loudness normalization: the gain that brings the kept audio to the target under the
// ceiling, or the album's.
void TrimJob::DecideLoudness() {
  const LoudnessGoal goal = GoalOf(settings_);
  const LoudnessReading& reading = KeptReading();
  const LoudnessDecision decision =
      album_ != nullptr ? album_->decision
                        : DecideLoudnessGain(reading.integratedLufs, reading.truePeak, goal);
  const LoudnessPlan loudness = PlanLoudness(reading, decision, goal, wav_.Format());
  plan_.loudness = loudness.facts;
  plan_.normalization.due = loudness.due;
  if (loudness.due) {
    const PassScaling& pass = loudness.scaling.pass;
    wav_.UseGain(pass.integerGain, pass.floatGain, loudness.scaling.gainDb);
  }
}

// The loudness of the audio the plan keeps: its album member's, as the first pass measured it,
// or measured now.
const LoudnessReading& TrimJob::KeptReading() {
  if (member_ != nullptr && member_->loudness) {
    keptRange_ = member_->loudness->range;
    return member_->loudness->Reading();
  }
  if (!kept_) MeasureKept();
  return kept_->Reading();
}

void TrimJob::MeasureKept() {
  host_.PhaseStarted(JobPhase::kLoudness);
  const KeptAudio kept{plan_.startCut, plan_.endPos - plan_.startCut};
  kept_.emplace(
      MeasureKeptLoudness(wav_, kept, meterThreads_, HasBextLoudness(metadata_.chunks), &host_));
  keptRange_ = kept_->range;
}

// Bytes after the audio that are no bytes to truncate: with tags and markers to keep, the chunks
// kept there, and the data chunk's pad byte after audio of an odd byte count (it belongs to the
// chunk, and the layout writes it again). Without any, truncation cuts right after the audio as it
// always has, but never for the pad byte alone: a file that needs no other change keeps it.
int64_t TrimJob::KeptBytesAfterAudio(bool otherwiseUnchanged) {
  if (metadata_.metadataBytes == 0) return otherwiseUnchanged ? wav_.DataPadBytes() : 0;
  const bool oddAudio = wav_.Format().BytesOf(wav_.Frames()) % 2 != 0;
  return metadata_.bytesAfterAudio + (metadata_.dataPadded && oddAudio ? 1 : 0);
}

// The chunks with their positions moved as the plan moves the audio, and what moved.
void TrimJob::PlanMetadata() {
  plan_.metadata = {};
  movedChunks_ = metadata_.chunks;
  const int32_t kept = static_cast<int32_t>(
      std::count_if(movedChunks_.begin(), movedChunks_.end(),
                    [](const MetadataChunk& chunk) { return IsMetadataChunk(chunk.id); }));
  if (kept == 0 && !WritesReplayGain()) return;
  AudioEdit edit{plan_.startCut, plan_.FramesAfter(), plan_.normalization.due, std::nullopt};
  const LoudnessFacts& loudness = plan_.loudness;
  if (loudness.measured) {
    edit.loudness = BextLoudness{loudness.lufsAfter, loudness.loudnessRange, loudness.truePeakAfter,
                                 loudness.maxMomentaryAfter, loudness.maxShortTermAfter};
  }
  plan_.metadata.chunks = kept;
  plan_.metadata.startCut = plan_.startCut;
  plan_.metadata.sampleRate = plan_.sampleRate;
  plan_.metadata.moves = MovePositions(movedChunks_, edit);
  for (MetadataChunk& chunk : movedChunks_) {
    if (!IsMetadataChunk(chunk.id)) SetFactFrames(chunk.payload, edit.frames);
  }
  if (plan_.normalization.due) {
    plan_.metadata.replayGain = RewriteReplayGain(movedChunks_, {plan_.gainDb, PeakAfterEdit()});
  }
  if (WritesReplayGain()) {
    const TagWrite write = WriteReplayGainTags(movedChunks_, ReplayGainOfEdit());
    plan_.metadata.tagsWritten = write.edits;
    plan_.metadata.tagsUnwritable = write.unwritable;
    if (write.chunkAdded) ++plan_.metadata.chunks;
  }
}

// ReplayGain tags are written where asked for, the tags and markers are kept, and the audio has
// a loudness.
bool TrimJob::WritesReplayGain() const {
  return settings_.writeReplayGain && settings_.keepMetadata && plan_.loudness.measurable;
}

// The ReplayGain 2.0 values of the audio as the edit leaves it, and of its album. The peaks are
// the true peaks the meter read, moved by the gain, and never below the samples' own peak.
ReplayGainValues TrimJob::ReplayGainOfEdit() const {
  ReplayGainValues values;
  values.trackGainDb = kReplayGainReferenceLufs - plan_.loudness.lufsAfter;
  const double samplePeak = plan_.normalization.due
                                ? PeakAfterEdit()
                                : PeakAfterGain(wav_.Format(), keptRange_.low, keptRange_.high,
                                                WavFile::kUnityGain, keptRange_.magnitude, 1.0);
  values.trackPeak = std::max(std::pow(10.0, plan_.loudness.truePeakAfter / 20.0), samplePeak);
  const SampleFormat format = wav_.Format();
  values.peakStep = format.IsFloat() ? 0.0 : std::ldexp(1.0, 1 - format.BitsPerSample());
  if (album_ != nullptr && std::isfinite(album_->facts.lufs)) {
    values.album = true;
    values.albumGainDb = kReplayGainReferenceLufs - (album_->facts.lufs + plan_.gainDb);
    values.albumPeak = album_->truePeak * std::pow(10.0, plan_.gainDb / 20.0);
  }
  return values;
}

// The sample peak the normalization leaves, as ReplayGain counts it: of the kept audio where its
// loudness was measured, else of the whole audio as the peak pass read it.
double TrimJob::PeakAfterEdit() const {
  const SampleFormat format = wav_.Format();
  if (plan_.loudness.measured) {
    return PeakAfterGain(format, keptRange_.low, keptRange_.high, wav_.Gain(), keptRange_.magnitude,
                         wav_.FloatGain());
  }
  return PeakAfterGain(format, wav_.MinSample(), wav_.MaxSample(), wav_.Gain(), wav_.PeakLevel(),
                       wav_.FloatGain());
}

// Where the edit puts the audio and the chunks (the cuts are made).
MetadataLayout TrimJob::LayoutOfEdit() const {
  const EditPlan& edit = plan_.edit;
  const SampleFormat format = wav_.Format();
  MetadataLayoutInput input;
  input.head = wav_.KeptHead();
  input.rf64 = IsRf64Header(wav_.Header());
  input.dataOffset = edit.rewrite ? wav_.CanonicalOffset() : wav_.DataOffset();
  input.frames = int64_t{wav_.Frames()} + edit.padFrames;
  input.audioBytes = format.BytesOf(input.frames);
  input.chunks = movedChunks_;
  input.beforeCount = metadata_.beforeCount;
  input.truncate = edit.truncate;
  // The padding is written where the cuts leave the audio, before the pass moves it.
  input.fileSize = std::max(metadata_.fileSize, wav_.DataOffset() + input.audioBytes);
  return PlanMetadataLayout(input);
}

// The plan goes into the report, with the pictures of the ends when the host draws them (a file
// refused before gets none).
void TrimJob::ReportPlan() {
  PrepareEnds();
  report_.plan = plan_;
  host_.EntryReported(report_);
}

void TrimJob::ApplyPlan() {
  Guarded([&] {
    host_.PhaseStarted(JobPhase::kRewrite);
    wav_.SkipStart(plan_.startCut);
    wav_.CutEnd(plan_.EndCut());
    if (const RefusalCode refusal = EditInPlace(); refusal != RefusalCode::kNone) {
      Refuse(refusal);
      return;
    }
    peakHashes_.reset();
    claim_.Close();
    Finish(plan_.nothingChanged ? FileOutcome::kNothingToDo : FileOutcome::kCleaned);
  });
}

// A file that needs no change keeps every byte, its header included, and needs no journal. Only
// a CD-style header without tags and markers to keep is committed all the same, as it always has
// been (its sizes recomputed from the audio, its fmt chunk reaching the data chunk), and only
// where that changes a byte. Decided with the plan, on the file as the analysis found it, which
// the edit checks is still the same before it writes.
bool TrimJob::EditWritesFile() {
  if (!plan_.nothingChanged || plan_.truncation.due) return true;
  if (plan_.metadata.tagsWritten.Any()) return true;
  return !KeepsMetadata() && wav_.HasCdHeader() && wav_.CommitChangesBytes();
}

// The edit under its journal, once the file is still the one the plan was made from (else the
// refusal, with nothing written; kNone once it is made). When an I/O error stops it, the journal
// finishes it at once if it can (or at the next start) and the error travels on.
RefusalCode TrimJob::EditInPlace() {
  const auto unchanged = [this] {
    report_.changedSinceAnalysis = claim_.CheckUnchanged();
    if (report_.changedSinceAnalysis == FileChange::kNone) return true;
    // No edit is made, so that none is to be undone.
    report_.undo = UndoKeeping::kNone;
    report_.undoUnavailable.clear();
    return false;
  };
  if (!unchanged()) return RefusalCode::kFileChanged;
  const EditPlan& edit = plan_.edit;
  wav_.RequireRoomFor(edit.padFrames);  // before the journal: an edit that can't begin has none
  if (!plan_.writesFile) {
    wav_.CloseUnchanged();
    return RefusalCode::kNone;
  }
  std::optional<MetadataLayout> layout;
  if (KeepsMetadata()) {
    layout = LayoutOfEdit();
    if (layout->finalSize > MaxFileBytesOf(wav_.Header())) throw IoError(EFBIG);
  }
  if (!host_.MayStartWriting()) return RefusalCode::kBatchEnded;
  std::unique_ptr<UndoKeeper> undo = KeepUndo();
  // What the undo keeps may be a copy of the whole audio, which takes a while: a file that another
  // program changed or replaced meanwhile is refused too, before the journal takes its size for
  // the edit's.
  if (!unchanged()) return RefusalCode::kFileChanged;
  std::unique_ptr<EditJournal> journal;
  try {
    journal = EditJournal::Begin(path_, wav_, edit, settings_.safeAgainstPowerLoss,
                                 layout ? &*layout : nullptr, peakHashes_.get());
    peakHashes_.reset();
  } catch (const IoError& error) {
    report_.journalFolder = JournalDirectory();
    report_.journalError = error.what();
    throw;
  }
  if (undo) undo->WatchJournal(*journal);
  try {
    report_.fileTimeError =
        CarryOutEdit(
            wav_, *journal, ResumePoint{}, [this] { host_.PhaseStarted(JobPhase::kCommit); },
            undo ? &undo->PassObserver() : nullptr)
            .fileTimeError;
  } catch (const IoError&) {
    wav_.Abandon();
    // A journal that is gone finished its edit: only making its removal durable failed.
    if (journal->Removed()) throw;
    const std::string journalPath = journal->JournalPath();
    journal->Release();
    RecoverOwnJournal(journalPath, claim_, report_.editRecoveries);
    throw;
  }
  if (undo) CompleteUndo(*undo);
  return RefusalCode::kNone;
}

// Before the edit's first write: what it takes to give the file back (or why it can't be had).
std::unique_ptr<UndoKeeper> TrimJob::KeepUndo() {
  if (undoStore_ == nullptr) return nullptr;
  const UndoEditShape shape = ShapeOfEdit(wav_, plan_.edit, 0, wav_.Frames(), claim_.File().Size());
  UndoKeeper::Begun begun =
      UndoKeeper::Begin(*undoStore_, claim_.File(), path_, claim_.Identity(), shape, undoRun_,
                        UndoSummaryOf(plan_), settings_.safeAgainstPowerLoss);
  if (!begun.keeper) {
    report_.undo = undoStore_->Enabled() ? UndoKeeping::kUnavailable : UndoKeeping::kOff;
    report_.undoUnavailable = begun.unavailable;
  }
  return std::move(begun.keeper);
}

void TrimJob::CompleteUndo(UndoKeeper& keeper) {
  report_.undoUnavailable = keeper.Complete();
  report_.undo = report_.undoUnavailable.empty() ? UndoKeeping::kKept : UndoKeeping::kUnavailable;
}

}  // namespace quorvel
