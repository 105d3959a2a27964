// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/loud_window_runs.h"
#include "engine/sample_format.h"

namespace quorvel {

// The quietest stretch of some audio, as a measure of its noise floor. Levels in dB of full scale
// (the format's 2^(B-1) - 1, 1.0 for floats).
struct NoiseFloor {
  bool found = false;
  int32_t first = 0;  // the stretch: its first frame and its length
  int32_t frames = 0;
  bool silent = false;  // every sample of it is 0: no level to tell
  double rmsDb = 0.0;   // the RMS of its samples, all channels together
  double peakDb = 0.0;  // its largest sample magnitude
  // Its loudest frame as the frame rule weighs it (the square root of 2 * sum of squares / C),
  // and its RMS the same way (rmsDb + 3.01 dB): what a silence level is compared with.
  double loudestFrameDb = 0.0;
  double levelDb = 0.0;
};

// The quietest of the stretches of `stretchFrames` frames that start at begin + k * stepFrames
// and end by `end` (the whole of [begin, end) when it is shorter): the one of the smallest sum of
// squares, exact for integers (floats in long double; a stretch with a sample that is not finite
// is never the quietest), the first of equal ones. `read` reads the frames in order.
NoiseFloor QuietestStretch(const FrameReader& read, int32_t begin, int32_t end,
                           const SampleFormat& format, int32_t stretchFrames, int32_t stepFrames);

}  // namespace quorvel
