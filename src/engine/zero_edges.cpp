// SPDX-License-Identifier: MIT
#include "engine/zero_edges.h"

#include "engine/frame_runs.h"
#include "engine/zero_run_kernels.h"

namespace quorvel {
namespace {

// Sets the bits of the frames that are not zero (the bits past the last frame stay 0), for a
// search of the first or last run of one such frame.
auto NonZeroBitsOf(const unsigned char* frames, const SampleFormat& format) {
  return [frames, format](int32_t first, int32_t length, uint64_t* bits) {
    const size_t offset = static_cast<size_t>(format.BytesOf(first));
    ZeroFrameBits(frames + offset, length, format, bits);
    for (int32_t at = 0; at < length; at += 64) {
      const int32_t valid = length - at < 64 ? length - at : 64;
      const uint64_t mask = valid == 64 ? ~uint64_t{0} : (uint64_t{1} << valid) - 1;
      bits[at / 64] = ~bits[at / 64] & mask;
    }
  };
}

}  // namespace

int32_t LeadingZeroFrames(const unsigned char* frames, int32_t count, const SampleFormat& format) {
  const RunScan sound = LowestRun(count, 1, 0, NonZeroBitsOf(frames, format));
  return sound.found ? sound.edge : count;
}

int32_t TrailingZeroFrames(const unsigned char* frames, int32_t count, const SampleFormat& format) {
  const RunScan sound = HighestRun(count, 1, 0, NonZeroBitsOf(frames, format));
  return sound.found ? count - sound.edge : count;
}

}  // namespace quorvel
