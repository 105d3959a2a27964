// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/format_kernels.h"
#include "engine/frame_runs.h"
#include "engine/sample_format.h"

namespace quorvel::test {

// The README's RMS detection written out apart from the engine: the window of W frames from
// `first` is loud when 2 * (the sum of its squared samples) is at least C * W * T * T (integers
// exactly, in 128 bits; floats summed in long double, a window with a sample that is not finite
// loud), and the sound begins at the first window of 2 * W loud ones in a row.
bool IsLoudWindowByRule(const unsigned char* frames, int32_t first, int32_t width,
                        const SampleFormat& format, const LoudEnergy& squaredLevel);

// The searches by that rule, window by window: upward over the windows [p, p + W) with
// begin <= p <= count - W, downward over [q - W + 1, q] with W - 1 <= q < end; as RunScan says.
RunScan LowestLoudWindowRunByRule(const unsigned char* frames, int32_t begin, int32_t count,
                                  const SampleFormat& format, int32_t width,
                                  const LoudEnergy& squaredLevel);
RunScan HighestLoudWindowRunByRule(const unsigned char* frames, int32_t end,
                                   const SampleFormat& format, int32_t width,
                                   const LoudEnergy& squaredLevel);

}  // namespace quorvel::test
