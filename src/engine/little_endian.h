// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// Little-endian fields of RIFF chunks, read and written byte by byte (no alignment asked for).
inline uint16_t Le16(const unsigned char* p) {
  // Shifts bind tighter than |, so the bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t Le32(const unsigned char* p) {
  // Each byte is widened first: as an int, p[3] << 24 would reach the sign bit from 0x80 on.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline uint16_t Get16(const std::vector<unsigned char>& bytes, size_t at) {
  return Le16(bytes.data() + at);
}

inline uint32_t Get32(const std::vector<unsigned char>& bytes, size_t at) {
  return Le32(bytes.data() + at);
}

// Overwrites in place and never grows the vector, so at + 2 must not exceed its size.
inline void Put16(std::vector<unsigned char>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<unsigned char>(value);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

inline void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void Put64(std::vector<unsigned char>& bytes, size_t at, uint64_t value) {
  // The low half goes first to keep all eight bytes little-endian; the cast drops the upper 32
  // bits.
  Put32(bytes, at, static_cast<uint32_t>(value));
  Put32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace quorvel
