#include "support/frame_pattern.h"

namespace quorvel::test {

std::vector<TStereoFrame> Pattern(std::initializer_list<Run> runs) {
  std::vector<TStereoFrame> frames;
  for (const Run& run : runs) frames.insert(frames.end(), run.Count, run.Frame);
  return frames;
}

std::vector<TStereoFrame> Slice(const std::vector<TStereoFrame>& frames, size_t from, size_t to) {
  return std::vector<TStereoFrame>(frames.begin() + static_cast<ptrdiff_t>(from),
                                   frames.begin() + static_cast<ptrdiff_t>(to));
}

std::vector<TStereoFrame> MapSamples(const std::vector<TStereoFrame>& frames,
                                     const std::map<int16_t, int16_t>& map) {
  std::vector<TStereoFrame> out;
  out.reserve(frames.size());
  for (const TStereoFrame& frame : frames) out.push_back({map.at(frame.Left), map.at(frame.Right)});
  return out;
}

std::vector<TStereoFrame> Concat(std::vector<TStereoFrame> frames,
                                 const std::vector<TStereoFrame>& more) {
  frames.insert(frames.end(), more.begin(), more.end());
  return frames;
}

}  // namespace quorvel::test
