// SPDX-License-Identifier: MIT
#include "job/format_duration.h"

#include "engine/wav_types.h"
#include "platform/number_format.h"

namespace quorvel {

// Divides frames by the rate and prints two decimals; 100 frames at 44100 read 0.00s, where only
// the optional sample count shows the length.
std::string FormatDuration(int64_t frames, DurationForm form, uint32_t sampleRate) {
  const long double seconds = static_cast<long double>(frames) / sampleRate;
  std::string text = FormatFixed(seconds, 2) + "s";
  if (form == DurationForm::kSecondsAndSamples) text += " (" + std::to_string(frames) + " samples)";
  return text;
}

}  // namespace quorvel
