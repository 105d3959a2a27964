// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel::test {

// A stretch of equal frames.
struct Run {
  size_t count;
  StereoFrame frame;
};

inline constexpr StereoFrame kZero{0, 0};
inline constexpr StereoFrame kTone{1000, -1000};

// The runs one after the other.
std::vector<StereoFrame> Pattern(std::initializer_list<Run> runs);
// Frames [from, to) of frames.
std::vector<StereoFrame> Slice(const std::vector<StereoFrame>& frames, size_t from, size_t to);
// The frames with every sample replaced through the map (a sample missing from it is an error).
std::vector<StereoFrame> MapSamples(const std::vector<StereoFrame>& frames,
                                    const std::map<int16_t, int16_t>& map);
// frames followed by more.
std::vector<StereoFrame> Concat(std::vector<StereoFrame> frames,
                                const std::vector<StereoFrame>& more);

}  // namespace quorvel::test
