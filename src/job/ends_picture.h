// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel {

// The lowest and highest sample of each channel over a stretch of frames.
struct EnvelopeColumn {
  int16_t leftMin = 0;
  int16_t leftMax = 0;
  int16_t rightMin = 0;
  int16_t rightMax = 0;

  bool operator==(const EnvelopeColumn&) const = default;
};

// One end of the audio as its scan window showed it: an envelope of a few hundred columns and
// the cut point the silence search chose in it.
struct WindowPicture {
  int64_t firstFrame = 0;  // audio frame where the window starts
  int32_t length = 0;      // frames in the window
  int32_t cut = 0;         // frames from the window's start to the cut point
  // Column c covers the frames [c * length / n, (c + 1) * length / n) of the window, n columns.
  std::vector<EnvelopeColumn> columns;
  // The audio of another track that the cut takes, apart from the silence it takes (frames from
  // the window's start, [begin, end)); empty when it takes only silence.
  int32_t remnantBegin = 0;
  int32_t remnantEnd = 0;
  // Frames of the fade at the cut, on its kept side (0: none).
  int32_t fade = 0;

  bool operator==(const WindowPicture&) const = default;
};

// A marker of the file (a cue point, a loop, a labelled region) that lies in a window of the
// picture, and what the edit does to it.
struct PictureMarker {
  enum class Kind : uint8_t { kCuePoint, kLoop, kRegion };
  enum class Fate : uint8_t {
    kKept,     // it stays with its audio (moved by the start cut where there is one)
    kClamped,  // its place (or that of one of its ends) is cut: it goes to the cut
    kRemoved,  // nothing of it is left (a loop or a region, and a removed region's cue point)
  };
  Kind kind = Kind::kCuePoint;
  Fate fate = Fate::kKept;
  int64_t start = 0;  // audio frames as analysed
  int64_t end = 0;    // one past its last frame; a cue point's is its position

  bool operator==(const PictureMarker&) const = default;
};

// Both ends of one analysed file, for a front end to draw. The start window loses the frames
// before its cut, the end window those from its cut on. A window whose trim is off is absent.
struct EndsPicture {
  int32_t sampleRate = kFramesPerSecond;  // for the time axis
  int64_t frames = 0;                     // frames of the audio as analysed
  // The analog threshold as a sample level (a frame of C channels is loud when twice its sum of
  // squares reaches C times its square; stereo: L*L + R*R reaches it); 0 when only digital
  // silence is trimmed.
  int32_t threshold = 0;
  // Lanes to draw: 2 for stereo (the left and right columns); 1 for one channel, and for more
  // than two, where a lane holds the extremes over all channels (the columns' left and right
  // are then the same). The search judges a frame by all its channels, so one lane of their
  // extremes shows what it saw, where 6 to 32 lanes of a few pixels would show nothing.
  int32_t lanes = 2;
  std::optional<WindowPicture> start;
  std::optional<WindowPicture> end;
  // The markers kept with the tags (KeepMetadata) that lie in one of the windows.
  std::vector<PictureMarker> markers;

  bool operator==(const EndsPicture&) const = default;
};

}  // namespace quorvel
