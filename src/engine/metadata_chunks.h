// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quorvel {

using ChunkId = std::array<char, 4>;

// One chunk a walk reached: its header's place, its declared payload size and whether the zero
// pad byte of an odd size follows the payload (some writers leave it out).
struct ChunkSpan {
  ChunkId id{};
  int64_t position = 0;
  uint32_t size = 0;
  bool padded = false;

  int64_t PayloadOffset() const { return position + 8; }
  // Where the walk went on after this chunk.
  int64_t End() const { return position + 8 + size + (padded ? 1 : 0); }
  // Header, payload and pad byte as a writer of the chunk lays them out.
  int64_t StoredBytes() const { return 8 + int64_t{size} + (size % 2); }
  bool operator==(const ChunkSpan&) const = default;
};

// Fills `out` with the file's bytes from `position` on; false when the file ends first. The walks
// read through it and do no I/O of their own.
using ChunkReader = std::function<bool(int64_t position, std::span<unsigned char> out)>;

struct ChunkWalk {
  std::vector<ChunkSpan> chunks;
  // Where the walk stopped: the data chunk's header before the audio; after it, the first byte
  // that is no whole chunk (the file's size when every byte belongs to one).
  int64_t end = 0;
  bool reachedData = false;
};

// The largest amount of metadata (stored bytes of every metadata chunk) an edit takes along.
inline constexpr int64_t kMaxMetadataBytes = int64_t{64} << 20;

// Every chunk but the format, the audio, the frame count, the RF64 sizes and the fillers.
bool IsMetadataChunk(const ChunkId& id);
bool IsFillerChunk(const ChunkId& id);

// The chunks from byte 12 up to the first "data" chunk, by the rules Open judges a file with
// (a file Open took always reaches its data chunk).
ChunkWalk WalkBeforeAudio(const ChunkReader& read, int64_t fileSize);

// Where the walk after the audio starts: the end of the data chunk as declared, its pad byte
// included, or the end of the file when the declared size runs past it (no chunk follows).
int64_t DataChunkEnd(const ChunkReader& read, int64_t dataOffset, uint64_t declaredSize,
                     int64_t fileSize);

// The chunks after the audio, from `from` (DataChunkEnd) on, by the same rules; bytes that are
// no whole chunk end the walk and are junk. A chunk there needs an id of four printable ASCII
// characters: audio dropped by an earlier edit must not pass for a chunk.
ChunkWalk WalkAfterAudio(const ChunkReader& read, int64_t from, int64_t fileSize);

std::vector<ChunkSpan> MetadataChunksOf(std::span<const ChunkSpan> chunks);
int64_t StoredBytesOf(std::span<const ChunkSpan> chunks);

}  // namespace quorvel
