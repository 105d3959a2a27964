#include "job/trim_job.h"

#include <algorithm>
#include <stdexcept>

#include "job/format_duration.h"
#include "job/scan_buffer.h"
#include "job/silence_search.h"
#include "platform/file_attributes.h"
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

TrimJob::TrimJob(JobHost& host, const TrimSettings& liveSettings)
    : Host_(host), Live_(liveSettings), Wav_(&host) {}

// Runs a step of the job; an error closes the file unchanged and completes the entry first.
template <typename Step>
auto TrimJob::Guarded(Step step) {
  try {
    return step();
  } catch (...) {
    Wav_.Abandon();
    Host_.EntryComplete();
    throw;
  }
}

void TrimJob::ProcessFile(const std::string& path) {
  if (AnalyzeFile(path)) {
    ApplyPlan(Plan_.StartCut, Wav_.Frames() - Plan_.EndPos, Plan_.PadFrames);
  }
}

bool TrimJob::AnalyzeFile(const std::string& path) {
  // A second file while one is in progress (asked for during a yield) is the caller's error; it
  // must not close or relabel the file in progress, so it is refused before anything is touched.
  if (Busy()) throw std::logic_error("TrimJob: a file is already in progress");
  return Guarded([&] {
    Settings_ = Live_;
    ReplaceOutOfRange(Settings_);
    if (!Intake(path)) {
      Host_.EntryComplete();
      return false;
    }
    SearchSilence();
    ReportAndPlan();
    return true;
  });
}

bool TrimJob::Intake(const std::string& path) {
  Host_.LogFileEntry(LogNameOfPath(path));
  if (FileAttributes(path) & kAttributeReadOnly) {
    Host_.LogAppendToEntry("Can't process read-only files!.");
    return false;
  }
  const OpenResult result = Wav_.Open(path);
  if (result != OpenResult::kOk) {
    Host_.LogAppendToEntry(OpenRefusalText(result));
    Wav_.CloseUnchanged();
    return false;
  }
  const int64_t neededSeconds = (Settings_.TrimBegin ? Settings_.TrimBeginLengthScan : 0) +
                                (Settings_.TrimEnd ? Settings_.TrimEndLengthScan : 0);
  if (neededSeconds * kFramesPerSecond > Wav_.Frames()) {
    Host_.LogAppendToEntry("File too small to be processed (" +
                           FormatDuration(Wav_.Frames(), false) + ") !");
    Wav_.CloseUnchanged();
    return false;
  }
  return true;
}

// Reads the scan window of scanSeconds that starts at firstFrame (or, when firstFrame is negative,
// ends with the audio) into buffer, in 32 slices; returns its length.
int32_t TrimJob::ReadWindow(std::span<StereoFrame> buffer, int32_t scanSeconds, int32_t firstFrame,
                            int progressBase) {
  int32_t length = std::min(scanSeconds * kFramesPerSecond, Wav_.Frames());
  length = std::min(length, kScanBufferFrames) & ~(kSlicesPerWindow - 1);
  if (firstFrame < 0) firstFrame = Wav_.Frames() - length;
  const int32_t slice = length / kSlicesPerWindow;
  for (int s = 0; s < kSlicesPerWindow; ++s) {
    Host_.SetProgressPos(progressBase + s);
    Wav_.ReadFrames(buffer, s * slice, firstFrame + s * slice, slice);
    Host_.Yield();
  }
  return length;
}

void TrimJob::SearchSilence() {
  Host_.SetProgressMax(kSearchProgressMax);
  Plan_.StartCut = 0;
  Plan_.EndPos = Wav_.Frames();
  if (Settings_.TrimBegin || Settings_.TrimEnd) SearchWindows();
  Host_.SetProgressPos(kSearchProgressMax);
}

void TrimJob::SearchWindows() {
  const int32_t threshold = SilenceThreshold(Settings_);
  const int64_t thresholdEnergy = static_cast<int64_t>(threshold) * threshold;
  const ScanBuffer storage(kScanBufferFrames);
  const std::span<StereoFrame> buffer = storage.Frames();
  if (Settings_.TrimBegin) {
    StartWindow_ = ReadWindow(buffer, Settings_.TrimBeginLengthScan, 0, 0);
    const SilenceRule rule{ZeroRunFrames(Settings_, Side::kStart), thresholdEnergy,
                           Settings_.SilenceIsDigital};
    Plan_.StartCut = FindStartCut(buffer.first(StartWindow_), rule);
  }
  if (Settings_.TrimEnd) {
    EndWindow_ = ReadWindow(buffer, Settings_.TrimEndLengthScan, -1, kSlicesPerWindow);
    const SilenceRule rule{ZeroRunFrames(Settings_, Side::kEnd), thresholdEnergy,
                           Settings_.SilenceIsDigital};
    Plan_.EndPos = Wav_.Frames() - EndWindow_ + FindEndCut(buffer.first(EndWindow_), rule);
  }
}

