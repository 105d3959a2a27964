// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/sample_format.h"

namespace quorvel {

// The zero-frame tests of the digital silence search for every sample format, on the file's
// bytes as read. 16-bit stereo and 32-bit mono go to the kernels of sample_kernels.h.

// A frame is zero when every sample in it is 0 (+0.0 or -0.0 for floats; the byte 128 for 8 bits).
bool IsZeroFrameAt(const unsigned char* frame, const SampleFormat& format);
// Index of the last zero frame of the `count` frames at `frames`, or -1 when there is none.
int32_t LastZeroFrameOf(const unsigned char* frames, int32_t count, const SampleFormat& format);
// Index of the first zero frame of the `count` frames at `frames`, or count when there is none.
int32_t FirstZeroFrameOf(const unsigned char* frames, int32_t count, const SampleFormat& format);

}  // namespace quorvel
