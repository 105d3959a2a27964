// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel::test {

// The bytes that a file is to hold after a sequence of in-place edits, worked out on a copy of
// its bytes the plain way (whole copies, no blocks), as the expected result of a test.
// Start it from the file's bytes and the data start and frame count that opening it must find.
struct WavModel {
  std::vector<uint8_t> bytes;
  int64_t dataOffset = 0;
  int32_t frames = 0;
  // The 16 format bytes that the commit writes at byte 20; empty: those the file holds there.
  std::vector<uint8_t> format;

  void SkipStart(int32_t count);
  void CutEnd(int32_t count);
  void AppendSilence(int32_t count);
  // Moves the audio to byte 44; with a gain other than 0 also scales every sample by gain/8192,
  // rounded toward minus infinity.
  void Rewrite(int32_t gain);
  void Truncate();
  // The header commit: "RIFF", RIFF size, "WAVE", "fmt ", fmt size, the format bytes, four zero
  // bytes at 36, the data chunk header.
  void Commit();

  std::vector<StereoFrame> Audio() const;
};

// The largest magnitude of any sample of the frames, as the peak measurement finds it.
int32_t PeakOf(const std::vector<StereoFrame>& frames);

// The gain that normalization to `target` gives for `peak`: 2^28 * target / (peak + 1), truncated.
int32_t ExpectedGain(int32_t peak, double target);

}  // namespace quorvel::test
