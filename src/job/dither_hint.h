// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "job/silence_search.h"

namespace quorvel {

// Dithered or noisy silence: where only digital silence is trimmed, an end that holds no zero
// run as long as the shortest one (a few zero frames at the very edge, as dither leaves, do not
// count) but starts (or ends) with a stretch of quiet audio at least that long. Many writers
// dither their "silence" to +-1 step, which is no digital silence. The frames that analog silence
// would remove at each end, from the same search on the frames already read; 0: no hint.
struct DitherHint {
  int32_t startFrames = 0;
  int32_t endFrames = 0;

  bool operator==(const DitherHint&) const = default;
};

namespace dither_hint_detail {

bool IsHint(int32_t digitalRemoved, int32_t analogRemoved, const SilenceRule& rule);

inline SilenceRule AnalogRule(const SilenceRule& rule) {
  SilenceRule analog = rule;
  analog.digitalOnly = false;
  return analog;
}

}  // namespace dither_hint_detail

// The start window after FindStartCut gave digitalCut: what analog silence would remove there.
template <typename Window>
int32_t StartDitherHint(Window& window, const SilenceRule& rule, int32_t digitalCut) {
  if (!rule.digitalOnly || digitalCut >= rule.minZeroRun) return 0;
  const int32_t analogCut = FindStartCut(window, dither_hint_detail::AnalogRule(rule));
  return dither_hint_detail::IsHint(digitalCut, analogCut, rule) ? analogCut : 0;
}

// The end window after FindEndCut kept digitalKeep of its frames: what analog silence would
// remove there.
template <typename Window>
int32_t EndDitherHint(Window& window, const SilenceRule& rule, int32_t digitalKeep) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (!rule.digitalOnly || length - digitalKeep >= rule.minZeroRun) return 0;
  const int32_t analogKeep = FindEndCut(window, dither_hint_detail::AnalogRule(rule));
  return dither_hint_detail::IsHint(length - digitalKeep, length - analogKeep, rule)
             ? length - analogKeep
             : 0;
}

}  // namespace quorvel
