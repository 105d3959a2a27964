// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// "1.50s", or with samples "1.50s (66150 samples)": frames at the file's sample rate (66 150
// frames at 44 100 per second).
std::string FormatDuration(int64_t frames, bool withSamples, uint32_t sampleRate);

}  // namespace quorvel
