// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chunk_walker.h"

namespace quorvel {

// What a file's first bytes and its chunks say, as far as they can be read: the facts behind the
// line under a refused file. The chunks are walked from byte 12 by the walk Open makes.
struct HeaderProbe {
  // The open or a read failed: the probe stopped there. `errorNumber` is the system's error
  // number (0 for a read that came up short: the file shrank), `errorCode` the program's I/O
  // error code.
  bool failed = false;
  int errorNumber = 0;
  int errorCode = 0;
  int64_t size = 0;
  std::array<char, 12> start{};
  size_t startBytes = 0;
  bool formatFound = false;  // the first fmt chunk of 16 bytes or more, read whole
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  uint16_t subTag = 0;  // the first two bytes of an extensible header's sub-format
  bool dataFound = false;
  // The ids of the chunks walked, in order: every header read, the one the walk stopped at
  // included; at most kMaxChunksProbed.
  std::vector<ChunkId> chunks;
};

inline constexpr size_t kMaxChunksProbed = 64;

// Reads at most the header of the file at `path`, opened for reading only, through the file
// layer. Never throws an I/O error: what can't be read is told by `failed`.
HeaderProbe ProbeHeader(const std::string& path);

}  // namespace quorvel
