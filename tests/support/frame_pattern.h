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
  size_t Count;
  TStereoFrame Frame;
};

inline constexpr TStereoFrame kZero{0, 0};
inline constexpr TStereoFrame kTone{1000, -1000};

// The runs one after the other.
std::vector<TStereoFrame> Pattern(std::initializer_list<Run> runs);
// Frames [from, to) of frames.
std::vector<TStereoFrame> Slice(const std::vector<TStereoFrame>& frames, size_t from, size_t to);
// The frames with every sample replaced through the map (a sample missing from it is an error).
std::vector<TStereoFrame> MapSamples(const std::vector<TStereoFrame>& frames,
                                     const std::map<int16_t, int16_t>& map);
// frames followed by more.
std::vector<TStereoFrame> Concat(std::vector<TStereoFrame> frames,
                                 const std::vector<TStereoFrame>& more);

}  // namespace quorvel::test
