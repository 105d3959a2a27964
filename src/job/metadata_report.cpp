// SPDX-License-Identifier: MIT
#include "job/metadata_report.h"

#include <vector>

#include "job/format_duration.h"

namespace quorvel {
namespace {

// Composes one sentence about the tags and markers an edit keeps, out of the counts in its
// summary. MetadataReportLine collects moved and removed kinds in separate lists, using Counted
// for number and noun and Listed to join them, while ClampedPart words the markers whose place was
// cut away. Kinds with a count of zero are left out, and the remaining parts follow the chunk
// count. The verbs come from the ReportWording passed in, so the same path serves an edit and its
// preview.
std::string Counted(int32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    // The last item is tested first, so two items are joined by " and " alone and a comma appears
    // only from three items on.
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// "2 cue points clamped to the end": the markers whose place the cut took. After moved markers
// of that one kind alone, the kind is not named again ("3 cue points moved by 1.00s, 2 clamped to
// the ends").
std::string ClampedPart(const MarkerMoves& m, const ReportWording& w) {
  std::vector<std::string> clamped;
  if (m.cuePointsClamped > 0) {
    clamped.push_back(Counted(m.cuePointsClamped, "cue point", "cue points"));
  }
  if (m.loopsClamped > 0) clamped.push_back(Counted(m.loopsClamped, "loop", "loops"));
  if (clamped.empty()) return {};
  // Each comparison adds 0 or 1, so this counts the kinds that moved, not the markers.
  const int movedKinds = (m.cuePointsMoved > 0) + (m.loopsMoved > 0) + (m.timeReferencesMoved > 0);
  // The noun may be dropped only if the one clamped kind is also the one that moved. With 3 cue
  // points moved and 2 loops clamped, loopsMoved is 0, so the text keeps "2 loops".
  const bool onlyMovedKind = movedKinds == 1 && clamped.size() == 1 &&
                             (m.cuePointsClamped > 0 ? m.cuePointsMoved : m.loopsMoved) > 0;
  // The sum is safe to print as one number because only one of the two kinds was clamped when
  // onlyMovedKind holds.
  const std::string items =
      onlyMovedKind ? std::to_string(m.cuePointsClamped + m.loopsClamped) : Listed(clamped);
  const char* ends = m.clampedToStart && m.clampedToEnd ? " the ends"
                     : m.clampedToStart                 ? " the start"
                                                        : " the end";
  return items + w.metadataClamped + ends;
}

}  // namespace

std::string MetadataReportLine(const MetadataSummary& summary, const ReportWording& w) {
  // With no chunks kept the line is empty, whatever the other counts say.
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

  // The bracket closed here has to be opened by the text of w.metadataKept.
  std::string line = w.metadataKept + Counted(summary.chunks, "chunk", "chunks") + ")";
  std::vector<std::string> parts;
  std::string shifted;
  if (!moved.empty()) {
    // The shift is startCut in frames, turned into seconds with the sample rate: 72000 frames at
    // 48000 Hz are 1.50s. The cast requires a cut that fits in 32 bits.
    shifted = Listed(moved) + w.metadataMoved + " by " +
              FormatDuration(static_cast<int32_t>(summary.startCut), DurationForm::kSeconds,
                             summary.sampleRate);
  }
  // Clamped markers join the moved ones in the same part, after a comma, because ClampedPart may
  // have left out a noun that only the words just before it supply.
  if (const std::string clamped = ClampedPart(m, w); !clamped.empty()) {
    shifted += (shifted.empty() ? "" : ", ") + clamped;
  }
  if (!shifted.empty()) parts.push_back(shifted);
  if (m.regionsClipped > 0) {
    parts.push_back(Counted(m.regionsClipped, "region", "regions") + w.metadataShortened);
  }
  if (!removed.empty()) {
    parts.push_back(Listed(removed) + w.metadataRemoved);
  }
  if (m.loudnessCleared) parts.push_back(w.metadataLoudness);
  if (m.loudnessWritten) parts.push_back(w.metadataLoudnessWritten);
  if (replayGain.set > 0) {
    parts.push_back(Counted(replayGain.set, "ReplayGain value", "ReplayGain values") +
                    w.metadataRewritten);
  }
  if (summary.tagsWritten.set > 0) {
    parts.push_back(Counted(summary.tagsWritten.set, "ReplayGain value", "ReplayGain values") +
                    w.metadataTagsWritten);
  }
  if (summary.tagsUnwritable) {
    parts.push_back("its id3 tag, of a kind not edited, holds no ReplayGain values of ours");
  }
  // The first part follows a colon and later ones a semicolon; with no parts the line is just the
  // chunk count and the full stop.
  for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? ": " : "; ") + parts[i];
  return line + ".";
}

}  // namespace quorvel
