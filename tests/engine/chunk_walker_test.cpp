// SPDX-License-Identifier: MIT
// The chunk walker: where each chunk ends and where the next one starts, by the container's
// rules (a pad byte after an odd size only where it is there, every size checked against the
// file), and the walk that Open makes with it.

#include "engine/chunk_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value low byte first, the byte order of RIFF sizes, by shifting right 0, 8, 16 and
// 24 bits and keeping the lowest byte each time. 44100 (0xAC44) is appended as 44 AC 00 00 in hex.
// Bytes already in the vector stay, so the order of the calls is the order of the fields in the
// file.
void PutLe32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 16-bit counterpart for the short fields of the fmt chunk. The argument is converted to
// uint16_t, so a value above 65535 would lose its high bits before it is written.
void PutLe16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// A chunk's bytes: the id, the declared size, `payload` bytes of 'A' (never a zero byte, so that
// a pad byte left out shows) and, when `pad`, one zero byte.
Bytes Chunk(const char (&id)[5], uint32_t declared, size_t payload, bool pad = false) {
  // The parameter type takes only a four-character literal with its terminator, and copying up to
  // id + 4 leaves that terminator out of the file.
  Bytes bytes(id, id + 4);
  // The declared size is independent of the payload written below. That lets a case declare 7
  // bytes and supply 6, or declare none and join the audio on separately.
  PutLe32(bytes, declared);
  bytes.insert(bytes.end(), payload, 'A');
  if (pad) bytes.push_back(0);
  return bytes;
}

// Concatenates the parts in order and adds nothing between them, so a pad byte is there only if a
// part brings it. A braced list among the parts becomes a byte vector of those values: {0} is one
// zero byte, not an empty vector.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// "RIFF", a size, "WAVE", then `chunks`: the walk starts at byte 12.
Bytes RiffWave(const Bytes& chunks) {
  // The RIFF size stays 0, because the tests that use this form start reading at byte 12 or later
  // and take the file's length from OpenBytes instead.
  return Join({{'R', 'I', 'F', 'F'}, {0, 0, 0, 0}, {'W', 'A', 'V', 'E'}, chunks});
}

// Builds the four-byte id that the expected spans are compared with. As in Chunk, the array
// parameter holds five characters and the terminator is not copied.
ChunkId Id(const char (&text)[5]) {
  ChunkId id;
  std::memcpy(id.data(), text, 4);
  return id;
}

// Bytes as a file, open for reading through the file object.
struct OpenBytes {
  // Members are built in the order of declaration and destroyed in reverse: the folder exists
  // before the constructor body writes into it, and the file object goes before the folder object
  // does.
  test::TempDir dir;
  PosixFile file;
  int64_t size;
  // The size is the length of the bytes written, and the tests hand it to the walker and to
  // DataChunkEnd as the limit that declared sizes are checked against.
  explicit OpenBytes(const Bytes& bytes) : size(static_cast<int64_t>(bytes.size())) {
    file.OpenForReading(dir.Write("walked.wav", bytes));
  }
};

// One walk over a chunk list, with what it must find and how it must end. Offsets count from the
// start of the file, so the first chunk is at 12, and a span holds the id, the offset of the
// header, the payload size and whether a pad byte follows.
struct StepCase {
  const char* name;
  Bytes chunks;                  // from byte 12 on
  std::vector<ChunkSpan> found;  // every chunk stepped past, as the rules place it
  ChunkStep end;                 // kNext: the walk ran out of whole headers
  int64_t stoppedAt;             // the walker's position when the walk ended
};

// GoogleTest finds this overload through the type's namespace and prints the case's name when a
// test fails, rather than a dump of the object's bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture has no state of its own: each case builds its own file and walker, so the cases can
// run in any order.
class ChunkSteps : public testing::TestWithParam<StepCase> {};

// Reads a header, then steps past its chunk, until a step fails or no whole header is left. Both
// endings are compared, together with the position, so a walker that found the right chunks but
// stopped in the wrong place still fails.
TEST_P(ChunkSteps, EndWhereTheRulesSay) {
  const StepCase& c = GetParam();
  OpenBytes open(RiffWave(c.chunks));
  ChunkWalker walker(open.file, open.size, 12);
  std::vector<ChunkSpan> found;
  // This start value is also the expected end of a walk that runs out of headers: when ReadHeader
  // returns false, StepPast is not called again and kNext stands.
  ChunkStep end = ChunkStep::kNext;
  while (end == ChunkStep::kNext && walker.ReadHeader()) {
    end = walker.StepPast();
    // The span is taken after the step, once the chunk has been accepted and its pad byte is
    // settled. A chunk whose size is refused is not added, which is why the failing cases list
    // only the chunks before it.
    if (end == ChunkStep::kNext) found.push_back(walker.Chunk());
  }
  EXPECT_EQ(found, c.found);
  EXPECT_EQ(end, c.end);
  // After a refused size the position must still be that of the chunk's header. In All32Bits the
  // JUNK chunk ends at 12 + 8 + 2 = 22, and the walk stops there, at the header of the LIST chunk
  // it could not pass.
  EXPECT_EQ(walker.Position(), c.stoppedAt);
}