double TrimJob::NormalizeTarget() const {
  return NormalizeLevels()[Settings_.NormalizeLevel];
}

void TrimJob::ReportAndPlan() {
  const TrimSettings& s = Settings_;
  const int32_t frames = Wav_.Frames();
  const int32_t startCut = Plan_.StartCut;
  const int32_t endPos = Plan_.EndPos;

  const bool compactRequested = s.TrimBegin && s.CompactFile;
  const bool compactDue = compactRequested && (startCut > 0 || Wav_.CanCompact());
  const bool truncateRequested = s.TrimEnd && s.TruncateFile;
  const bool truncateDue = truncateRequested && (endPos < frames || Wav_.BytesAfterData() > 0);
  const bool normalizeDue = s.Normalize && Wav_.NeedsNormalization(NormalizeTarget());

  int32_t pad = s.EndSilenceLength * kFramesPerSecond / 10;
  if (s.Track2352) {
    const int32_t remainder = (endPos - startCut + pad) % kSectorFrames;
    if (remainder > 0) pad += kSectorFrames - remainder;
  }
  Plan_.PadFrames = pad;

  bool nothingChanged = true;
  if (startCut > 0) {
    Host_.LogDetail(FormatDuration(startCut, true) + " has been removed from the beginning.");
    nothingChanged = false;
  }
  if (s.TrimBegin && startCut == StartWindow_) {
    Host_.LogDetail(
        "Initial digital silence duration exceeds the scan length - run again to remove further "
        "silence.");
  }
  if (endPos < frames) {
    Host_.LogDetail(FormatDuration(frames - endPos, true) + " has been removed from the end.");
    nothingChanged = false;
  }
  if (s.TrimEnd && endPos == frames - EndWindow_) {
    Host_.LogDetail(
        "Final digital silence duration exceeds the scan length - run again to remove further "
        "silence.");
  }
  if (compactDue) {
    Host_.LogDetail("WAV has been compacted (" +
                    Kilobytes(Wav_.CompactableBytes() + 4 * static_cast<int64_t>(startCut)) +
                    "Kb recovered).");
  } else if (compactRequested) {
    Host_.LogDetail("WAV was already compacted.");
  }
  if (truncateDue) {
    Host_.LogDetail("WAV has been truncated (" +
                    Kilobytes(Wav_.BytesAfterData() + 4 * static_cast<int64_t>(frames - endPos)) +
                    "Kb recovered).");
  }
  if (normalizeDue) {
    Host_.LogDetail("WAV has been normalized (volume changed by " + GainText(Wav_.GainDb()) +
                    "dB).");
  } else if (s.Normalize) {
    Host_.LogDetail("WAV was already normalized.");
  }
  if (s.EndSilenceLength > 0 || s.Track2352) {
    Host_.LogDetail(pad > 0 ? "WAV size has been increased (" + std::to_string(pad) +
                                  " zero-samples added)."
                            : "WAV size was already a multiple of Audio-CD sector size.");
  }
  Plan_.NothingChanged = nothingChanged && !compactDue && !normalizeDue && pad == 0;
}

void TrimJob::ApplyPlan(int32_t startFrames, int32_t endFrames, int32_t padFrames) {
  Guarded([&] {
    const TrimSettings& s = Settings_;
    Wav_.SkipStart(startFrames);
    Wav_.CutEnd(endFrames);
    Wav_.AppendSilence(padFrames);
    if (s.TrimBegin && s.CompactFile) {
      Wav_.RewriteData(s.Normalize, NormalizeTarget());
    } else if (s.Normalize && Wav_.NeedsNormalization(NormalizeTarget())) {
      Wav_.RewriteData(true, NormalizeTarget());
    }
    if (s.TrimEnd && s.TruncateFile) Wav_.TruncateAfterData();
    Wav_.Commit();
    Host_.LogAppendToEntry(Plan_.NothingChanged ? "No silence found." : "Done.");
    Host_.EntryComplete();
  });
}

}  // namespace quorvel
