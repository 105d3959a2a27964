// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "platform/posix_file.h"

namespace quorvel {

using ChunkId = std::array<char, 4>;

// Whether `id` is the four characters of `expected`.
bool IdIs(const ChunkId& id, const char (&expected)[5]);

// One chunk a walk reached: its header's place, its declared payload size and whether the zero
// pad byte of an odd size follows the payload (some writers leave it out).
struct ChunkSpan {
  ChunkId id{};
  int64_t position = 0;
  uint32_t size = 0;
  bool padded = false;

  int64_t PayloadOffset() const { return position + 8; }
  int64_t PayloadEnd() const { return position + 8 + size; }
  // Where the walk went on after this chunk.
  int64_t End() const { return PayloadEnd() + (padded ? 1 : 0); }
  // Header, payload and pad byte as a writer of the chunk lays them out.
  int64_t StoredBytes() const { return 8 + int64_t{size} + (size % 2); }
  bool IdIs(const char (&expected)[5]) const;
  bool operator==(const ChunkSpan&) const = default;
};

// How a step past a chunk ended.
enum class ChunkStep {
  kNext,       // at the next chunk's header (or the end of the file)
  kSizeBit31,  // the size has bit 31 set: no writer means that, and a walk can't trust it
  kPastEnd,    // the payload runs past the end of the file
};

// Walks the chunks of a RIFF form one at a time, every read through the file object (so through
// the file layer's fault seam) and every size checked against the file's before it is used.
// The one place that works out where a chunk ends: for an odd size n the zero pad byte at
// q = position + 8 + n is stepped over when it is there (0); any other byte at q is the next
// chunk's id, from a writer that left the pad out (an id never starts with a zero byte).
// Reads fail with IoError; a file that shrinks during the walk is a short read.
class ChunkWalker {
 public:
  ChunkWalker(PosixFile& file, int64_t fileSize, int64_t from)
      : file_(file), fileSize_(fileSize), position_(from) {}

  int64_t Position() const { return position_; }
  int64_t FileSize() const { return fileSize_; }
  // Reads the chunk header at the position into Chunk(); false when fewer than 8 bytes are left.
  bool ReadHeader();
  // The header last read; `padded` is set once StepPast has stepped over it.
  const ChunkSpan& Chunk() const { return chunk_; }
  // Steps past the chunk read, its pad byte included where it is there. The position stays at
  // the chunk when it can't be stepped past.
  ChunkStep StepPast();

 private:
  PosixFile& file_;
  int64_t fileSize_;
  int64_t position_;
  ChunkSpan chunk_;
};

// Where the walk after the audio starts: the end of the data chunk whose payload starts at
// `dataOffset` with `declaredSize` bytes (an RF64 size counts in 64 bits), its pad byte included
// by the same rule; the end of the file when the declared size runs past it (no chunk follows).
int64_t DataChunkEnd(PosixFile& file, int64_t dataOffset, uint64_t declaredSize, int64_t fileSize);

}  // namespace quorvel
