// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Whether a duration also gives its count of frames.
enum class DurationForm {
  kSeconds,            // "1.50s"
  kSecondsAndSamples,  // "1.50s (66150 samples)"
};

// Frames at the file's sample rate as a duration (66 150 frames at 44 100 per second: 1.50s).
std::string FormatDuration(int64_t frames, DurationForm form, uint32_t sampleRate);

}  // namespace quorvel
