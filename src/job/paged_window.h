// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/format_kernels.h"
#include "engine/loud_run_kernels.h"
#include "engine/sample_format.h"
#include "engine/wav_types.h"
#include "engine/zero_edges.h"
#include "engine/zero_run_kernels.h"

namespace quorvel {

// A scan window longer than the scan buffer (a file of a very high sample rate or many wide
// channels): its frames are read from the file one piece of the buffer's length at a time, as
// the search reaches them, so that memory stays bounded whatever the layout.
class PagedWindow {
 public:
  // Reads the `count` window frames from `first` on, as the file holds them, into piece.
  using ByteReader =
      std::function<void(std::span<unsigned char> piece, int32_t first, int32_t count)>;
  // Reads the window's frames [first, first + piece.size()) into piece (16-bit stereo).
  using Reader = std::function<void(std::span<StereoFrame> piece, int32_t first)>;

  PagedWindow(std::span<unsigned char> buffer, const SampleFormat& format, int32_t length,
              ByteReader read);
  PagedWindow(std::span<StereoFrame> buffer, int32_t length, Reader read);

  size_t size() const { return static_cast<size_t>(length_); }
  const SampleFormat& Format() const { return format_; }
  // The frame at index; valid until the next access.
  const unsigned char* FrameAt(int32_t index) {
    Load(index);
    return buffer_.data() + FrameBytes(index - first_);
  }
  const StereoFrame& operator[](int32_t index) {
    return *reinterpret_cast<const StereoFrame*>(FrameAt(index));
  }
  // The bytes of the frames from index on, at most `count` of them: as many as the piece that
  // holds index has from there (at least one); valid until the next access.
  std::span<const unsigned char> FramesFrom(int32_t index, int32_t count) {
    Load(index);
    const int32_t frames = std::min(count, first_ + loaded_ - index);
    return {buffer_.data() + FrameBytes(index - first_), FrameBytes(frames)};
  }
  // Reads the `count` frames from `first` on into `into` (which holds them), leaving the piece in
  // the buffer as it is: for a search that walks the window at two places at once.
  std::span<const unsigned char> ReadAside(std::span<unsigned char> into, int32_t first,
                                           int32_t count) const {
    const std::span<unsigned char> piece = into.first(FrameBytes(count));
    read_(piece, first, count);
    return piece;
  }
  bool IsZero(int32_t index) { return IsZeroFrameAt(FrameAt(index), format_); }
  bool IsLoud(int32_t index, const LoudEnergy& energy) {
    return IsLoudFrameAt(FrameAt(index), format_, energy);
  }
  // The highest run of at least minRun zero frames (edge: one past its last frame), or the zero
  // frames that start the window; the pieces are read from the top down as the search needs them.
  RunScan HighestZeroRun(int32_t minRun);
  // The lowest such run (edge: its first frame), or the zero frames that end the window; the
  // pieces are read from the bottom up.
  RunScan LowestZeroRun(int32_t minRun);
  // The zero frames from frame `begin` up, and those that end just below frame `end`, read a
  // piece at a time as far as they reach.
  int32_t ZeroFramesFrom(int32_t begin);
  int32_t ZeroFramesBefore(int32_t end);
  // The lowest run of at least minRun loud frames in [begin, size()) (edge: its first frame, from
  // frame 0), or the loud frames that end the window.
  RunScan LowestLoudRun(int32_t begin, int32_t minRun, const LoudEnergy& energy);
  // The highest such run in [0, end) (edge: one past its last frame), or the loud frames that start
  // the window.
  RunScan HighestLoudRun(int32_t end, int32_t minRun, const LoudEnergy& energy);

 private:
  void Load(int32_t index);
  size_t FrameBytes(int32_t frames) const { return static_cast<size_t>(format_.BytesOf(frames)); }

  std::span<unsigned char> buffer_;
  SampleFormat format_;
  int32_t piece_;  // frames the buffer holds
  int32_t length_;
  ByteReader read_;
  int32_t first_ = 0;   // window index of the piece in the buffer
  int32_t loaded_ = 0;  // frames of it; 0 before the first read
};

}  // namespace quorvel
