// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/chunk_walker.h"
#include "platform/posix_file.h"

namespace quorvel {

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
ChunkWalk WalkBeforeAudio(PosixFile& file, int64_t fileSize);

// The chunks after the audio, from `from` (DataChunkEnd) on, by the same rules; bytes that are
// no whole chunk end the walk and are junk. A chunk there needs an id of four printable ASCII
// characters: audio dropped by an earlier edit must not pass for a chunk.
ChunkWalk WalkAfterAudio(PosixFile& file, int64_t from, int64_t fileSize);

std::vector<ChunkSpan> MetadataChunksOf(std::span<const ChunkSpan> chunks);
int64_t StoredBytesOf(std::span<const ChunkSpan> chunks);

}  // namespace quorvel
