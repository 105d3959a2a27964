// SPDX-License-Identifier: MIT
#include "job/metadata_report.h"

#include <vector>

#include "job/format_duration.h"

namespace quorvel {
namespace {

std::string Counted(int32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

std::string MetadataReportLine(const MetadataSummary& summary, const ReportWording& w) {
  if (summary.chunks == 0) return {};
  const MarkerMoves& m = summary.moves;
  std::vector<std::string> moved;
  if (m.cuePointsMoved > 0) moved.push_back(Counted(m.cuePointsMoved, "cue point", "cue points"));
  if (m.loopsMoved > 0) moved.push_back(Counted(m.loopsMoved, "loop", "loops"));
  if (m.timeReferencesMoved > 0) {
    moved.push_back(Counted(m.timeReferencesMoved, "time reference", "time references"));
  }
  std::vector<std::string> removed;
  if (m.loopsRemoved > 0) removed.push_back(Counted(m.loopsRemoved, "loop", "loops"));
  if (m.regionsRemoved > 0) removed.push_back(Counted(m.regionsRemoved, "region", "regions"));
  if (m.labelsRemoved > 0) removed.push_back(Counted(m.labelsRemoved, "label", "labels"));
  const FieldEdits& replayGain = summary.replayGain;
  if (replayGain.removed > 0) {
    removed.push_back(Counted(replayGain.removed, "ReplayGain value", "ReplayGain values"));
  }

  std::string line = w.metadataKept + Counted(summary.chunks, "chunk", "chunks") + ")";
  std::vector<std::string> parts;
  if (!moved.empty()) {
    const std::string by = summary.startCut > 0
                               ? " by " + FormatDuration(static_cast<int32_t>(summary.startCut),
                                                         false, summary.sampleRate)
                               : " to the end of the audio";
    parts.push_back(Listed(moved) + w.metadataMoved + by);
  }
  if (m.regionsClipped > 0) {
    parts.push_back(Counted(m.regionsClipped, "region", "regions") + w.metadataShortened);
  }
  if (!removed.empty()) {
    parts.push_back(Listed(removed) + w.metadataRemoved);
  }
  if (m.loudnessCleared) parts.push_back(w.metadataLoudness);
  if (replayGain.set > 0) {
    parts.push_back(Counted(replayGain.set, "ReplayGain value", "ReplayGain values") +
                    w.metadataRewritten);
  }
  for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? ": " : "; ") + parts[i];
  return line + ".";
}

}  // namespace quorvel
