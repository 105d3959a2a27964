// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "engine/format_kernels.h"

namespace quorvel {

// Told about each block the peak pass reads (in order from the audio's start, blocks of
// WavFile::kIoBlockBytes), so that other work on the same bytes (the sector hashes of a scaling
// in place made safe against power loss) needs no read of its own.
class PeakObserver {
 public:
  virtual ~PeakObserver() = default;
  // How many more blocks the pass may read while the observer still works on a block: when
  // BlockRead(k) returns, the observer is done with the bytes of block k - BlocksAhead().
  virtual int BlocksAhead() const { return 0; }
  virtual void BlockRead(int64_t block, std::span<const unsigned char> bytes) = 0;
  // The pass stops (at its end, or at an error): the observer is done with every block's bytes
  // when it returns.
  virtual void Drain() noexcept {}

  // Frames of the stretches whose sample ranges the observer hears (0: none): the pass measures
  // its blocks a stretch at a time, so that they cost no reading of their own. Told before the
  // block they lie in.
  virtual int64_t StretchFrames() const { return 0; }
  virtual void StretchMeasured(int64_t firstFrame, int64_t frames, const SampleRange& range) {
    (void)firstFrame;
    (void)frames;
    (void)range;
  }
};

}  // namespace quorvel
