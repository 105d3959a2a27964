// SPDX-License-Identifier: MIT
#include "engine/metadata_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

uint32_t Get32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 |
         uint32_t{bytes.at(at + 2)} << 16 | uint32_t{bytes.at(at + 3)} << 24;
}
uint64_t Get64(const Bytes& bytes, size_t at) {
  return uint64_t{Get32(bytes, at)} | uint64_t{Get32(bytes, at + 4)} << 32;
}
void Put32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void PutText(Bytes& bytes, const char* text) {
  bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// The header an edit writes: RIFF (or RF64 with a ds64 chunk) and a plain fmt chunk.
Bytes Head(bool rf64) {
  Bytes head;
  PutText(head, rf64 ? "RF64" : "RIFF");
  Put32(head, 0);
  PutText(head, "WAVE");
  if (rf64) {
    PutText(head, "ds64");
    Put32(head, 28);
    head.resize(head.size() + 28, 0);
  }
  PutText(head, "fmt ");
  Put32(head, 16);
  for (uint32_t word : {0x00020001u, 44100u, 176400u, 0x00100004u}) Put32(head, word);
  return head;
}

MetadataChunk Chunk(const char* id, size_t size, unsigned char fill) {
  MetadataChunk chunk;
  std::memcpy(chunk.id.data(), id, 4);
  chunk.payload.assign(size, fill);
  return chunk;
}

// A chunk as an independent walk of the written file finds it.
struct Found {
  std::string id;
  Bytes payload;
  bool operator==(const Found&) const = default;
};

struct Walked {
  std::vector<Found> chunks;  // every chunk but fmt, ds64, data and fillers
  int64_t dataOffset = -1;
  uint64_t dataSize = 0;
  bool wellFormed = true;  // every chunk whole, every odd one padded (but before odd data)
  uint64_t riffEnd = 0;
};

// Walks the whole file by the RIFF rules as a strict reader does: sizes plus pad bytes, from
// byte 12 to the end that the RIFF size gives, which must be the file's end but for fewer bytes
// than a chunk header that lie behind it.
Walked WalkStrictly(const Bytes& file, bool rf64) {
  Walked walked;
  const uint64_t riffEnd = (rf64 ? Get64(file, 20) : Get32(file, 4)) + 8;
  walked.riffEnd = riffEnd;
  EXPECT_TRUE(riffEnd <= file.size() && file.size() - riffEnd < 8)
      << "the RIFF size is the file's size - 8, or up to 7 bytes less";
  size_t at = 12;
  while (at + 8 <= riffEnd) {
    const std::string id(file.begin() + at, file.begin() + at + 4);
    uint64_t size = Get32(file, at + 4);
    if (id == "data") {
      walked.dataOffset = static_cast<int64_t>(at + 8);
      if (rf64) size = Get64(file, 28);
      walked.dataSize = size;
    }
    if (at + 8 + size > riffEnd) {
      walked.wellFormed = false;
      return walked;
    }
    if (id != "fmt " && id != "ds64" && id != "data" && id != "JUNK") {
      walked.chunks.push_back({id, Bytes(file.begin() + at + 8, file.begin() + at + 8 + size)});
    }
    at += 8 + size;
    // An odd chunk's pad byte is a zero; only a chunk right before an odd-placed data chunk
    // may go without.
    if (size % 2 != 0 && at < riffEnd) {
      const bool dataFollows =
          at + 4 <= riffEnd && std::string(file.begin() + at, file.begin() + at + 4) == "data";
      if (!dataFollows) {
        if (file[at] != 0) walked.wellFormed = false;
        ++at;
      }
    }
  }
  if (at != riffEnd) walked.wellFormed = false;
  return walked;
}

Bytes Apply(Bytes file, const MetadataLayout& layout) {
  for (const FileWrite& write : layout.writes) {
    if (static_cast<size_t>(write.End()) > file.size()) file.resize(write.End(), 0);
    std::copy(write.bytes.begin(), write.bytes.end(), file.begin() + write.position);
  }
  file.resize(layout.finalSize, 0);
  return file;
}

struct LayoutCase {
  const char* name;
  bool rf64 = false;
  int64_t dataOffset;  // where the audio starts after the edit
  int64_t frames;
  std::vector<MetadataChunk> chunks;
  size_t beforeCount;
  bool truncate;
  int64_t fileSize;  // the file as the audio edit left it
  size_t expectedBefore;
  int64_t expectedSize;
  int64_t strayBytes = 0;  // bytes too few for a filler, left behind the RIFF chunk as they were
};

std::vector<LayoutCase> Cases() {
  const std::vector<MetadataChunk> three = {Chunk("LIST", 26, 1), Chunk("bext", 603, 2),
                                            Chunk("id3 ", 31, 3)};
  return {
      // A start cut of 1000 frames behind "fmt ", LIST and bext: a filler of the rest.
      {"trimmed start, chunks before and after", false, 36 + 26 + 8 + 604 + 8 + 8 + 4000 + 8, 1000,
       three, 2, true, 0, 2, 0},
      // Compaction: the audio at 44, every chunk after it.
      {"compacted", false, 44, 1000, three, 2, true, 0, 0, 44 + 4000 + 34 + 612 + 40},
      // Too little room for bext: it goes after the audio, in its turn.
      {"no room for the second", false, 36 + 34 + 8 + 100, 10, three, 2, true, 0, 1, 0},
      // Six bytes left: the fmt payload takes them.
      {"a few bytes left",
       false,
       36 + 34 + 6 + 8,
       10,
       {Chunk("LIST", 26, 1)},
       1,
       true,
       0,
       1,
       36 + 34 + 6 + 8 + 40},
      // An odd data offset, as a writer left it: the filler does without its pad byte.
      {"odd data offset",
       false,
       36 + 34 + 8 + 11 + 8,
       10,
       {Chunk("LIST", 26, 1)},
       1,
       true,
       0,
       1,
       0},
      // An odd data offset 3 bytes past an odd chunk and its pad: the chunk goes without its
      // pad byte, as its writer left it, and the fmt payload takes the 4 bytes left (not 3,
      // which would put the chunk at an odd offset with no pad byte before it).
      {"odd data offset behind an odd chunk",
       false,
       36 + 8 + 609 + 1 + 3 + 8,
       10,
       {Chunk("bext", 609, 2)},
       1,
       true,
       0,
       1,
       0},
      // 5 bytes past an even chunk: the chunk moves after the audio and a filler takes its room.
      {"odd data offset behind an even chunk",
       false,
       36 + 34 + 5 + 8,
       10,
       {Chunk("LIST", 26, 1)},
       1,
       true,
       0,
       0,
       0},
      // Odd audio: its pad byte comes before the chunks after it.
      {"odd audio",
       false,
       44 + 34 + 8,
       0,
       {Chunk("LIST", 26, 1), Chunk("id3 ", 3, 3)},
       1,
       true,
       0,
       1,
       0},
      // Without truncation, what lies behind the chunks becomes a filler to the end.
      {"kept tail bytes", false, 44 + 34, 100, three, 1, false, 44 + 34 + 400 + 5000, 1,
       44 + 34 + 400 + 5000},
      // Bytes too few for a filler's header stay behind the RIFF chunk: no chunk is made of
      // them, and the file does not grow; 8 bytes make an empty filler.
      {"a few kept tail bytes", false, 44, 100, three, 0, false, 44 + 400 + 34 + 612 + 40 + 3, 0,
       44 + 400 + 34 + 612 + 40 + 3, 3},
      {"seven kept tail bytes", false, 44, 100, three, 0, false, 44 + 400 + 34 + 612 + 40 + 7, 0,
       44 + 400 + 34 + 612 + 40 + 7, 7},
      {"eight kept tail bytes", false, 44, 100, three, 0, false, 44 + 400 + 34 + 612 + 40 + 8, 0,
       44 + 400 + 34 + 612 + 40 + 8, 0},
      {"RF64 with a few kept tail bytes", true, 80, 100, three, 0, false,
       80 + 400 + 34 + 612 + 40 + 5, 0, 80 + 400 + 34 + 612 + 40 + 5, 5},
      {"an odd filler gets its pad byte", false, 44, 100, three, 0, false,
       44 + 400 + 34 + 612 + 40 + 13, 0, 44 + 400 + 34 + 612 + 40 + 14},
      // Zero frames appended past the old end: the file grows to hold the chunks.
      {"grown by padding", false, 44, 100000, three, 0, false, 44 + 400000, 0,
       44 + 400000 + 34 + 612 + 40},
      {"RF64", true, 80 + 34 + 16, 100, three, 1, true, 0, 1, 0},
      {"RF64 compacted", true, 80, 100, three, 2, true, 0, 0, 80 + 400 + 34 + 612 + 40},
      {"nothing to keep", false, 44, 100, {}, 0, true, 0, 0, 444},
      // Only chunks after the audio: the fmt chunk reaches the data chunk, as without metadata.
      {"chunks after the audio only", false, 44 + 4000, 100, three, 0, true, 0, 0,
       44 + 4000 + 400 + 34 + 612 + 40},
  };
}

TEST(MetadataLayout, EveryChunkIsReachableInItsOrderWithItsPayload) {
  for (const LayoutCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const int64_t audioBytes = 4 * c.frames + (std::string(c.name) == "odd audio" ? 3 : 0);
    MetadataLayoutInput input{Head(c.rf64), c.rf64,        c.dataOffset, c.frames, audioBytes,
                              c.chunks,     c.beforeCount, c.truncate,   0};
    input.fileSize = std::max(c.fileSize, c.dataOffset + audioBytes);
    // The file as the audio edit left it: stale bytes everywhere but in the audio.
    Bytes file(input.fileSize, 0xEE);
    std::fill(file.begin() + c.dataOffset, file.begin() + c.dataOffset + audioBytes, 0x5A);
    const MetadataLayout layout = PlanMetadataLayout(input);
    EXPECT_EQ(layout.chunksBefore, c.expectedBefore);
    if (c.expectedSize > 0) {
      EXPECT_EQ(layout.finalSize, c.expectedSize);
    }
    for (size_t i = 1; i < layout.writes.size(); ++i) {
      EXPECT_LE(layout.writes[i - 1].End(), layout.writes[i].position) << "in order, apart";
    }
    const Bytes written = Apply(file, layout);
    const Walked walked = WalkStrictly(written, c.rf64);
    EXPECT_TRUE(walked.wellFormed);
    EXPECT_EQ(written.size() - walked.riffEnd, static_cast<uint64_t>(c.strayBytes));
    EXPECT_TRUE(std::all_of(written.begin() + static_cast<std::ptrdiff_t>(walked.riffEnd),
                            written.end(), [](unsigned char b) { return b == 0xEE; }))
        << "the bytes behind the RIFF chunk are as they were";
    EXPECT_EQ(walked.dataOffset, c.dataOffset);
    EXPECT_EQ(walked.dataSize, static_cast<uint64_t>(audioBytes));
    std::vector<Found> expected;
    for (const MetadataChunk& chunk : c.chunks) {
      expected.push_back({std::string(chunk.id.begin(), chunk.id.end()), chunk.payload});
    }
    EXPECT_EQ(walked.chunks, expected);
    // The audio is untouched, and the chunks that stayed before it lie before it.
    EXPECT_TRUE(std::all_of(written.begin() + c.dataOffset,
                            written.begin() + c.dataOffset + audioBytes,
                            [](unsigned char b) { return b == 0x5A; }));
    if (std::string(c.name) == "chunks after the audio only") {
      EXPECT_EQ(Get32(written, 16), static_cast<uint32_t>(c.dataOffset - 28));
      EXPECT_EQ(Get32(written, 36), 0u) << "a zero extension size";
      EXPECT_EQ(layout.writes[0].bytes.size(), 40u) << "the rest of the fmt payload as it was";
    }
    if (c.rf64) {
      EXPECT_EQ(Get32(written, 4), 0xFFFFFFFFu);
      EXPECT_EQ(Get64(written, 36), static_cast<uint64_t>(c.frames));
    }
  }
}

TEST(MetadataLayout, AHeaderLongerThanTheRoomBeforeTheAudioIsAnError) {
  MetadataLayoutInput input{Head(false), false, 40, 0, 0, {}, 0, true, 100};
  EXPECT_THROW(PlanMetadataLayout(input), std::logic_error);
}

}  // namespace
}  // namespace quorvel
