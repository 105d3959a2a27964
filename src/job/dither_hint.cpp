// SPDX-License-Identifier: MIT
#include "job/dither_hint.h"

namespace quorvel {
namespace dither_hint_detail {

// The quiet stretch past the digital cut must be as long as the shortest zero run: a fade-in
// of a few frames is no silence.
bool IsHint(int32_t digitalRemoved, int32_t analogRemoved, const SilenceRule& rule) {
  return analogRemoved - digitalRemoved >= rule.minZeroRun;
}

}  // namespace dither_hint_detail
}  // namespace quorvel
