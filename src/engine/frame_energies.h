// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/sample_format.h"

namespace quorvel {

// The energy of each frame as the analog silence rules weigh it: the sum over its channels of
// s * s, on the file's bytes as read. Integers (8 bits: the byte - 128) exactly: up to 24 bits a
// frame of 32 channels stays below 2^52, 32-bit samples need 128 bits. Floats in double, summed in
// channel order; a frame with a NaN gets NaN, one whose sum overflows gets infinity. 16-bit mono
// and stereo have SSE2 and AVX2 forms (KernelSet) that give the same results.

// 8, 16 and 24-bit integers: sets out[i] for each of the `count` frames at `frames`.
void NarrowFrameEnergies(const unsigned char* frames, int32_t count, const SampleFormat& format,
                         uint64_t* out);
// 32-bit integers.
void WideFrameEnergies(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       unsigned __int128* out);
// 32 and 64-bit floats.
void RealFrameEnergies(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       double* out);

}  // namespace quorvel
