#include "job/trim_job.h"

#include <algorithm>
#include <stdexcept>

#include "job/format_duration.h"
#include "job/report_wording.h"
#include "job/scan_buffer.h"
#include "job/silence_search.h"
#include "job/window_envelope.h"
#include "platform/file_attributes.h"
#include "platform/io_error.h"
#include "platform/number_format.h"

namespace quorvel {
namespace {

constexpr int kSearchProgressMax = 64;
constexpr int32_t kSectorFrames = 588;

std::string OpenRefusalText(OpenResult result) {
  switch (result) {
    case OpenResult::kBadHeader:
      return "Bad header - probably not a WAV file!";
    case OpenResult::kUnsupported:
      return "Unsuported WAV file!";
    case OpenResult::kNoData:
      return "Missing data chunck - Unsuported WAV file";
    case OpenResult::kNotPcm:
      return "Not a PCM WAV file!";
    case OpenResult::kNotStereo:
      return "Not a Stereo WAV file!";
    case OpenResult::kOk:
      break;
  }
  return {};
}

// Kilobytes with one decimal, for the "recovered" lines.
std::string Kilobytes(int64_t bytes) {
  return FormatFixed(static_cast<long double>(bytes) / 1024.0L, 1);
}

std::string GainText(double gainDb) {
  std::string text = FormatFixed(gainDb, 1);
  if (gainDb > 0) text.insert(text.begin(), '+');
  return text;
}

}  // namespace

std::string LogNameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TrimJob::TrimJob(JobHost& host) : host_(host), wav_(&host) {}

// Runs a step of the job; an error closes the file unchanged and completes the entry first.
template <typename Step>
auto TrimJob::Guarded(Step step) {
  try {
    return step();
  } catch (const IoError& error) {
    // The entry says what ended it, so that its plan lines can't pass for work done.
    wav_.Abandon();
    host_.LogAppendToEntry(error.what());
    host_.EntryComplete();
    throw;
  } catch (...) {
    wav_.Abandon();
    host_.EntryComplete();
    throw;
  }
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
    host_.LogAppendToEntry(plan_.nothingChanged ? kPreviewWording.unchangedTitle
                                                : kPreviewWording.changedTitle);
    host_.EntryComplete();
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
    refusal_.clear();
    if (!Intake(path)) {
      host_.EntryComplete();
      return false;
    }
    SearchSilence();
    ReportAndPlan();
    ShowEnds();
    return true;
  });
}

bool TrimJob::Intake(const std::string& path) {
  host_.LogFileEntry(LogNameOfPath(path));
  if (FileAttributes(path) & kAttributeReadOnly) return Refuse("Can't process read-only files!.");
  const OpenResult result =
      wav_.Open(path, mode_ == JobMode::kPreview ? FileAccess::kReadOnly : FileAccess::kReadWrite);
  if (result != OpenResult::kOk) return Refuse(OpenRefusalText(result));
  const int64_t neededSeconds = (settings_.trimBegin ? settings_.trimBeginLengthScan : 0) +
                                (settings_.trimEnd ? settings_.trimEndLengthScan : 0);
  if (neededSeconds * kFramesPerSecond > wav_.Frames()) {
    return Refuse("File too small to be processed (" + FormatDuration(wav_.Frames(), false) +
                  ") !");
  }
  return true;
}

// Ends the intake: the reason goes into the entry's title and the file is closed unchanged.
bool TrimJob::Refuse(const std::string& reason) {
  refusal_ = reason;
  host_.LogAppendToEntry(reason);
  if (wav_.IsOpen()) wav_.CloseUnchanged();
  return false;
}

// Reads the scan window of scanSeconds that starts at firstFrame (or, when firstFrame is negative,
// ends with the audio) into buffer, in 32 slices; returns its length.
int32_t TrimJob::ReadWindow(std::span<StereoFrame> buffer, int32_t scanSeconds, int32_t firstFrame,
                            int progressBase) {
  int32_t length = std::min(scanSeconds * kFramesPerSecond, wav_.Frames());
  length = std::min(length, kScanBufferFrames) & ~(kSlicesPerWindow - 1);
  if (firstFrame < 0) firstFrame = wav_.Frames() - length;
  const int32_t slice = length / kSlicesPerWindow;
  for (int s = 0; s < kSlicesPerWindow; ++s) {
    host_.SetProgressPos(progressBase + s);
    wav_.ReadFrames(buffer, s * slice, firstFrame + s * slice, slice);
    host_.Yield();
  }
  return length;
}

void TrimJob::SearchSilence() {
  host_.SetProgressMax(kSearchProgressMax);
  plan_.startCut = 0;
  plan_.endPos = wav_.Frames();
  picture_ = {};
  if (settings_.trimBegin || settings_.trimEnd) SearchWindows();
  host_.SetProgressPos(kSearchProgressMax);
}

