// SPDX-License-Identifier: MIT
#include "engine/file_metadata.h"

#include <cstring>

namespace quorvel {
namespace {

// Gathers a file's metadata in two passes: the chunks before and after the audio are first walked
// and totalled, then payloads are read only if the total is within the limit.
bool IsFact(const ChunkId& id) {
  return std::memcmp(id.data(), "fact", 4) == 0;
}

bool IsKept(const ChunkSpan& chunk) {
  return IsMetadataChunk(chunk.id) || IsFact(chunk.id);
}

}  // namespace

FileMetadata ReadFileMetadata(PosixFile& file, int64_t fileSize, int64_t dataOffset,
                              uint64_t declaredSize) {
  const ChunkWalk before = WalkBeforeAudio(file, fileSize);
  const int64_t dataEnd = DataChunkEnd(file, dataOffset, declaredSize, fileSize);
  const ChunkWalk after = WalkAfterAudio(file, dataEnd, fileSize);
  FileMetadata metadata;
  // With dataOffset 44 and declaredSize 5, only a dataEnd of 50 sets this; 49 does not.
  metadata.dataPadded = dataEnd == dataOffset + static_cast<int64_t>(declaredSize) + 1;
  metadata.chunksEnd = after.end;
  metadata.fileSize = fileSize;
  std::vector<ChunkSpan> kept;
  for (const ChunkWalk* walk : {&before, &after}) {
    for (const ChunkSpan& chunk : walk->chunks) {
      if (!IsKept(chunk)) continue;
      kept.push_back(chunk);
      // Counted after the filter, so it splits `chunks` correctly even when other chunks lie
      // between.
      if (walk == &before) ++metadata.beforeCount;
      if (walk == &after) metadata.bytesAfterAudio += chunk.End() - chunk.position;
      if (!IsFact(chunk.id)) metadata.metadataBytes += chunk.StoredBytes();
    }
  }
  metadata.tooLarge = metadata.metadataBytes > kMaxMetadataBytes;
  // Counts and sizes are already filled in here, but `chunks` is empty, so beforeCount may exceed
  // its size.
  if (metadata.tooLarge) return metadata;
  for (const ChunkSpan& chunk : kept) {
    MetadataChunk& copy = metadata.chunks.emplace_back();
    copy.id = chunk.id;
    copy.payload.resize(chunk.size);
    // An empty payload keeps its entry without a read.
    if (chunk.size > 0) file.ReadAt(chunk.PayloadOffset(), copy.payload.data(), chunk.size);
  }
  return metadata;
}

}  // namespace quorvel
