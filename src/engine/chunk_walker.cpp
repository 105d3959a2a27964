// SPDX-License-Identifier: MIT
#include "engine/chunk_walker.h"

#include <cstring>

#include "engine/little_endian.h"

namespace quorvel {
namespace {

// Whether the zero pad byte of an odd `size` follows a payload that ends at `payloadEnd`.
bool PadByteFollows(PosixFile& file, int64_t fileSize, int64_t payloadEnd, uint64_t size) {
  // At the end of the file there is no byte to look at, and reading one would fail, so a pad left
  // out there counts as absent.
  if (size % 2 == 0 || payloadEnd >= fileSize) return false;
  unsigned char pad = 1;
  file.ReadAt(payloadEnd, &pad, 1);
  return pad == 0;
}

}  // namespace

bool IdIs(const ChunkId& id, const char (&expected)[5]) {
  return std::memcmp(id.data(), expected, 4) == 0;
}

bool ChunkSpan::IdIs(const char (&expected)[5]) const {
  return quorvel::IdIs(id, expected);
}

bool ChunkWalker::ReadHeader() {
  if (fileSize_ - position_ < 8) return false;
  unsigned char header[8];
  file_.ReadAt(position_, header, sizeof header);
  // Clears `padded`, which would otherwise carry over from the chunk before.
  chunk_ = {};
  std::memcpy(chunk_.id.data(), header, 4);
  chunk_.position = position_;
  chunk_.size = Le32(header + 4);
  return true;
}

ChunkStep ChunkWalker::StepPast() {
  if (chunk_.size & 0x80000000u) return ChunkStep::kSizeBit31;
  // A payload that ends exactly at the end of the file still passes.
  if (chunk_.PayloadEnd() > fileSize_) return ChunkStep::kPastEnd;
  chunk_.padded = PadByteFollows(file_, fileSize_, chunk_.PayloadEnd(), chunk_.size);
  position_ = chunk_.End();
  return ChunkStep::kNext;
}

int64_t DataChunkEnd(PosixFile& file, int64_t dataOffset, uint64_t declaredSize, int64_t fileSize) {
  // Compared unsigned, before the cast below, because a 64-bit size may not fit in int64_t.
  // `dataOffset` must not lie past `fileSize`, or the difference would wrap to a huge number.
  if (declaredSize >= static_cast<uint64_t>(fileSize - dataOffset)) return fileSize;
  const int64_t payloadEnd = dataOffset + static_cast<int64_t>(declaredSize);
  return payloadEnd + (PadByteFollows(file, fileSize, payloadEnd, declaredSize) ? 1 : 0);
}

}  // namespace quorvel
