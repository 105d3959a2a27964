// SPDX-License-Identifier: MIT
#include "engine/metadata_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

// Builds small WAVE files in memory and checks the chunk walks and the metadata chunk filters
// against them. A Layout appends chunks and records the offset of each as it goes, LayoutFile
// writes those bytes to a temporary file, and the tests compare what the walks report with the
// recorded spans. Call order matters in a Layout: chunks added before Data are expected before the
// audio, later ones after it, and Junk comes last. The set tests need no file and work on ids and
// spans alone.
ChunkId Id(const char (&text)[5]) {
  ChunkId id;
  std::memcpy(id.data(), text, 4);
  return id;
}

// Lowest byte first, as RIFF stores its sizes: 400 (0x190) becomes 90 01 00 00.
void PutLe32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Lays a file out chunk by chunk and notes where each one lands, so that the expected walk
// comes from the layout and not from a walk.
struct Layout {
  Bytes bytes;
  std::vector<ChunkSpan> before;
  std::vector<ChunkSpan> after;
  // Offset of the first audio byte, past the 8-byte header. Zero means Data has not been called
  // yet, which is how Chunk picks between the two lists; a real offset is at least 44, after the
  // RIFF header and the fmt chunk.
  int64_t dataOffset = 0;
  uint32_t dataSize = 0;
  int64_t tailStart = 0;  // where the walk after the audio starts
  // -1 means no junk was added, so the expected walk runs to the end of the file.
  int64_t junkStart = -1;

  Layout() {
    // The RIFF size field stays zero; the tests hand the file size to the walks as an argument.
    bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Chunk("fmt ", 16);
  }
  // A chunk of `size` payload bytes (each 0x41), its pad byte written or left out.
  Layout& Chunk(const char (&id)[5], uint32_t size, bool pad = true, uint32_t declared = 0) {
    // The span starts at the chunk's id, so it must be built before the bytes are appended. A
    // declared value of 0 stands for the real payload size.
    ChunkSpan span{Id(id), static_cast<int64_t>(bytes.size()), declared ? declared : size,
                   pad && size % 2 != 0};
    bytes.insert(bytes.end(), id, id + 4);
    PutLe32(bytes, span.size);
    bytes.insert(bytes.end(), size, 0x41);
    if (span.padded) bytes.push_back(0);
    (dataOffset == 0 ? before : after).push_back(span);
    return *this;
  }
  Layout& Data(uint32_t size, bool pad = true, uint32_t declared = 0) {
    dataSize = declared ? declared : size;
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    PutLe32(bytes, dataSize);
    dataOffset = static_cast<int64_t>(bytes.size());
    bytes.insert(bytes.end(), size, 0x11);
    if (pad && size % 2 != 0) bytes.push_back(0);
    // Follows the bytes really written, not the declared size, so it marks the end of the audio
    // only when the two agree.
    tailStart = static_cast<int64_t>(bytes.size());
    return *this;
  }
  Layout& Junk(const Bytes& junk) {
    junkStart = static_cast<int64_t>(bytes.size());
    bytes.insert(bytes.end(), junk.begin(), junk.end());
    return *this;
  }
  int64_t Size() const { return static_cast<int64_t>(bytes.size()); }
  int64_t ExpectedEnd() const { return junkStart >= 0 ? junkStart : Size(); }
};

// A layout's bytes as a file, open for the walks.
struct LayoutFile {
  // Declared before the file because members are destroyed in reverse order: the file object goes
  // first, then its directory.
  test::TempDir dir;
  PosixFile file;
  explicit LayoutFile(const Layout& layout) {
    file.OpenForReading(dir.Write("walked.wav", layout.bytes));
  }
};

struct WalkCase {
  const char* name;
  Layout layout;
};

std::vector<WalkCase> WalkCases() {
  std::vector<WalkCase> cases;
  cases.push_back({"canonical", Layout().Data(400)});
  cases.push_back(
      {"list before, id3 after", Layout().Chunk("LIST", 26).Data(400).Chunk("id3 ", 31)});
  // With no pad after 603 bytes, the data header starts at 36 + 8 + 603 = 647, an odd offset. A
  // walk that always skipped a pad byte would miss it.
  cases.push_back(
      {"odd chunks without pad bytes",
       Layout().Chunk("bext", 603, false).Data(400).Chunk("iXML", 77, false).Chunk("cue ", 28)});
  // The audio ends at 44 + 401 = 445, so the tail starts at 446 here and at 445 in the next case,
  // without the pad.
  cases.push_back({"odd data chunk with its pad", Layout().Data(401).Chunk("LIST", 12)});
  cases.push_back({"odd data chunk without its pad", Layout().Data(401, false).Chunk("LIST", 12)});
  cases.push_back({"fillers and fact", Layout()
                                           .Chunk("fact", 4)
                                           .Chunk("JUNK", 28)
                                           .Chunk("PAD ", 2)
                                           .Data(400)
                                           .Chunk("FLLR", 10)
                                           .Chunk("smpl", 60)});
  cases.push_back({"junk after the chunks", Layout().Data(400).Chunk("id3 ", 10).Junk({1, 2, 3})});
  // The second LIST claims 100 bytes but one follows its header, so the walk must end at that
  // header, at 444 + 16 = 460.
  cases.push_back(
      {"a chunk that runs past the end is junk",
       Layout().Data(400).Chunk("LIST", 8).Junk({'L', 'I', 'S', 'T', 100, 0, 0, 0, 1})});
  cases.push_back({"zero bytes are no chunk", Layout().Data(400).Junk(Bytes(64, 0))});
  cases.push_back({"an id that is not text is no chunk",
                   Layout().Data(400).Junk({0xFF, 0x7F, 0x01, 0x80, 4, 0, 0, 0, 1, 2, 3, 4})});
  cases.push_back({"a size with bit 31 is no chunk",
                   Layout().Data(400).Junk({'L', 'I', 'S', 'T', 0, 0, 0, 0x80, 1, 2})});
  // One byte short of the 8 that an id and a size take.
  cases.push_back(
      {"seven bytes are no chunk", Layout().Data(400).Junk({'L', 'I', 'S', 'T', 0, 0, 0})});
  return cases;
}

