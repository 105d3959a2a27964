// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::fuzz {

// The chunks of a file's bytes, read here from the container's rules apart from the engine's
// chunk walker, so that the entries can hold the engine's reading against them.

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);
uint64_t Get64(const std::vector<uint8_t>& bytes, size_t at);
bool IsRf64(const std::vector<uint8_t>& bytes);

// One chunk of a walk.
struct WalkedChunk {
  std::string id;
  size_t at = 0;  // its header
  uint32_t size = 0;
  bool padded = false;  // its zero pad byte follows
  size_t End() const { return at + 8 + size + (padded ? 1 : 0); }
};

struct FileChunks {
  bool reachedData = false;
  size_t dataOffset = 0;
  uint64_t declared = 0;    // the data size as the header (or ds64) says it
  bool runsToEnd = false;   // the audio runs to the end of the file: nothing follows it
  bool dataPadded = false;  // an odd data size is followed by its zero pad byte
  std::vector<WalkedChunk> before;
  std::vector<WalkedChunk> after;
  size_t afterEnd = 0;  // where the walk after the audio ended
};

bool IsFillerId(const std::string& id);
bool IsMetadataId(const std::string& id);
// The metadata chunks and a fact chunk: what an edit keeps.
bool IsKeptId(const std::string& id);

// The chunks before the audio (up to the first "data" chunk) and after it (up to the first bytes
// that are no whole chunk with a printable id). For a file Open refuses, `reachedData` may also
// stand for a walk that stopped at a chunk it can't step past.
FileChunks ChunksOf(const std::vector<uint8_t>& bytes);
std::vector<WalkedChunk> KeptChunks(const FileChunks& file);

}  // namespace quorvel::fuzz
