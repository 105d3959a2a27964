#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// "1.50s", or with samples "1.50s (66150 samples)": frames at 44 100 per second.
std::string FormatDuration(int32_t frames, bool withSamples);

}  // namespace quorvel
