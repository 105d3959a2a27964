// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/sample_format.h"

namespace quorvel {

// How far the zero frames at either edge of a span reach: the zero frames that start the `count`
// frames at `frames`, and those that end them (count when every frame is zero). Built on
// ZeroFrameBits, so they test many frames at a time.
int32_t LeadingZeroFrames(const unsigned char* frames, int32_t count, const SampleFormat& format);
int32_t TrailingZeroFrames(const unsigned char* frames, int32_t count, const SampleFormat& format);

}  // namespace quorvel
