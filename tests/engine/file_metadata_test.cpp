// SPDX-License-Identifier: MIT
#include "engine/file_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// Checks that ReadFileMetadata collects the chunks around the audio of a WAV file and adds up
// their bytes. A fixture's bytes go to a temporary file, ReadOf finds the data chunk in them and
// passes its start and length on, and the tests compare the result with sizes worked out from the
// fixture. One test covers kept chunks, fillers, pad bytes and trailing junk, the other metadata
// over the limit.
std::string IdText(const MetadataChunk& chunk) {
  return std::string(chunk.id.begin(), chunk.id.end());
}

FileMetadata ReadOf(const std::string& path) {
  PosixFile file;
  file.Open(path, FileAccess::kReadOnly);
  const int64_t size = file.Size();
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  // The data chunk's header is the first "data" after the fmt chunk in these fixtures.
  const std::string text(bytes.begin(), bytes.end());
  // A 12-byte RIFF header and a 16-byte fmt chunk with its 8-byte header end at 36. The first
  // match wins, so no chunk put before the audio may contain this text.
  const size_t data = text.find("data", 36);
  return ReadFileMetadata(file, size, static_cast<int64_t>(data) + 8,
                          static_cast<uint32_t>(test::ReadInt32(bytes, data + 4)));
}

TEST(FileMetadata, ReadsTheChunksBeforeAndAfterTheAudioWithTheirPayloads) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::ToneFrames(100);
  wav.padOddChunks = true;
  wav.chunksBeforeData = {{"JUNK", std::vector<uint8_t>(28, 0)},
                          {"fact", {100, 0, 0, 0}},
                          {"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'a', 0}},
                          {"bext", std::vector<uint8_t>(603, 'b')}};
  // After the audio: an id3 chunk of odd size with its pad byte, then a filler, then junk.
  wav.trailing = {'i', 'd', '3', ' ', 3, 0, 0, 0, 'I', 'D',  '3',  0,   'P',
                  'A', 'D', ' ', 2,   0, 0, 0, 0, 0,   0xFF, 0xFE, 0x01};
  const FileMetadata metadata = ReadOf(dir.Write("in.wav", wav.Bytes()));
  ASSERT_EQ(metadata.chunks.size(), 4u);
  EXPECT_EQ(IdText(metadata.chunks[0]), "fact");
  EXPECT_EQ(IdText(metadata.chunks[1]), "LIST");
  EXPECT_EQ(IdText(metadata.chunks[2]), "bext");
  EXPECT_EQ(metadata.chunks[2].payload, std::vector<unsigned char>(603, 'b'));
  EXPECT_EQ(IdText(metadata.chunks[3]), "id3 ");
  EXPECT_EQ(metadata.chunks[3].payload, (std::vector<unsigned char>{'I', 'D', '3'}));
  EXPECT_EQ(metadata.beforeCount, 3u);
  // LIST gives 22 bytes, bext 612 with its pad byte and id3 12, together 646. The fact chunk is
  // listed above but adds nothing here.
  EXPECT_EQ(metadata.metadataBytes, (8 + 14) + (8 + 604) + (8 + 4));
  EXPECT_EQ(metadata.bytesAfterAudio, 8 + 4);
  const auto size = static_cast<int64_t>(wav.Bytes().size());
  // The 10-byte filler after id3 is not kept, yet the end still lies behind it.
  EXPECT_EQ(metadata.chunksEnd, size - 3) << "the last three bytes are junk";
  EXPECT_FALSE(metadata.tooLarge);
}

TEST(FileMetadata, MoreThanTheLimitIsToldWithoutReadingIt) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::ToneFrames(10);
  std::vector<uint8_t> tail = {'L', 'I', 'S', 'T', 0, 0, 0, 0};
  test::PutInt32(tail, 4, static_cast<int32_t>(kMaxMetadataBytes));  // 8 bytes over with its header
  tail.resize(8 + kMaxMetadataBytes, 0);
  wav.trailing = tail;
  const FileMetadata metadata = ReadOf(dir.Write("big.wav", wav.Bytes()));
  EXPECT_TRUE(metadata.tooLarge);
  EXPECT_TRUE(metadata.chunks.empty());
  // The total is still reported when no chunk is kept.
  EXPECT_EQ(metadata.metadataBytes, kMaxMetadataBytes + 8);
}

// The limit is 64 MiB of metadata chunks in all, headers and pad bytes counted: 67 108 864 bytes
// are read, one byte more is too much. Here a LIST chunk of 1 000 bytes and an id3 chunk after
// the audio; the odd-sized one ends the file without its pad byte.
TEST(FileMetadata, SixtyFourMiBInAllIsTheLimit) {
  const struct {
    const char* name;
    uint32_t id3Size;
    bool tooLarge;
  } cases[] = {
      {.name = "8 + 1000 + 8 + 67107848 = 67108864 bytes", .id3Size = 67107848, .tooLarge = false},
      {.name = "8 + 1000 + 8 + 67107849 = 67108865 bytes", .id3Size = 67107849, .tooLarge = true},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WavBuilder wav;
    wav.frames = test::ToneFrames(10);
    std::vector<uint8_t> tail = {'L', 'I', 'S', 'T', 0xE8, 0x03, 0, 0};
    tail.resize(8 + 1000, 'l');
    const std::vector<uint8_t> id3 = {'i', 'd', '3', ' '};
    tail.insert(tail.end(), id3.begin(), id3.end());
    for (int i = 0; i < 4; ++i) tail.push_back(static_cast<uint8_t>(c.id3Size >> (8 * i)));
    tail.resize(tail.size() + c.id3Size, 'i');
    wav.trailing = std::move(tail);
    const FileMetadata metadata = ReadOf(dir.Write("big.wav", wav.Bytes()));
    EXPECT_EQ(metadata.tooLarge, c.tooLarge);
    if (!c.tooLarge) {
      ASSERT_EQ(metadata.chunks.size(), 2u);
      EXPECT_EQ(metadata.chunks[1].payload.size(), c.id3Size);
    } else {
      EXPECT_TRUE(metadata.chunks.empty());
    }
  }
}

}  // namespace
}  // namespace quorvel
