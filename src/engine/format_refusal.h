// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/wav_types.h"

namespace quorvel {

// What the fmt chunk of a refused file says, for the line under its refusal.
struct FormatFields {
  uint16_t tag = 0;         // the tag, or for an extensible chunk the sub-format's first two bytes
  bool extensible = false;  // the tag is the sub-format of an extensible chunk
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  uint16_t blockAlign = 0;
  uint32_t sampleRate = 0;

  bool operator==(const FormatFields&) const = default;
};

// Why Open did not take a file whose container it could read: its format, or its size.
struct FormatRefusal {
  FormatFields format;    // when the size is not the reason
  int64_t riffBytes = 0;  // a RIFF file of this many bytes, which its 32-bit sizes can't count
  bool operator==(const FormatRefusal&) const = default;
};

}  // namespace quorvel
