// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/format_kernels.h"
#include "engine/frame_runs.h"
#include "engine/sample_format.h"

namespace quorvel {

// The loud-run searches of the analog silence search, on the file's bytes as read: a frame is
// loud as IsLoudFrameAt says (twice its sum of squares reaches channels * T * T). 16-bit mono and
// stereo have vector forms (KernelSet) that give the same results; the other formats test frame
// by frame.

// Sets bit i % 64 of bits[i / 64] when frame i of the `count` frames at `frames` is loud; the bits
// past the last frame are 0. bits holds (count + 63) / 64 words.
void LoudFrameBits(const unsigned char* frames, int32_t count, const SampleFormat& format,
                   const LoudEnergy& energy, uint64_t* bits);

// Upward: the lowest run of at least minRun loud frames of the `count` frames at `frames`, where
// the span follows `loudBefore` loud frames that the run may start among.
RunScan LowestLoudRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                      const LoudEnergy& energy, int32_t minRun, int32_t loudBefore);
// Downward: the highest such run, where `loudAfter` loud frames follow the span.
RunScan HighestLoudRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       const LoudEnergy& energy, int32_t minRun, int32_t loudAfter);

}  // namespace quorvel
