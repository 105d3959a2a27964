// SPDX-License-Identifier: MIT
#include "engine/metadata_chunks.h"

#include <algorithm>
#include <cstring>

#include "engine/little_endian.h"

namespace quorvel {
namespace {

// Walks the chunks of a RIFF file before and after its audio and picks out those that are
// metadata. Walk serves both sides: it reads one 8-byte header after another, records each whole
// chunk and stops at the first that breaks its rules. DataChunkEnd gives the offset where the
// second walk starts. MetadataChunksOf then filters the spans, and StoredBytesOf adds up the space
// they need.
bool IdIs(const ChunkId& id, const char (&expected)[5]) {
  return std::memcmp(id.data(), expected, 4) == 0;
}

bool IsPrintableId(const ChunkId& id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Whether the zero pad byte of an odd-sized chunk lies at `payloadEnd`.
bool PadByteAt(const ChunkReader& read, int64_t payloadEnd, uint32_t size, int64_t fileSize) {
  if (size % 2 == 0 || payloadEnd >= fileSize) return false;
  unsigned char pad = 1;
  return read(payloadEnd, {&pad, 1}) && pad == 0;
}

enum class Side { kBeforeAudio, kAfterAudio };

ChunkWalk Walk(const ChunkReader& read, int64_t from, int64_t fileSize, Side side) {
  ChunkWalk walk;
  int64_t position = from;
  for (;;) {
    walk.end = position;
    unsigned char header[8];
    if (fileSize - position < 8 || !read(position, header)) return walk;
    ChunkSpan chunk;
    std::memcpy(chunk.id.data(), header, 4);
    chunk.position = position;
    chunk.size = Le32(header + 4);
    // The data chunk is recognized before its size is looked at, so a size of 0xFFFFFFFF, as RF64
    // files store it, still counts as reaching the audio.
    if (side == Side::kBeforeAudio && IdIs(chunk.id, "data")) {
      walk.reachedData = true;
      return walk;
    }
    if (side == Side::kAfterAudio && !IsPrintableId(chunk.id)) return walk;
    if (chunk.size & 0x80000000u) return walk;
    const int64_t payloadEnd = chunk.PayloadOffset() + chunk.size;
    if (payloadEnd > fileSize) return walk;
    chunk.padded = PadByteAt(read, payloadEnd, chunk.size, fileSize);
    walk.chunks.push_back(chunk);
    position = chunk.End();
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

ChunkWalk WalkBeforeAudio(const ChunkReader& read, int64_t fileSize) {
  return Walk(read, 12, fileSize, Side::kBeforeAudio);
}

int64_t DataChunkEnd(const ChunkReader& read, int64_t dataOffset, uint64_t declaredSize,
                     int64_t fileSize) {
  // The difference is compared as unsigned, so dataOffset must not lie past fileSize. An oversized
  // declared size returns here, before the cast to a signed value.
  if (declaredSize >= static_cast<uint64_t>(fileSize - dataOffset)) return fileSize;
  const int64_t payloadEnd = dataOffset + static_cast<int64_t>(declaredSize);
  const bool odd = declaredSize % 2 != 0;
  // PadByteAt only asks whether the size is odd, so 1 stands in for a 64-bit size that its
  // parameter might not hold.
  return payloadEnd + (odd && PadByteAt(read, payloadEnd, 1, fileSize) ? 1 : 0);
}

ChunkWalk WalkAfterAudio(const ChunkReader& read, int64_t from, int64_t fileSize) {
  return Walk(read, from, fileSize, Side::kAfterAudio);
}

std::vector<ChunkSpan> MetadataChunksOf(std::span<const ChunkSpan> chunks) {
  std::vector<ChunkSpan> metadata;
  std::copy_if(chunks.begin(), chunks.end(), std::back_inserter(metadata),
               [](const ChunkSpan& chunk) { return IsMetadataChunk(chunk.id); });
  return metadata;
}

int64_t StoredBytesOf(std::span<const ChunkSpan> chunks) {
  int64_t bytes = 0;
  // A chunk of size 5 adds 8 + 5 + 1 = 14 bytes, even when the file lacks its pad byte.
  for (const ChunkSpan& chunk : chunks) bytes += chunk.StoredBytes();
  return bytes;
}

}  // namespace quorvel
