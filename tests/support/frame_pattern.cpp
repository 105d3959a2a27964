// SPDX-License-Identifier: MIT
#include "support/frame_pattern.h"

namespace quorvel::test {

// Builds and reshapes stereo frame sequences for tests, each function returning a new vector.
// Pattern lays out runs, and the others cut, remap or join such vectors, so calls can be nested.
std::vector<StereoFrame> Pattern(std::initializer_list<Run> runs) {
  std::vector<StereoFrame> frames;
  for (const Run& run : runs) frames.insert(frames.end(), run.count, run.frame);
  return frames;
}

// Needs from <= to <= frames.size(), which isn't checked here; equal bounds give an empty vector.
std::vector<StereoFrame> Slice(const std::vector<StereoFrame>& frames, size_t from, size_t to) {
  return std::vector<StereoFrame>(frames.begin() + static_cast<ptrdiff_t>(from),
                                  frames.begin() + static_cast<ptrdiff_t>(to));
}

std::vector<StereoFrame> MapSamples(const std::vector<StereoFrame>& frames,
                                    const std::map<int16_t, int16_t>& map) {
  std::vector<StereoFrame> out;
  out.reserve(frames.size());
  // at() throws std::out_of_range for an unmapped sample instead of inserting a zero.
  for (const StereoFrame& frame : frames) out.push_back({map.at(frame.left), map.at(frame.right)});
  return out;
}

std::vector<StereoFrame> Concat(std::vector<StereoFrame> frames,
                                const std::vector<StereoFrame>& more) {
  frames.insert(frames.end(), more.begin(), more.end());
  return frames;
}

}  // namespace quorvel::test
