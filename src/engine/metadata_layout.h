// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/marker_positions.h"

namespace quorvel {

// What the layout of an edited file with its tags and markers is made from (see
// docs/layout-of-an-edited-file.md). Positions are those of the file once the audio is in its
// place: cut, moved down by a compaction, zero frames appended.
struct MetadataLayoutInput {
  // The header as the edit writes it, from byte 0 to the end of the fmt chunk: "RIFF" (or "RF64"
  // and "BW64" with the ds64 chunk at 12), "WAVE", the fmt chunk. Its sizes are set here.
  std::vector<unsigned char> head;
  bool rf64 = false;
  int64_t dataOffset = 0;  // where the audio starts
  int64_t frames = 0;      // frames of audio, appended zero frames included
  int64_t audioBytes = 0;  // their bytes
  // The metadata chunks in file order, their positions already moved; the first `beforeCount`
  // lay before the audio.
  std::vector<MetadataChunk> chunks;
  size_t beforeCount = 0;
  bool truncate = false;
  int64_t fileSize = 0;  // once the audio and the zero frames are written
};

struct FileWrite {
  int64_t position = 0;
  std::vector<unsigned char> bytes;
  int64_t End() const { return position + static_cast<int64_t>(bytes.size()); }
};

struct MetadataLayout {
  // The header with the chunks that stay before the audio and the data chunk's header; the
  // chunks after the audio. In file order, none overlapping another.
  std::vector<FileWrite> writes;
  // The file's size once written: truncated or extended to it. The RIFF chunk ends there, or up
  // to 7 bytes before, where bytes too few for a filler are left behind it.
  int64_t finalSize = 0;
  size_t chunksBefore = 0;  // how many of the chunks stay before the audio
};

// Lays the file out: the header, then the chunks before the audio that fit between the fmt
// chunk and the data chunk (what is left there becomes a "JUNK" filler, or zero bytes in the fmt
// payload when fewer than 8 bytes are left; with no chunk there, the fmt payload reaches the data
// chunk as in a commit without metadata), the data chunk's header, the audio and its pad
// byte, then the other chunks, each with its pad byte. With truncation the file ends there;
// without it, what lies after the last chunk becomes a "JUNK" filler to the end of the file (1 to
// 7 bytes, too few for a filler's header, stay behind the RIFF chunk as they are).
MetadataLayout PlanMetadataLayout(const MetadataLayoutInput& input);

}  // namespace quorvel
