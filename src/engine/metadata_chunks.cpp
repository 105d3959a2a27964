// SPDX-License-Identifier: MIT
#include "engine/metadata_chunks.h"

#include <algorithm>
#include <cstring>

namespace quorvel {
namespace {

// Lists the chunks of a RIFF file before or after its audio through one shared loop over
// ChunkWalker, and picks out the metadata chunks and adds up their stored bytes for callers that
// carry them along.
bool IsPrintableId(const ChunkId& id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

enum class WalkSide { kBeforeAudio, kAfterAudio };

ChunkWalk Walk(PosixFile& file, int64_t from, int64_t fileSize, WalkSide side) {
  ChunkWalk walk;
  ChunkWalker walker(file, fileSize, from);
  for (;;) {
    // Taken before the header is read, so that whichever check ends the walk, the end stays at the
    // start of the chunk that failed it.
    walk.end = walker.Position();
    if (!walker.ReadHeader()) return walk;
    const ChunkSpan& chunk = walker.Chunk();
    // The data chunk ends the walk without being listed. Only this exit sets reachedData, so a
    // walk that stops earlier leaves it false.
    if (side == WalkSide::kBeforeAudio && chunk.IdIs("data")) {
      walk.reachedData = true;
      return walk;
    }
    if (side == WalkSide::kAfterAudio && !IsPrintableId(chunk.id)) return walk;
    if (walker.StepPast() != ChunkStep::kNext) return walk;
    walk.chunks.push_back(walker.Chunk());
  }
}

}  // namespace

bool IsFillerChunk(const ChunkId& id) {
  return IdIs(id, "JUNK") || IdIs(id, "junk") || IdIs(id, "PAD ") || IdIs(id, "FLLR");
}

bool IsMetadataChunk(const ChunkId& id) {
  return !IdIs(id, "fmt ") && !IdIs(id, "data") && !IdIs(id, "fact") && !IdIs(id, "ds64") &&
         !IsFillerChunk(id);
}

ChunkWalk WalkBeforeAudio(PosixFile& file, int64_t fileSize) {
  // The first 12 bytes are the file's RIFF header: identifier, size and form type.
  return Walk(file, 12, fileSize, WalkSide::kBeforeAudio);
}

ChunkWalk WalkAfterAudio(PosixFile& file, int64_t from, int64_t fileSize) {
  return Walk(file, from, fileSize, WalkSide::kAfterAudio);
}

std::vector<ChunkSpan> MetadataChunksOf(std::span<const ChunkSpan> chunks) {
  std::vector<ChunkSpan> metadata;
  std::copy_if(chunks.begin(), chunks.end(), std::back_inserter(metadata),
               [](const ChunkSpan& chunk) { return IsMetadataChunk(chunk.id); });
  return metadata;
}

int64_t StoredBytesOf(std::span<const ChunkSpan> chunks) {
  int64_t bytes = 0;
  for (const ChunkSpan& chunk : chunks) bytes += chunk.StoredBytes();
  return bytes;
}

}  // namespace quorvel
