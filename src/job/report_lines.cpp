// SPDX-License-Identifier: MIT
#include "job/report_lines.h"

#include "job/format_duration.h"
#include "job/loudness_report.h"
#include "job/metadata_report.h"
#include "platform/number_format.h"
#include "settings/trim_settings.h"

namespace quorvel {
namespace {

// Kilobytes with one decimal, for the "recovered" lines.
std::string Kilobytes(int64_t bytes) {
  // The division is by 1024 and in long double, so the fraction survives: 1536 bytes give 1.5.
  return FormatFixed(static_cast<long double>(bytes) / 1024.0L, 1);
}

std::string GainText(double gainDb) {
  std::string text = FormatFixed(gainDb, 1);
  if (gainDb > 0) text.insert(text.begin(), '+');
  return text;
}

bool IsCdAudio(const TrimPlan& plan) {
  return plan.format == kCdFormat && plan.sampleRate == kFramesPerSecond;
}

// "5.0 ms (220 samples)".
std::string FadeLength(int32_t frames, uint32_t sampleRate) {
  // 1000.0L comes first so that the product is a long double and can't overflow an int32_t: 220
  // frames at 44100 Hz give 4.988..., shown as 5.0. The rate must not be zero.
  const long double milliseconds = 1000.0L * frames / sampleRate;
  return FormatFixed(milliseconds, 1) + " ms (" + std::to_string(frames) + " samples)";
}

// Each piece brings its own leading blank, and " and" appears only when both ends fade, so one end
// alone still reads as a sentence. With neither, just the prefix and a full stop would remain,
// which is why ReportLines asks Any() first.
std::string FadeLine(const TrimPlan& plan, const ReportWording& w) {
  const FadePlan& fade = plan.edit.fade;
  std::string line = w.fadedPrefix;
  if (fade.inFrames > 0) line += " in over its first " + FadeLength(fade.inFrames, plan.sampleRate);
  if (fade.inFrames > 0 && fade.outFrames > 0) line += " and";
  if (fade.outFrames > 0)
    line += " out over its last " + FadeLength(fade.outFrames, plan.sampleRate);
  return line + ".";
}

std::string HintLine(const char* end, int32_t frames, uint32_t sampleRate) {
  return std::string("No digital silence at the ") + end +
         ", only audio below the silence level (dither or noise): analog silence (Options) "
         "would remove " +
         FormatDuration(frames, DurationForm::kSecondsAndSamples, sampleRate) + ".";
}

// levelIndex has to be a valid index into kSilenceDbTable; FloorHintLines comes here only for
// hints with frames above zero.
std::string FloorLine(const char* end, const FloorHint& hint, uint32_t sampleRate) {
  return std::string("The ") + end + " has a noise floor of about " + FormatFixed(hint.rmsDb, 1) +
         " dB (peaks " + FormatFixed(hint.peakDb, 1) + " dB): analog silence below " +
         std::to_string(kSilenceDbTable[static_cast<size_t>(hint.levelIndex)]) +
         " dB would remove " +
         FormatDuration(hint.frames, DurationForm::kSecondsAndSamples, sampleRate) + ".";
}

// What of a cut is audio of the neighbouring track, and the gap the search took for the one
// between the tracks.
std::string RemnantLine(const RemnantCut& remnant, Side side, uint32_t sampleRate,
                        const ReportWording& w) {
  // The gap lies between the tracks: in a cut at the start the foreign audio comes before it and
  // is the end of another track, in a cut at the end it comes after it and is the start of one.
  const bool atStart = side == Side::kStart;
  return "Of it, " +
         FormatDuration(remnant.audioFrames, DurationForm::kSecondsAndSamples, sampleRate) +
         w.remnantIs + (atStart ? "before a " : "after a ") +
         FormatDuration(remnant.gapFrames, DurationForm::kSecondsAndSamples, sampleRate) +
         " silent gap, taken for the " + (atStart ? "end" : "start") + " of another track.";
}

// Takes the second vector by value, so its strings can be moved out without touching anything a
// caller still holds.
void Append(std::vector<std::string>& lines, std::vector<std::string> more) {
  for (std::string& line : more) lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> FloorHintLines(const FloorHints& hints, uint32_t sampleRate) {
  std::vector<std::string> lines;
  if (hints.start.frames > 0) lines.push_back(FloorLine("start", hints.start, sampleRate));
  if (hints.end.frames > 0) lines.push_back(FloorLine("end", hints.end, sampleRate));
  return lines;
}

// Both helpers write the start's line before the end's, so one call of each would group the lines
// by kind of hint. Each is therefore called once per end with the other end blank (0 frames, or a
// default FloorHint, which must also have none), giving dither start, floor start, dither end,
// floor end.
std::vector<std::string> HintLines(const TrimPlan& plan) {
  const DitherHint& dither = plan.ditherHint;
  const FloorHints& floor = plan.floorHint;
  std::vector<std::string> lines;
  Append(lines, DitherHintLines({dither.startFrames, 0}, plan.sampleRate));
  Append(lines, FloorHintLines({floor.start, {}}, plan.sampleRate));
  Append(lines, DitherHintLines({0, dither.endFrames}, plan.sampleRate));
  Append(lines, FloorHintLines({{}, floor.end}, plan.sampleRate));
  return lines;
}

std::vector<std::string> DitherHintLines(const DitherHint& hint, uint32_t sampleRate) {
  std::vector<std::string> lines;
  if (hint.startFrames > 0) lines.push_back(HintLine("beginning", hint.startFrames, sampleRate));
  if (hint.endFrames > 0) lines.push_back(HintLine("end", hint.endFrames, sampleRate));
  return lines;
}

std::vector<std::string> ReportLines(const TrimPlan& plan, const ReportWording& w) {
  std::vector<std::string> lines;
  const auto duration = [&plan](int64_t frames) {
    return FormatDuration(frames, DurationForm::kSecondsAndSamples, plan.sampleRate);
  };
  if (plan.startCut > 0) lines.push_back(duration(plan.startCut) + w.removedFromBeginning);
  // This line opens with "Of it", so it has to follow the line of the cut directly; the same holds
  // at the end.
  if (plan.startRemnant.audioFrames > 0) {
    lines.push_back(RemnantLine(plan.startRemnant, Side::kStart, plan.sampleRate, w));
  }
  if (plan.startCutFillsWindow) {
    lines.push_back(
        "Initial digital silence duration exceeds the scan length - run again to remove further "
        "silence.");
  }
  if (plan.EndCut() > 0) lines.push_back(duration(plan.EndCut()) + w.removedFromEnd);
  if (plan.endRemnant.audioFrames > 0) {
    lines.push_back(RemnantLine(plan.endRemnant, Side::kEnd, plan.sampleRate, w));
  }
  if (plan.endCutFillsWindow) {
    lines.push_back(
        "Final digital silence duration exceeds the scan length - run again to remove further "
        "silence.");
  }
  if (plan.compaction.due) {
    lines.push_back(w.compactedPrefix + Kilobytes(plan.compactedBytes) + w.recoveredSuffix);
  } else if (plan.compaction.requested) {
    // Requested but not due means that the file is reported as compact already; without a request
    // there is no line at all.
    lines.push_back(w.alreadyCompacted);
  }
  if (plan.truncation.due) {
    lines.push_back(w.truncatedPrefix + Kilobytes(plan.truncatedBytes) + w.recoveredSuffix);
  }
  if (plan.normalization.due) {
    lines.push_back(w.normalizedPrefix + GainText(plan.gainDb) + "dB).");
  } else if (plan.normalization.requested && !NormalizesNothingMeasurable(plan)) {
    lines.push_back(w.alreadyNormalized);
  }
  for (std::string& line : LoudnessLines(plan, w)) lines.push_back(std::move(line));
  if (plan.paddingRequested) {
    // Zero frames under a request for padding mean that the length already fits.
    lines.push_back(plan.padFrames > 0
                        ? w.increasedPrefix + std::to_string(plan.padFrames) + w.increasedSuffix
                        : std::string(w.alreadySectorSized));
  }
  if (plan.sectorsRequested && !IsCdAudio(plan)) {
    lines.push_back(
        "This is no CD audio (44.1 kHz 16-bit stereo): its padding to whole blocks of 588 frames "
        "makes no CD sectors.");
  }
  if (plan.edit.fade.Any()) lines.push_back(FadeLine(plan, w));
  const std::string metadata = MetadataReportLine(plan.metadata, w);
  if (!metadata.empty()) lines.push_back(metadata);
  return lines;
}

}  // namespace quorvel