void TrimJob::SearchWindows() {
  const int32_t threshold = SilenceThreshold(settings_);
  const int64_t thresholdEnergy = static_cast<int64_t>(threshold) * threshold;
  const ScanBuffer storage(kScanBufferFrames);
  const std::span<StereoFrame> buffer = storage.Frames();
  if (settings_.trimBegin) {
    startWindow_ = ReadWindow(buffer, settings_.trimBeginLengthScan, 0, 0);
    const SilenceRule rule{ZeroRunFrames(settings_, Side::kStart), thresholdEnergy,
                           settings_.silenceIsDigital};
    plan_.startCut = FindStartCut(buffer.first(startWindow_), rule);
    if (host_.WantsEndsPicture()) {
      picture_.start = PictureOfWindow(buffer.first(startWindow_), 0, plan_.startCut);
    }
  }
  if (settings_.trimEnd) {
    endWindow_ = ReadWindow(buffer, settings_.trimEndLengthScan, -1, kSlicesPerWindow);
    const SilenceRule rule{ZeroRunFrames(settings_, Side::kEnd), thresholdEnergy,
                           settings_.silenceIsDigital};
    const int32_t kept = FindEndCut(buffer.first(endWindow_), rule);
    plan_.endPos = wav_.Frames() - endWindow_ + kept;
    if (host_.WantsEndsPicture()) {
      picture_.end = PictureOfWindow(buffer.first(endWindow_), wav_.Frames() - endWindow_, kept);
    }
  }
}

// Hands the pictures of the windows just searched to the host, with what it needs to draw them.
void TrimJob::ShowEnds() {
  if (!host_.WantsEndsPicture()) return;
  picture_.sampleRate = kFramesPerSecond;
  picture_.frames = wav_.Frames();
  picture_.threshold = settings_.silenceIsDigital ? 0 : SilenceThreshold(settings_);
  host_.ShowEnds(picture_);
}

double TrimJob::NormalizeTarget() const {
  return NormalizeLevels()[settings_.normalizeLevel];
}

void TrimJob::ReportAndPlan() {
  const TrimSettings& s = settings_;
  const ReportWording& w = mode_ == JobMode::kPreview ? kPreviewWording : kRunWording;
  const int32_t frames = wav_.Frames();
  const int32_t startCut = plan_.startCut;
  const int32_t endPos = plan_.endPos;

  const bool compactRequested = s.trimBegin && s.compactFile;
  const bool compactDue = compactRequested && (startCut > 0 || wav_.CanCompact());
  const bool truncateRequested = s.trimEnd && s.truncateFile;
  const bool truncateDue = truncateRequested && (endPos < frames || wav_.BytesAfterData() > 0);
  const bool normalizeDue = s.normalize && wav_.NeedsNormalization(NormalizeTarget());

  int32_t pad = s.endSilenceLength * kFramesPerSecond / 10;
  if (s.track2352) {
    const int32_t remainder = (endPos - startCut + pad) % kSectorFrames;
    if (remainder > 0) pad += kSectorFrames - remainder;
  }
  plan_.padFrames = pad;

  bool nothingChanged = true;
  if (startCut > 0) {
    host_.LogDetail(FormatDuration(startCut, true) + w.removedFromBeginning);
    nothingChanged = false;
  }
  if (s.trimBegin && startCut == startWindow_) {
    host_.LogDetail(
        "Initial digital silence duration exceeds the scan length - run again to remove further "
        "silence.");
  }
  if (endPos < frames) {
    host_.LogDetail(FormatDuration(frames - endPos, true) + w.removedFromEnd);
    nothingChanged = false;
  }
  if (s.trimEnd && endPos == frames - endWindow_) {
    host_.LogDetail(
        "Final digital silence duration exceeds the scan length - run again to remove further "
        "silence.");
  }
  if (compactDue) {
    host_.LogDetail(w.compactedPrefix +
                    Kilobytes(wav_.CompactableBytes() + 4 * static_cast<int64_t>(startCut)) +
                    w.recoveredSuffix);
  } else if (compactRequested) {
    host_.LogDetail(w.alreadyCompacted);
  }
  if (truncateDue) {
    host_.LogDetail(w.truncatedPrefix +
                    Kilobytes(wav_.BytesAfterData() + 4 * static_cast<int64_t>(frames - endPos)) +
                    w.recoveredSuffix);
  }
  if (normalizeDue) {
    host_.LogDetail(w.normalizedPrefix + GainText(wav_.GainDb()) + "dB).");
  } else if (s.normalize) {
    host_.LogDetail(w.alreadyNormalized);
  }
  if (s.endSilenceLength > 0 || s.track2352) {
    host_.LogDetail(pad > 0 ? w.increasedPrefix + std::to_string(pad) + w.increasedSuffix
                            : std::string(w.alreadySectorSized));
  }
  plan_.nothingChanged = nothingChanged && !compactDue && !normalizeDue && pad == 0;
}

void TrimJob::ApplyPlan() {
  Guarded([&] {
    const TrimSettings& s = settings_;
    const int32_t endCut = wav_.Frames() - plan_.endPos;  // counted before the start moves
    wav_.SkipStart(plan_.startCut);
    wav_.CutEnd(endCut);
    wav_.AppendSilence(plan_.padFrames);
    if (s.trimBegin && s.compactFile) {
      wav_.RewriteData(s.normalize, NormalizeTarget());
    } else if (s.normalize && wav_.NeedsNormalization(NormalizeTarget())) {
      wav_.RewriteData(true, NormalizeTarget());
    }
    if (s.trimEnd && s.truncateFile) wav_.TruncateAfterData();
    wav_.Commit();
    host_.LogAppendToEntry(plan_.nothingChanged ? kRunWording.unchangedTitle
                                                : kRunWording.changedTitle);
    host_.EntryComplete();
  });
}

}  // namespace quorvel
