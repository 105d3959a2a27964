// SPDX-License-Identifier: MIT
#include "gui/settings_summary.h"

#include <vector>

#include "platform/number_format.h"

namespace quorvel {
namespace {

// Drops leading blanks only. Text that is empty or all blanks gives an empty string, as substr
// would throw on npos.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string WhatIsTrimmed(const TrimSettings& s) {
  std::string ends;
  if (s.trimBegin && s.trimEnd) {
    ends = "Trim both ends";
  } else if (s.trimBegin) {
    ends = "Trim the start";
  } else if (s.trimEnd) {
    ends = "Trim the end";
  } else {
    return "No trimming";
  }
  // A negative level turns into a huge size_t, so the one comparison below catches it along with
  // those past the table's end; both read as digital silence and never index the table.
  const size_t level = static_cast<size_t>(s.silenceLevel);
  if (s.silenceIsDigital || level >= kSilenceDbTable.size()) return ends + " (digital silence)";
  return ends + " (analog silence below " + std::to_string(kSilenceDbTable[level]) + " dB)";
}

}  // namespace

std::string SettingsSummary(const TrimSettings& s) {
  std::vector<std::string> parts = {WhatIsTrimmed(s)};
  if (s.compactFile) parts.emplace_back("compact");
  if (s.truncateFile) parts.emplace_back("truncate");
  // Loudness is asked first, so at most one of the two ways to normalize is named. A level outside
  // 0 to kNormalizeLevelCount - 1 adds no part, which keeps the index below in range.
  if (s.normalize && NormalizesLoudness(s)) {
    parts.push_back("normalize the loudness to " + std::to_string(s.loudnessTarget) +
                    " LUFS (true peak at most " + FormatFixed(TruePeakCeilingDb(s), 1) + " dBTP)");
  } else if (s.normalize && s.normalizeLevel >= 0 && s.normalizeLevel < kNormalizeLevelCount) {
    parts.push_back("normalize to " +
                    Trimmed(NormalizeLevelTexts()[static_cast<size_t>(s.normalizeLevel)]));
  }
  if (s.writeReplayGain && s.keepMetadata) parts.emplace_back("write ReplayGain tags");
  // Named only beside something it can apply to: normalizing, or ReplayGain tags under the same
  // condition as above.
  if (s.albumGain && (s.normalize || (s.writeReplayGain && s.keepMetadata))) {
    parts.emplace_back("as one album");
  }
  if (s.endSilenceLength > 0) {
    // The length counts tenths of a second: 15 reads as "add 1.5s of silence".
    parts.push_back("add " + FormatFixed(s.endSilenceLength / 10.0L, 1) + "s of silence");
  }
  if (s.track2352) parts.emplace_back("pad to CD sectors");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string SettingsSummary(const TrimSettings& settings, const TrimSettings& saved) {
  return SettingsSummary(settings) +
         (settings == saved ? " - as saved" : " - for this run only (not saved)");
}

}  // namespace quorvel