TEST(MetadataChunkWalk, FindsEveryChunkWhereTheLayoutPutIt) {
  for (const WalkCase& c : WalkCases()) {
    SCOPED_TRACE(c.name);
    const Layout& layout = c.layout;
    LayoutFile walked(layout);
    const ChunkWalk before = WalkBeforeAudio(walked.file, layout.Size());
    EXPECT_TRUE(before.reachedData);
    EXPECT_EQ(before.end, layout.dataOffset - 8);
    EXPECT_EQ(before.chunks, layout.before);
    // The tail walk starts from this result, so a wrong decision about the pad byte would also
    // shift the chunks found after it.
    const int64_t from =
        DataChunkEnd(walked.file, layout.dataOffset, layout.dataSize, layout.Size());
    EXPECT_EQ(from, layout.tailStart);
    const ChunkWalk after = WalkAfterAudio(walked.file, from, layout.Size());
    EXPECT_FALSE(after.reachedData);
    EXPECT_EQ(after.chunks, layout.after);
    EXPECT_EQ(after.end, layout.ExpectedEnd());
  }
}

TEST(MetadataChunkWalk, ADataSizePastTheEndLeavesNothingAfterTheAudio) {
  // The file holds 400 audio bytes, so 401 is the closest miss: 44 + 401 is one past the end at
  // 444.
  for (const uint32_t declared : {0xFFFFFFFFu, 4000u, 401u}) {
    SCOPED_TRACE(declared);
    const Layout layout = Layout().Data(400, true, declared);
    LayoutFile walked(layout);
    EXPECT_EQ(DataChunkEnd(walked.file, layout.dataOffset, declared, layout.Size()), layout.Size());
  }
  // RF64: the size from ds64 counts in 64 bits.
  const Layout layout = Layout().Data(400).Chunk("LIST", 4);
  LayoutFile walked(layout);
  // Cut to 32 bits, this size would be 0 and the result would fall at the start of the audio, not
  // at the end of the file.
  EXPECT_EQ(DataChunkEnd(walked.file, layout.dataOffset, uint64_t{1} << 33, layout.Size()),
            layout.Size());
  EXPECT_EQ(DataChunkEnd(walked.file, layout.dataOffset, 400, layout.Size()), layout.tailStart);
}

TEST(MetadataChunkWalk, AWalkBeforeTheAudioThatEndsShortReachesNoData) {
  Layout layout = Layout().Chunk("LIST", 20);
  // LIST still declares 20 bytes but 16 remain, so fmt is the one whole chunk and the walk ends
  // right behind it.
  layout.bytes.erase(layout.bytes.end() - 4, layout.bytes.end());
  LayoutFile walked(layout);
  const ChunkWalk walk = WalkBeforeAudio(walked.file, layout.Size());
  EXPECT_FALSE(walk.reachedData);
  ASSERT_EQ(walk.chunks.size(), 1u);
  EXPECT_EQ(walk.end, walk.chunks[0].End());
}

TEST(MetadataChunkSet, EverythingButFormatAudioCountsAndFillers) {
  for (const char* id : {"fmt ", "data", "fact", "ds64", "JUNK", "junk", "PAD ", "FLLR"}) {
    ChunkId chunk;
    std::memcpy(chunk.data(), id, 4);
    EXPECT_FALSE(IsMetadataChunk(chunk)) << id;
  }
  // Ids are compared with case: "DATA", "Fmt " and "pad " count as metadata although "data", "fmt
  // " and "PAD " do not.
  for (const char* id : {"LIST", "id3 ", "ID3 ", "bext", "iXML", "cue ", "smpl", "inst", "_PMX",
                         "axml", "cart", "Fmt ", "DATA", "pad "}) {
    ChunkId chunk;
    std::memcpy(chunk.data(), id, 4);
    EXPECT_TRUE(IsMetadataChunk(chunk)) << id;
  }
  // Neither id is metadata, but fact is no filler, so the two checks are not opposites.
  EXPECT_TRUE(IsFillerChunk(Id("FLLR")));
  EXPECT_FALSE(IsFillerChunk(Id("fact")));
}

TEST(MetadataChunkSet, StoredBytesCountHeadersAndPadBytes) {
  const Layout layout = Layout()
                            .Chunk("JUNK", 10)
                            .Chunk("LIST", 9, false)
                            .Data(400)
                            .Chunk("id3 ", 3)
                            .Chunk("FLLR", 100);
  std::vector<ChunkSpan> all = layout.before;
  all.insert(all.end(), layout.after.begin(), layout.after.end());
  const std::vector<ChunkSpan> metadata = MetadataChunksOf(all);
  ASSERT_EQ(metadata.size(), 2u);
  EXPECT_EQ(metadata[0].id, Id("LIST"));
  EXPECT_EQ(metadata[1].id, Id("id3 "));
  // The pad byte a writer left out is counted: the edit writes it.
  EXPECT_EQ(StoredBytesOf(metadata), (8 + 10) + (8 + 4));
}

}  // namespace
}  // namespace quorvel
