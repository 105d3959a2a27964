// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

#include "engine/wav_types.h"

namespace quorvel {

// The frame buffer of one analysis: room for the longer scan window, up to kMaxBytes. It is
// left uninitialized (every frame the search looks at has been read into it first) and asks for
// huge pages, which saves the page faults of a fresh buffer on each file.
class ScanBuffer {
 public:
  static constexpr size_t kHugePageBytes = size_t{2} << 20;
  // 16 MiB: a 10-second window of 16-bit stereo up to 419 430 frames per second fits; longer
  // windows are read a piece of this length at a time.
  static constexpr size_t kMaxBytes = size_t{16} << 20;
  static constexpr size_t kMaxFrames = kMaxBytes / sizeof(StereoFrame);

  // Room for `frames` frames of `bytesPerFrame` bytes; at most kMaxBytes.
  explicit ScanBuffer(size_t frames, size_t bytesPerFrame = sizeof(StereoFrame));
  // The most frames of `bytesPerFrame` bytes that a buffer holds.
  static size_t MaxFramesOf(size_t bytesPerFrame) { return kMaxBytes / bytesPerFrame; }
  std::span<StereoFrame> Frames() const;
  std::span<unsigned char> Bytes() const;

 private:
  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };
  std::unique_ptr<void, Free> storage_;
  size_t bytes_;
};

}  // namespace quorvel
