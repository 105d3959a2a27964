// SPDX-License-Identifier: MIT
#include "engine/loudness_channels.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace quorvel {
namespace {

// The speakers of a WAVE channel mask, bit 0 first.
constexpr std::array<LoudnessChannel, 18> kSpeakerOfBit = {
    LoudnessChannel::kFrontLeft,         LoudnessChannel::kFrontRight,
    LoudnessChannel::kFrontCenter,       LoudnessChannel::kLowFrequency,
    LoudnessChannel::kSurroundLeft,      LoudnessChannel::kSurroundRight,
    LoudnessChannel::kFrontLeftOfCenter, LoudnessChannel::kFrontRightOfCenter,
    LoudnessChannel::kBackCenter,        LoudnessChannel::kSideLeft,
    LoudnessChannel::kSideRight,         LoudnessChannel::kTopCenter,
    LoudnessChannel::kTopFrontLeft,      LoudnessChannel::kTopFrontCenter,
    LoudnessChannel::kTopFrontRight,     LoudnessChannel::kTopBackLeft,
    LoudnessChannel::kTopBackCenter,     LoudnessChannel::kTopBackRight,
};

constexpr uint32_t kBackPair = 0x30;
constexpr uint32_t kSidePair = 0x600;

// The masks of the usual layouts of 1 to 6 channels without a mask of their own: centre; L R;
// L R C; quad; 5.0; 5.1. A seventh channel and later have no usual place.
constexpr std::array<uint32_t, 7> kDefaultMask = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F};

LoudnessChannel SpeakerOfBit(int bit, uint32_t mask) {
  if (bit >= static_cast<int>(kSpeakerOfBit.size())) return LoudnessChannel::kUnplaced;
  const LoudnessChannel speaker = kSpeakerOfBit[static_cast<size_t>(bit)];
  // The back pair of a file that also has the side pair sits behind it (7.1, M+-135), where
  // BS.1770-4 gives the weight 1.0; without it, the back pair is the surround pair of 5.1.
  if ((mask & kSidePair) != 0 && ((uint32_t{1} << bit) & kBackPair) != 0) {
    return speaker == LoudnessChannel::kSurroundLeft ? LoudnessChannel::kBackLeft
                                                     : LoudnessChannel::kBackRight;
  }
  return speaker;
}

}  // namespace

std::vector<LoudnessChannel> LoudnessChannelsOf(int32_t channels, uint32_t channelMask,
                                                MonoMeasure mono) {
  if (channels < 1 || channels > 32) {
    throw std::logic_error("LoudnessChannelsOf: 1 to 32 channels");
  }
  if (channels == 1) {
    return {mono == MonoMeasure::kDualMono ? LoudnessChannel::kDualMono : LoudnessChannel::kMono};
  }
  uint32_t mask = channelMask;
  if (mask == 0) mask = kDefaultMask[static_cast<size_t>(std::min(channels, 6))];
  std::vector<LoudnessChannel> roles;
  roles.reserve(static_cast<size_t>(channels));
  for (int bit = 0; bit < 32 && static_cast<int32_t>(roles.size()) < channels; ++bit) {
    if (((mask >> bit) & 1u) != 0) roles.push_back(SpeakerOfBit(bit, mask));
  }
  roles.resize(static_cast<size_t>(channels), LoudnessChannel::kUnplaced);
  return roles;
}

}  // namespace quorvel
