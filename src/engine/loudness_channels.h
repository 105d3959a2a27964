// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace quorvel {

// Where a channel plays, as far as the loudness of BS.1770-4 cares: the loudness meter gives each
// role the standard's weight (1.41 for the surround and side channels, not counted for the LFE
// channel, 1.0 for every other).
enum class LoudnessChannel : uint8_t {
  kMono,          // the one channel of a mono file, measured as BS.1770 measures one channel
  kDualMono,      // the same, counted twice: a mono signal meant for two loudspeakers
  kFrontLeft,     // M+030
  kFrontRight,    // M-030
  kFrontCenter,   // M+000
  kLowFrequency,  // LFE: not counted
  kSurroundLeft,  // M+110, the back pair of a 5.1 file
  kSurroundRight,
  kFrontLeftOfCenter,  // M+SC
  kFrontRightOfCenter,
  kBackCenter,  // M+180
  kSideLeft,    // M+090
  kSideRight,
  kBackLeft,  // M+135, the back pair of a 7.1 file (one that also has the side pair)
  kBackRight,
  kTopCenter,  // T+000
  kTopFrontLeft,
  kTopFrontCenter,
  kTopFrontRight,
  kTopBackLeft,
  kTopBackCenter,
  kTopBackRight,
  kUnplaced,  // a channel whose place the file does not say: weight 1.0
};

// How a mono file is measured.
enum class MonoMeasure : uint8_t {
  kSingleChannel,  // as BS.1770-4 measures one channel (what ffmpeg's ebur128 reads by default)
  kDualMono,       // as if it played on both loudspeakers of a stereo pair: 3 LU more
};

// The role of each channel of a file of `channels` channels (1 to 32) whose extensible fmt chunk
// has the speaker mask `channelMask` (0: none, or a plain fmt chunk).
//
// A mask places the channels in the order of its set bits (WAVEFORMATEXTENSIBLE); channels past
// its set bits, and bits past the defined speakers, are unplaced. Without a mask the usual WAVE
// orders hold: mono; L R; L R C; L R and the surround pair; L R C and the surround pair; 5.1
// (L R C LFE Ls Rs); the channels past the sixth are unplaced. One channel is always mono, whatever
// the mask says.
std::vector<LoudnessChannel> LoudnessChannelsOf(int32_t channels, uint32_t channelMask,
                                                MonoMeasure mono);

}  // namespace quorvel
