// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/format_kernels.h"
#include "engine/frame_runs.h"
#include "engine/sample_format.h"

namespace quorvel {

// Reads the frames of a scan window for a search: the bytes of at least one and at most `count`
// frames from `index` on, valid until its next call.
using FrameReader = std::function<std::span<const unsigned char>(int32_t index, int32_t count)>;

// The RMS detection of analog silence: a window of `frames` consecutive frames is loud when twice
// the sum of its frames' energies (FrameEnergies) reaches C * frames * T * T, so that its mean
// meets the frame rule of IsLoudFrameAt; exactly for integers (128 bits where 64 do not hold it),
// in long double for floats, where a frame that is not finite makes its windows loud. The sound
// begins where 2 * frames windows in a row are loud: a click or a burst no longer than a window
// makes at most 2 * frames - 1 windows loud, whatever its level, and so never ends the silence.
struct LoudWindowRule {
  int32_t frames = 1;
  LoudEnergy energy;
};

// Upward, over the windows [p, p + W) with begin <= p <= count - W: the first window of the lowest
// run of 2W loud ones (edge: its first frame), or, not found, the loud windows at the top end
// (open). `trail` reads the frames that leave the window (from p on), `lead` those that enter it
// (from p + W on), each in order; one reader may serve both where its frames stay where they are
// (a window in memory).
RunScan LowestLoudWindowRun(const FrameReader& trail, const FrameReader& lead, int32_t begin,
                            int32_t count, const SampleFormat& format, const LoudWindowRule& rule);
// Downward, over the windows [q - W + 1, q] with W - 1 <= q < end: the last window of the highest
// run of 2W loud ones (edge: one past its last frame, q + 1), or the loud windows at the bottom
// end. `trail` reads the frames that leave the window (from end - 1 down), `lead` those that enter
// it (from end - W - 1 down).
RunScan HighestLoudWindowRun(const FrameReader& trail, const FrameReader& lead, int32_t end,
                             const SampleFormat& format, const LoudWindowRule& rule);

}  // namespace quorvel
