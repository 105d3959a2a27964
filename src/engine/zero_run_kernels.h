// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/frame_runs.h"
#include "engine/sample_format.h"

namespace quorvel {

// The zero-frame tests and zero-run searches of the digital silence search for every sample
// format, on the file's bytes as read. They come in the instruction sets of KernelSet
// (sample_kernels.h): the vector forms test 16 or 32 bytes at a time, several frames per vector
// where a frame is 1, 2, 4 or 8 bytes long and one frame per vector (or a few vectors per frame)
// otherwise, and give the same results as the portable form.

// A frame is zero when every sample in it is 0 (+0.0 or -0.0 for floats; the byte 128 for 8 bits).
bool IsZeroFrameAt(const unsigned char* frame, const SampleFormat& format);

// Sets bit i % 64 of bits[i / 64] when frame i of the `count` frames at `frames` is zero; the
// bits past the last frame are 0. bits holds (count + 63) / 64 words.
void ZeroFrameBits(const unsigned char* frames, int32_t count, const SampleFormat& format,
                   uint64_t* bits);

// Upward: the lowest run of at least minRun zero frames of the `count` frames at `frames`, where
// the span follows `zerosBefore` zero frames that the run may start among.
RunScan LowestZeroRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                      int32_t minRun, int32_t zerosBefore);
// Downward: the highest such run, where `zerosAfter` zero frames follow the span.
RunScan HighestZeroRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       int32_t minRun, int32_t zerosAfter);

}  // namespace quorvel
