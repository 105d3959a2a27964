// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "engine/format_kernels.h"
#include "engine/loud_run_kernels.h"
#include "engine/sample_format.h"
#include "engine/wav_types.h"
#include "engine/zero_edges.h"
#include "engine/zero_run_kernels.h"

namespace quorvel {

// A scan window in memory: its frames as the file holds them, in the file's format.
class MemoryWindow {
 public:
  MemoryWindow(std::span<const unsigned char> bytes, const SampleFormat& format)
      : bytes_(bytes.data()),
        length_(static_cast<int32_t>(bytes.size() / static_cast<size_t>(format.BytesPerFrame()))),
        format_(format) {}
  explicit MemoryWindow(std::span<const StereoFrame> frames)
      : bytes_(reinterpret_cast<const unsigned char*>(frames.data())),
        length_(static_cast<int32_t>(frames.size())),
        format_(kCdFormat) {}

  size_t size() const { return static_cast<size_t>(length_); }
  const SampleFormat& Format() const { return format_; }
  const unsigned char* FrameAt(int32_t index) const {
    return bytes_ + static_cast<size_t>(index) * static_cast<size_t>(format_.BytesPerFrame());
  }
  // The bytes of the `count` frames from index on.
  std::span<const unsigned char> FramesFrom(int32_t index, int32_t count) const {
    return {FrameAt(index), static_cast<size_t>(format_.BytesOf(count))};
  }
  bool IsZero(int32_t index) const { return IsZeroFrameAt(FrameAt(index), format_); }
  bool IsLoud(int32_t index, const LoudEnergy& energy) const {
    return IsLoudFrameAt(FrameAt(index), format_, energy);
  }
  // The highest run of at least minRun zero frames (edge: one past its last frame), or the zero
  // frames that start the window.
  RunScan HighestZeroRun(int32_t minRun) const {
    return quorvel::HighestZeroRun(bytes_, length_, format_, minRun, 0);
  }
  // The lowest such run (edge: its first frame), or the zero frames that end the window.
  RunScan LowestZeroRun(int32_t minRun) const {
    return quorvel::LowestZeroRun(bytes_, length_, format_, minRun, 0);
  }
  // The zero frames from frame `begin` up, and those that end just below frame `end`.
  int32_t ZeroFramesFrom(int32_t begin) const {
    return LeadingZeroFrames(FrameAt(begin), length_ - begin, format_);
  }
  int32_t ZeroFramesBefore(int32_t end) const { return TrailingZeroFrames(bytes_, end, format_); }

  // The lowest run of at least minRun loud frames in [begin, size()) (edge: its first frame, from
  // frame 0), or the loud frames that end the window.
  RunScan LowestLoudRun(int32_t begin, int32_t minRun, const LoudEnergy& energy) const {
    const RunScan scan =
        quorvel::LowestLoudRun(FrameAt(begin), length_ - begin, format_, energy, minRun, 0);
    return {scan.found, scan.found ? begin + scan.edge : 0, scan.open};
  }
  // The highest such run in [0, end) (edge: one past its last frame), or the loud frames that start
  // the window.
  RunScan HighestLoudRun(int32_t end, int32_t minRun, const LoudEnergy& energy) const {
    return quorvel::HighestLoudRun(bytes_, end, format_, energy, minRun, 0);
  }

 private:
  const unsigned char* bytes_;
  int32_t length_;
  SampleFormat format_;
};

}  // namespace quorvel
