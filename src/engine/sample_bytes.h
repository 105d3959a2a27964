// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>

namespace quorvel::sample_bytes {

// Samples in the file's bytes, for the kernels' loops (inline, so that a loop over them is one
// loop): loads and stores at any alignment, and integer samples as signed values (8 bits: the
// byte - 128), little-endian as the files hold them.

template <typename Sample>
inline Sample Load(const unsigned char* at) {
  Sample value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename Sample>
inline void Store(unsigned char* at, Sample value) {
  std::memcpy(at, &value, sizeof value);
}

inline int64_t SignedAt(const unsigned char* at, int32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1:
      return int64_t{at[0]} - 128;
    case 2:
      return Load<int16_t>(at);
    case 3:
      // The three bytes into the top of a 32-bit word, then an arithmetic shift for the sign.
      return static_cast<int32_t>(uint32_t{at[0]} << 8 | uint32_t{at[1]} << 16 |
                                  uint32_t{at[2]} << 24) >>
             8;
    default:
      return Load<int32_t>(at);
  }
}

inline void PutSigned(unsigned char* at, int32_t bytesPerSample, int64_t value) {
  if (bytesPerSample == 1) {
    at[0] = static_cast<unsigned char>(value + 128);
    return;
  }
  const auto bits = static_cast<uint64_t>(value);
  for (int32_t i = 0; i < bytesPerSample; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

}  // namespace quorvel::sample_bytes
