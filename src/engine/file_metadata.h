// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/marker_positions.h"
#include "platform/posix_file.h"

namespace quorvel {

// The tags and markers of an open file, read whole so that an edit can write them again
// wherever the audio leaves room.
struct FileMetadata {
  // The metadata chunks and a "fact" chunk, in file order; the first `beforeCount` lie before
  // the audio.
  std::vector<MetadataChunk> chunks;
  size_t beforeCount = 0;
  // Stored bytes of the metadata chunks (the fact chunk not counted), for the limit.
  int64_t metadataBytes = 0;
  // Where the chunks after the audio end: bytes from here on are junk (the data chunk's end
  // when no chunk follows it).
  int64_t chunksEnd = 0;
  int64_t fileSize = 0;  // as read
  // Bytes after the data chunk that a layout keeps as they lie: the chunks kept there (a fact
  // chunk too), each with its pad byte where the file has it.
  int64_t bytesAfterAudio = 0;
  // The data chunk's declared size is odd and its zero pad byte follows: the byte belongs to the
  // chunk, it is no junk after it.
  bool dataPadded = false;
  bool tooLarge = false;  // more than kMaxMetadataBytes: no payload was read
};

// Reads the chunks of `file` (`fileSize` bytes, its data chunk's payload at `dataOffset` with
// `declaredSize` bytes as its header or ds64 says). Raises IoError when a read fails.
FileMetadata ReadFileMetadata(PosixFile& file, int64_t fileSize, int64_t dataOffset,
                              uint64_t declaredSize);

}  // namespace quorvel