const ChunkId kList = Id("LIST");
const ChunkId kJunk = Id("JUNK");

// A header takes 8 bytes. In EvenSize, LIST ends at 12 + 8 + 4 = 24 and JUNK at 24 + 8 + 2 = 34.
// After an odd payload of 5 the next byte decides: a zero is stepped over (26), while the 'J' of
// JUNK is not (25). PayloadOneBytePastTheEnd has a file of 26 bytes and a chunk that would end at
// 27. Bit 31 is reported as a result of its own, apart from a size that is merely too long. The
// lambda turns each case's name into a test name, so names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ChunkSteps,
    testing::Values(StepCase{.name = "EvenSize",
                             .chunks = Join({Chunk("LIST", 4, 4), Chunk("JUNK", 2, 2)}),
                             .found = {{kList, 12, 4, false}, {kJunk, 24, 2, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 34},
                    StepCase{.name = "OddSizeWithItsPadByte",
                             .chunks = Join({Chunk("LIST", 5, 5, true), Chunk("JUNK", 2, 2)}),
                             .found = {{kList, 12, 5, true}, {kJunk, 26, 2, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 36},
                    StepCase{.name = "OddSizePadLeftOut",
                             .chunks = Join({Chunk("LIST", 5, 5), Chunk("JUNK", 2, 2)}),
                             .found = {{kList, 12, 5, false}, {kJunk, 25, 2, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 35},
                    StepCase{.name = "OddSizeEndingTheFile",
                             .chunks = Chunk("LIST", 5, 5),
                             .found = {{kList, 12, 5, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 25},
                    StepCase{.name = "OddSizeWhosePadByteEndsTheFile",
                             .chunks = Chunk("LIST", 5, 5, true),
                             .found = {{kList, 12, 5, true}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 26},
                    // A zero byte after an even payload is the next header's first byte, not a pad.
                    StepCase{.name = "EvenSizeTakesNoPadByte",
                             .chunks = Join({Chunk("LIST", 4, 4), Bytes(8, 0)}),
                             .found = {{kList, 12, 4, false}, {ChunkId{}, 24, 0, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 32},
                    StepCase{.name = "SizeZero",
                             .chunks = Join({Chunk("JUNK", 0, 0), Chunk("LIST", 1, 1, true)}),
                             .found = {{kJunk, 12, 0, false}, {kList, 20, 1, true}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 30},
                    StepCase{.name = "SevenBytesLeftAreNoHeader",
                             .chunks = Join({Chunk("LIST", 4, 4), Bytes(7, 'B')}),
                             .found = {{kList, 12, 4, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 24},
                    StepCase{.name = "EightBytesLeftAreAHeader",
                             .chunks = Join({Chunk("LIST", 4, 4), Chunk("JUNK", 0, 0)}),
                             .found = {{kList, 12, 4, false}, {kJunk, 24, 0, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 32},
                    StepCase{.name = "PayloadToTheLastByte",
                             .chunks = Chunk("LIST", 6, 6),
                             .found = {{kList, 12, 6, false}},
                             .end = ChunkStep::kNext,
                             .stoppedAt = 26},
                    StepCase{.name = "PayloadOneBytePastTheEnd",
                             .chunks = Chunk("LIST", 7, 6),
                             .found = {},
                             .end = ChunkStep::kPastEnd,
                             .stoppedAt = 12},
                    StepCase{.name = "LargestSizeWithoutBit31",
                             .chunks = Chunk("LIST", 0x7FFFFFFF, 6),
                             .found = {},
                             .end = ChunkStep::kPastEnd,
                             .stoppedAt = 12},
                    StepCase{.name = "Bit31",
                             .chunks = Chunk("LIST", 0x80000000, 6),
                             .found = {},
                             .end = ChunkStep::kSizeBit31,
                             .stoppedAt = 12},
                    StepCase{.name = "All32Bits",
                             .chunks = Join({Chunk("JUNK", 2, 2), Chunk("LIST", 0xFFFFFFFF, 6)}),
                             .found = {{kJunk, 12, 2, false}},
                             .end = ChunkStep::kSizeBit31,
                             .stoppedAt = 22}),
    [](const testing::TestParamInfo<StepCase>& paramInfo) { return paramInfo.param.name; });

// A case for the end of the data chunk alone. The declared size has 64 bits here, because an RF64
// size does not fit into the header's 32.
struct DataEndCase {
  const char* name;
  Bytes afterHeader;  // the data chunk's payload and what follows it
  uint64_t declared;
  int64_t end;  // where the walk after the audio starts
};

void PrintTo(const DataEndCase& c, std::ostream* os) {
  *os << c.name;
}

class DataChunkEnds : public testing::TestWithParam<DataEndCase> {};

// The data chunk's payload starts at byte 20, right after its header at 12.
TEST_P(DataChunkEnds, AtItsDeclaredSizeAndPadByteOrAtTheEndOfTheFile) {
  const DataEndCase& c = GetParam();
  // The header written at 12 declares 0; the size under test goes in as an argument on the next
  // line. One set of bytes can therefore be judged under several sizes, also those that only ds64
  // can hold.
  OpenBytes open(RiffWave(Join({Chunk("data", 0, 0), c.afterHeader})));
  EXPECT_EQ(DataChunkEnd(open.file, 20, c.declared, open.size), c.end);
}

// The payload starts at 20, so Even ends at 20 + 4 = 24, and a payload of 5 ends at 26 with its
// pad byte or at 25 without it. A size that runs past the file gives the file's end: 25 for a
// declared 6 over 5 bytes, and 32 for the two huge sizes, whose files hold 20 + 4 + 8 bytes. Cut
// to 32 bits, the RF64 size would be 4 and the answer 24, so that case shows that the high half
// counts.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DataChunkEnds,
    testing::Values(
        DataEndCase{.name = "Even",
                    .afterHeader = Join({Bytes(4, 'A'), Chunk("LIST", 0, 0)}),
                    .declared = 4,
                    .end = 24},
        DataEndCase{.name = "OddWithItsPadByte",
                    .afterHeader = Join({Bytes(5, 'A'), {0}, Chunk("LIST", 0, 0)}),
                    .declared = 5,
                    .end = 26},
        DataEndCase{.name = "OddPadLeftOut",
                    .afterHeader = Join({Bytes(5, 'A'), Chunk("LIST", 0, 0)}),
                    .declared = 5,
                    .end = 25},
        DataEndCase{
            .name = "OddEndingTheFile", .afterHeader = Bytes(5, 'A'), .declared = 5, .end = 25},
        DataEndCase{
            .name = "OneBytePastTheEnd", .afterHeader = Bytes(5, 'A'), .declared = 6, .end = 25},
        DataEndCase{.name = "All32Bits",
                    .afterHeader = Join({Bytes(4, 'A'), Chunk("LIST", 0, 0)}),
                    .declared = 0xFFFFFFFF,
                    .end = 32},
        // An RF64 size from ds64 counts in 64 bits: 2^32 + 4 is no 4.
        DataEndCase{.name = "Rf64SizePast32Bits",
                    .afterHeader = Join({Bytes(4, 'A'), Chunk("LIST", 0, 0)}),
                    .declared = (uint64_t{1} << 32) + 4,
                    .end = 32}),
    [](const testing::TestParamInfo<DataEndCase>& paramInfo) { return paramInfo.param.name; });

// The 16 format bytes of 16-bit stereo PCM at 44.1 kHz.
Bytes PcmFormat() {
  Bytes bytes;
  PutLe16(bytes, 1);
  PutLe16(bytes, 2);
  PutLe32(bytes, 44100);
  // Bytes per second: the sample rate times the 4 bytes of a frame, which are 2 channels of 2
  // bytes each. The two fields have to agree with the channels and the bits per sample.
  PutLe32(bytes, 44100 * 4);
  PutLe16(bytes, 4);
  PutLe16(bytes, 16);
  return bytes;
}

// The chunk is 24 bytes long: an 8-byte header, with the size 16 written out low byte first, and
// the format bytes. Its size is even, so no pad byte is due.
Bytes FmtChunk() {
  return Join({{'f', 'm', 't', ' ', 16, 0, 0, 0}, PcmFormat()});
}

// A ds64 chunk of `payload` bytes (27 or more): RIFF size, data size, sample count, a table
// length of 0 and zero bytes after it.
Bytes Ds64(uint32_t payload, uint64_t dataSize, uint64_t riffSize = 0) {
  // The data size comes before the RIFF size in the parameters but after it in the chunk, so a
  // call with both needs care: Ds64(28, 0, 92) means no audio and a RIFF size of 92.
  Bytes bytes = {'d', 's', '6', '4'};
  PutLe32(bytes, payload);
  // All fields start as zero, and the loop sets only the first 16 bytes, so the sample count and
  // the table length stay 0. A payload of 27 leaves the 4-byte table length one byte short, which
  // is the case that Open must refuse.
  Bytes fields(payload, 0);
  for (int i = 0; i < 8; ++i) {
    fields[i] = static_cast<uint8_t>(riffSize >> (8 * i));
    fields[8 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
  }
  return Join({bytes, fields});
}

// A whole file and the result that Open must give for it. The offset and the frame count are
// compared only where kOk is expected, so the refused cases leave them at 0.
struct OpenWalkCase {
  const char* name;
  Bytes file;
  OpenResult result;
  int64_t dataOffset = 0;  // for kOk
  int64_t frames = 0;      // for kOk
};

void PrintTo(const OpenWalkCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenWalk : public testing::TestWithParam<OpenWalkCase> {};

// Runs the walk through WavFile::Open, where the order of the chunks matters as well as their
// ends. A wrong result does not end the test, so the file is still closed below.
TEST_P(OpenWalk, JudgesTheChunksInTheirOrder) {
  const OpenWalkCase& c = GetParam();
  test::TempDir dir;
  WavFile wav;
  EXPECT_EQ(wav.Open(dir.Write("x.wav", c.file)), c.result);
  if (c.result == OpenResult::kOk) {
    EXPECT_EQ(wav.DataOffset(), c.dataOffset);
    EXPECT_EQ(wav.Frames(), c.frames);
  }
  wav.CloseUnchanged();
}

// Unlike RiffWave, this takes the form's id and RIFF size. The default of 0 shows that the plain
// files open without a correct RIFF size; the two RF64 cases about finished and unfinished files
// pass 0xFFFFFFFF to refer to ds64.
Bytes Form(const char (&id)[5], const Bytes& chunks, uint32_t riffSize = 0) {
  Bytes bytes(id, id + 4);
  PutLe32(bytes, riffSize);
  return Join({bytes, {'W', 'A', 'V', 'E'}, chunks});
}

// Works on its own copy, and needs at least one byte, since pop_back on an empty vector is
// undefined.
Bytes WithoutLastByte(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

// 12 audio bytes: 3 frames of 16-bit stereo.
const Bytes kAudio(12, 'S');

// Audio starts at 12 + 24 + 8 = 44 after fmt alone; an odd LIST of 5 bytes moves it to 57, or 58
// with its pad. In Rf64 it starts at 12 + 36 + 24 + 8 = 80, and the ds64 size of 8 gives 2 frames
// though 12 bytes follow. Rf64FinishedWithoutAudio is 100 bytes long, so its RIFF size of 92 is
// the real one, and its data size of 0 is believed. With both sizes 0, the 12 bytes to the end of
// the file count as 3 frames.
INSTANTIATE_TEST_SUITE_P(
    Rules, OpenWalk,
    testing::Values(
        OpenWalkCase{.name = "FmtThenData",
                     .file = Form("RIFF", Join({FmtChunk(), Chunk("data", 12, 0), kAudio})),
                     .result = OpenResult::kOk,
                     .dataOffset = 44,
                     .frames = 3},
        OpenWalkCase{.name = "DataBeforeFmt",
                     .file = Form("RIFF", Join({Chunk("data", 12, 0), kAudio, FmtChunk()})),
                     .result = OpenResult::kBadHeader},
        OpenWalkCase{.name = "DataBeforeFmtBehindAnOddChunkWithoutItsPad",
                     .file = Form("RIFF", Join({Chunk("LIST", 5, 5), Chunk("data", 12, 0), kAudio,
                                                FmtChunk()})),
                     .result = OpenResult::kBadHeader},
        OpenWalkCase{.name = "OddChunkWithoutItsPadBeforeData",
                     .file = Form("RIFF", Join({FmtChunk(), Chunk("LIST", 5, 5),
                                                Chunk("data", 12, 0), kAudio})),
                     .result = OpenResult::kOk,
                     .dataOffset = 57,
                     .frames = 3},
        OpenWalkCase{.name = "OddChunkWithItsPadBeforeData",
                     .file = Form("RIFF", Join({FmtChunk(), Chunk("LIST", 5, 5, true),
                                                Chunk("data", 12, 0), kAudio})),
                     .result = OpenResult::kOk,
                     .dataOffset = 58,
                     .frames = 3},
        OpenWalkCase{.name = "SevenBytesAfterFmt",
                     .file = Form("RIFF", Join({FmtChunk(), Bytes(7, 'd')})),
                     .result = OpenResult::kBadHeader},
        OpenWalkCase{.name = "ADataHeaderEndingTheFile",
                     .file = Form("RIFF", Join({FmtChunk(), Chunk("data", 0, 0)})),
                     .result = OpenResult::kOk,
                     .dataOffset = 44,
                     .frames = 0},
        OpenWalkCase{.name = "ChunkPastTheEndBeforeData",
                     .file = Form("RIFF", Join({FmtChunk(), Chunk("LIST", 13, 12)})),
                     .result = OpenResult::kNoData},
        OpenWalkCase{.name = "Bit31BeforeData",
                     .file = Form("RIFF", Join({FmtChunk(), Chunk("LIST", 0x80000004, 4),
                                                Chunk("data", 12, 0), kAudio})),
                     .result = OpenResult::kBadHeader},
        // RF64 and BW64: ds64 first, its data size standing where the data chunk says
        // 0xFFFFFFFF; the audio starts after ds64 (8 + 28), fmt (8 + 16) and data's header.
        OpenWalkCase{.name = "Rf64",
                     .file = Form("RF64", Join({Ds64(28, 8), FmtChunk(),
                                                Chunk("data", 0xFFFFFFFF, 0), kAudio})),
                     .result = OpenResult::kOk,
                     .dataOffset = 80,
                     .frames = 2},
        OpenWalkCase{.name = "Bw64",
                     .file = Form("BW64", Join({Ds64(28, 8), FmtChunk(),
                                                Chunk("data", 0xFFFFFFFF, 0), kAudio})),
                     .result = OpenResult::kOk,
                     .dataOffset = 80,
                     .frames = 2},
        OpenWalkCase{
            .name = "Rf64DataSizeOf32BitsStands",
            .file = Form("RF64", Join({Ds64(28, 8), FmtChunk(), Chunk("data", 4, 0), kAudio})),
            .result = OpenResult::kOk,
            .dataOffset = 80,
            .frames = 1},
        // A size of 0xFFFFFFFF stands for the ds64 one, the RIFF size's too: a finished file
        // whose audio is empty keeps its tags out of the audio, and one its writer never
        // finished (ds64 sizes still 0) runs to the end of the file.
        OpenWalkCase{.name = "Rf64FinishedWithoutAudio",
                     .file = Form("RF64",
                                  Join({Ds64(28, 0, 92), FmtChunk(), Chunk("data", 0xFFFFFFFF, 0),
                                        Chunk("LIST", 12, 12)}),
                                  0xFFFFFFFF),
                     .result = OpenResult::kOk,
                     .dataOffset = 80,
                     .frames = 0},
        OpenWalkCase{
            .name = "Rf64Unfinished",
            .file = Form("RF64",
                         Join({Ds64(28, 0, 0), FmtChunk(), Chunk("data", 0xFFFFFFFF, 0), kAudio}),
                         0xFFFFFFFF),
            .result = OpenResult::kOk,
            .dataOffset = 80,
            .frames = 3},
        OpenWalkCase{.name = "Rf64Ds64WithATable",
                     .file = Form("RF64", Join({Ds64(40, 8), FmtChunk(),
                                                Chunk("data", 0xFFFFFFFF, 0), kAudio})),
                     .result = OpenResult::kOk,
                     .dataOffset = 92,
                     .frames = 2},
        OpenWalkCase{.name = "Rf64Ds64Of27Bytes",
                     .file = Form("RF64", Join({Ds64(27, 8), Bytes(1, 0), FmtChunk(),
                                                Chunk("data", 0xFFFFFFFF, 0), kAudio})),
                     .result = OpenResult::kBadHeader},
        OpenWalkCase{
            .name = "Rf64WithoutDs64First",
            .file = Form("RF64", Join({FmtChunk(), Ds64(28, 8), Chunk("data", 12, 0), kAudio})),
            .result = OpenResult::kBadHeader},
        OpenWalkCase{.name = "Rf64EndingInsideDs64",
                     .file = WithoutLastByte(Form("RF64", Ds64(28, 8))),
                     .result = OpenResult::kBadHeader}),
    [](const testing::TestParamInfo<OpenWalkCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
