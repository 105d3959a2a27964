// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "support/format_wav.h"

namespace quorvel::test {

// A recording of an analog source as a user digitizes it: noise all through (the surface of a
// record, tape hiss, the room), a sound that starts with a quick attack and stops with a short
// release over the same noise, and clicks of 6 samples at 0.06 of full scale, in every channel.
struct RecordingShape {
  FormatLayout layout;
  double noiseDb = -65.0;  // the noise's RMS in every channel, dB of full scale
  double leadSeconds = 4.0;
  double soundSeconds = 10.0;
  double tailSeconds = 7.0;
  std::vector<double> clicks;  // where clicks stand, in seconds from the start
  uint32_t seed = 1;
};

struct Recording {
  std::vector<uint8_t> audio;
  int64_t frames = 0;
  int64_t soundStart = 0;  // the sound's first frame
  int64_t soundEnd = 0;    // one past its last
};

Recording AnalogRecording(const RecordingShape& shape);

}  // namespace quorvel::test
