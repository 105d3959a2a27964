// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sample_format.h"

namespace quorvel {

// The integer scaling of the level pass, s -> (s * gain) >> 13, undone. For a gain of at least
// unity (8192) it is strictly increasing, so every value it writes has exactly one sample that
// scales to it, and some values none (docs/undo.md); below unity samples merge and nothing can
// tell them apart again.
bool GainIsInvertible(int64_t gain);

// The sample s with (s * gain) >> 13 == scaled, for an invertible gain whose products stay
// within 64 bits (|scaled| < 2^49, as every gain the pass uses keeps them); nothing when the
// scaling writes no such value.
std::optional<int64_t> InvertScaledSample(int64_t scaled, int64_t gain);

// The inverse of the scaling by an invertible gain for the integer samples of one format, made
// once for many blocks (8 and 16-bit samples look every value up in a table).
class GainInverse {
 public:
  GainInverse(const SampleFormat& format, int64_t gain);

  // Turns the `count` samples at `samples` (the file's bytes; 8 bits unsigned) back into the
  // samples that the scaling made them from. Returns `count` when every sample had one; else the
  // index of the first that had none, which is left as it was (those before it are turned back).
  size_t Apply(unsigned char* samples, size_t count) const;

 private:
  int32_t bytesPerSample_;
  int64_t gain_;
  std::vector<int32_t> table_;  // by value + 2^(B-1); kNone where no sample scales to it
};

// The same for one block: GainInverse(format, gain).Apply(samples, count).
size_t InvertGain(unsigned char* samples, size_t count, const SampleFormat& format, int64_t gain);

}  // namespace quorvel
