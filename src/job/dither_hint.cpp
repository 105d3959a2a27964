// SPDX-License-Identifier: MIT
#include "job/dither_hint.h"

#include "job/format_duration.h"

namespace quorvel {
namespace dither_hint_detail {

// The quiet stretch past the digital cut must be as long as the shortest zero run: a fade-in
// of a few frames is no silence.
bool IsHint(int32_t digitalRemoved, int32_t analogRemoved, const SilenceRule& rule) {
  return analogRemoved - digitalRemoved >= rule.minZeroRun;
}

}  // namespace dither_hint_detail

namespace {

std::string HintLine(const char* end, int32_t frames, uint32_t sampleRate) {
  return std::string("No digital silence at the ") + end +
         ", only audio below the silence level (dither or noise): analog silence (Options) "
         "would remove " +
         FormatDuration(frames, true, sampleRate) + ".";
}

}  // namespace

std::vector<std::string> DitherHintLines(const DitherHint& hint, uint32_t sampleRate) {
  std::vector<std::string> lines;
  if (hint.startFrames > 0) lines.push_back(HintLine("beginning", hint.startFrames, sampleRate));
  if (hint.endFrames > 0) lines.push_back(HintLine("end", hint.endFrames, sampleRate));
  return lines;
}

}  // namespace quorvel
