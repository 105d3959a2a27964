// SPDX-License-Identifier: MIT
// The line of our own under a refusal: what the file is and what would make it work.

#include "job/refusal_detail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "job/refusal_text.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// The bytes of a literal, its zero bytes included.
template <size_t N>
std::vector<uint8_t> Bytes(const char (&text)[N]) {
  // N counts the terminating zero of the literal, which is dropped, while zeros inside it stay. A
  // length taken with strlen would end "fLaC\0\0\0..." after 4 bytes.
  return {text, text + N - 1};
}

std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint16_t bits,
                         std::vector<uint8_t> fmtExtra = {}) {
  test::WavBuilder wav;
  wav.formatTag = tag;
  wav.channels = channels;
  wav.bitsPerSample = bits;
  // The frame size follows from the arguments: 2 channels of 24 bits give 6 bytes, which the
  // TwentyFourBits case expects in its line, and the 0 bits of Mp3InWav give 0.
  wav.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  wav.fmtExtra = std::move(fmtExtra);
  // The same 100 frames are used whatever the format says; what varies between the cases is the
  // header.
  wav.frames = test::ToneFrames(100);
  return wav.Bytes();
}

// One file, the refusal it is asked about and the answer expected. A case may stop its detailStart
// early and leave the rest of the line unchecked.
struct FormatCase {
  // Also the suffix of the test's name, so GoogleTest needs it unique and made of letters and
  // digits.
  std::string name;
  std::vector<uint8_t> bytes;
  RefusalCode refusal;
  DetailCode code;
  std::string detailStart;  // what the line starts with
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter;
// otherwise it would dump the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class FormatDetails : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDetails, NameWhatTheFileIsAndHowToConvertIt) {
  test::TempDir dir;
  const std::string path = dir.Write("x.wav", GetParam().bytes);
  const DetailFacts detail = FormatDetail(path, GetParam().refusal);
  // rfind with position 0 looks at the start of the line only, which makes it a prefix test.
  EXPECT_EQ(DetailLine(detail).rfind(GetParam().detailStart, 0), 0u) << DetailLine(detail);
  // The detail is shown as a single line under the entry, so it may hold no line break.
  EXPECT_EQ(DetailLine(detail).find('\n'), std::string::npos);
  // The names are compared instead of the codes so that a failure prints words. The std::string on
  // one side makes it a comparison of text.
  EXPECT_EQ(DetailName(detail.code), std::string(DetailName(GetParam().code)));
}

constexpr RefusalCode kBadHeader = RefusalCode::kBadHeader;
// The end of the advice, spelled out for the Flac case alone; the other kinds of file are checked
// up to the kind only.
const std::string kConvert = ": convert it to a PCM WAV file first";

// Builds what follows the 16 basic bytes of an extensible fmt chunk. The size field of 22 counts
// the bytes after itself: 2 of valid bits, 4 of mask, 2 of subTag and the 14 fixed ones. The valid
// bits are 24 while the ExtensibleFloat case has 32 in the main field, and its line must name the
// 32.
std::vector<uint8_t> Extensible(uint16_t subTag) {
  std::vector<uint8_t> extra = {22, 0, 24, 0, 3, 0, 0, 0};  // cbSize, valid bits, channel mask
  // Low byte first, as WAV numbers are stored: 3 becomes 03 00.
  extra.push_back(static_cast<uint8_t>(subTag & 0xFF));
  extra.push_back(static_cast<uint8_t>(subTag >> 8));
  for (const uint8_t b : {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}) {
    extra.push_back(b);
  }
  return extra;
}

// Some literals are split after an escape because a hex escape takes every hex digit that follows:
// "\x10AIFF" would read the A as part of the number. The Avi case starts with a proper "RIFF" and
// is told apart by its type, and Tiny ends before there is a type to read.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormatDetails,
    testing::Values(
        FormatCase{"Flac", Bytes("fLaC\0\0\0\x22 and more bytes"), kBadHeader,
                   DetailCode::kOtherKindOfFile, "This is a FLAC file, not a WAV file" + kConvert},
        FormatCase{"Ogg", Bytes("OggS and then some bytes"), kBadHeader,
                   DetailCode::kOtherKindOfFile, "This is an Ogg file"},
        FormatCase{"Id3", Bytes("ID3\x04 tagged mp3 bytes"), kBadHeader,
                   DetailCode::kOtherKindOfFile, "This is an MP3 file"},
        FormatCase{"Aiff",
                   Bytes("FORM\0\0\0\x10"
                         "AIFFCOMM"),
                   kBadHeader, DetailCode::kOtherKindOfFile, "This is an AIFF file"},
        FormatCase{"Avi",
                   Bytes("RIFF\0\0\0\x10"
                         "AVI LIST"),
                   kBadHeader, DetailCode::kOtherKindOfFile,
                   "This is a RIFF file of type \"AVI \", not WAVE"},
        FormatCase{"Tiny", Bytes("RIFF"), kBadHeader, DetailCode::kTooFewBytes,
                   "The file holds only 4 bytes"},
        FormatCase{"Text", Bytes("just some words, no audio"), kBadHeader, DetailCode::kNotRiff,
                   "The file does not start with \"RIFF\""},
        FormatCase{"Mp3InWav", Wav(0x55, 2, 0), RefusalCode::kNotPcm, DetailCode::kFormatFound,
                   "Found: format 0x0055 (MPEG Layer 3 (MP3)), 2 channels, 0 bits, 44100 Hz"},
        FormatCase{"TwentyFourBits", Wav(1, 2, 24), RefusalCode::kUnsupported,
                   DetailCode::kFormatFound,
                   "Found: format 0x0001 (PCM), 2 channels, 24 bits, 44100 Hz, 6 bytes per frame" +
                       std::string("; convert it")},
        FormatCase{"Mono", Wav(1, 1, 16), RefusalCode::kNotStereo, DetailCode::kFormatFound,
                   "Found: format 0x0001 (PCM), 1 channel, 16 bits"},
        FormatCase{"ExtensibleFloat", Wav(0xFFFE, 2, 32, Extensible(3)), RefusalCode::kNotPcm,
                   DetailCode::kFormatFound,
                   "Found: format 0xFFFE (extensible) with sub-format 0x0003 (IEEE float), 2 "
                   "channels, 32 bits"}),
    [](const testing::TestParamInfo<FormatCase>& paramInfo) { return paramInfo.param.name; });

TEST(RefusalDetail, ANoDataFileNamesItsChunks) {
  test::TempDir dir;
  std::vector<uint8_t> bytes = Wav(1, 2, 16);
  // 12 bytes of RIFF header, 8 of chunk header and 16 of fmt fields make 36. No extra fmt bytes
  // were asked for, so the cut falls exactly on the chunk's end.
  bytes.resize(36);  // up to the end of the fmt chunk
  const std::string path = dir.Write("x.wav", bytes);
  const DetailFacts detail = FormatDetail(path, RefusalCode::kNoData);
  EXPECT_EQ(detail.code, DetailCode::kNoDataChunk);
  EXPECT_EQ(DetailLine(detail),
            "Its header ends without a \"data\" chunk (chunks found: \"fmt \", 36 bytes in all): "
            "the file is cut short or its writer never finished it; write it again from its "
            "source.");
}

// "RIFF", its size, "WAVE" and then `chunks` as they stand.
std::vector<uint8_t> RiffWave(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> bytes = Bytes("RIFF\0\0\0\0WAVE");
  bytes.insert(bytes.end(), chunks.begin(), chunks.end());
  // The RIFF size leaves out the first 8 bytes, the id and the size itself. The chunks below
  // without a pad byte take 25 bytes, so the file has 37 and the field holds 29.
  const auto riffSize = static_cast<uint32_t>(bytes.size() - 8);
  // Fills the four zeros after "RIFF", low byte first.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return bytes;
}

// An odd chunk is followed by its pad byte when that byte is 0, as the engine reads it; a
// writer that left the pad out has the next chunk's id there.
TEST(RefusalDetail, TheChunksFoundStepPastAPadByteOnlyWhereThereIsOne) {
  struct Case {
    const char* name;
    std::vector<uint8_t> chunks;
  };
  // Both files lack a fmt chunk, which makes the line list the ids it found; that list shows where
  // the reader stepped. One text serves both cases, as the pad byte must make no difference.
  const std::string expected =
      "Its header has no usable \"fmt \" chunk before the audio (chunks found: \"LIST\", "
      "\"data\"): the header is damaged; write the file again from its source.";
  for (const Case& c : {
           Case{.name = "pad byte left out",
          .chunks = Bytes("LIST\x05\0\0\0abcdedata\4\0\0\0wxyz")},
           Case{.name = "with its pad byte",
           .chunks = Bytes("LIST\x05\0\0\0abcde\0data\4\0\0\0wxyz")},
       }) {
    // The LIST chunk holds 5 bytes. Always skipping a pad byte would read the next id as "ata\4"
    // in the first file, and never skipping one would read "\0dat" in the second.
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.Write("x.wav", RiffWave(c.chunks));
    EXPECT_EQ(DetailLine(FormatDetail(path, kBadHeader)), expected);
  }
}

// The minimum counts the windows of the trims that are on.
TEST(RefusalDetail, TheLengthAgainstTheScanWindows) {
  TrimSettings both;
  // Both trims are on by default, so the minimum is the sum of the windows: 10 + 6 = 16 s, against
  // 441000 / 44100 = 10 s of audio.
  both.trimBeginLengthScan = 10;
  both.trimEndLengthScan = 6;
  EXPECT_EQ(
      DetailLine(TooShortDetail(441000, 44100, both)),
      "The file is 10.00s long; the scan windows of Options (10s at the start and 6s at "
      "the end) need at least 16.00s: choose shorter scan windows in Options, or trim one end "
      "only.");
  TrimSettings endOnly = both;
  // The start window keeps its 10 s in the settings but no longer counts: the minimum falls to 6 s
  // and the line names the end alone.
  endOnly.trimBegin = false;
  // The length is worked out with the rate passed in: 48000 frames at 48000 Hz are 1.00 s.
  EXPECT_EQ(DetailLine(TooShortDetail(48000, 48000, endOnly)),
            "The file is 1.00s long; the scan windows of Options (6s at the end) need at least "
            "6.00s: choose shorter scan windows in Options, or trim one end only.");
}

TEST(RefusalDetail, WhyTheFileCantBeWritten) {
  test::TempDir dir;
  const DetailFacts gone = NotWritableDetail(dir.File("gone.wav"));
  EXPECT_EQ(gone.code, DetailCode::kFileMissing);
  EXPECT_EQ(DetailLine(gone),
            "The file does not exist (any more): check its path; it may have been moved, renamed "
            "or deleted.");
  // A missing directory on the way gives the same code as a missing file.
  EXPECT_EQ(NotWritableDetail(dir.File("gone/x.wav")).code, DetailCode::kFileMissing);
  const std::string path = dir.Write("ro.wav", Wav(1, 2, 16));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const DetailFacts readOnly = NotWritableDetail(path);
  EXPECT_EQ(readOnly.code, DetailCode::kReadOnlyForEveryone);
  EXPECT_EQ(DetailLine(readOnly),
            "The file is read-only for everyone (mode 0444): make it writable (chmod u+w) to clean "
            "it.");
  // Writable for its group or for others: not read-only for everyone, whoever may write it.
  for (const mode_t mode : {0464, 0446}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const DetailFacts line = NotWritableDetail(path);
    // Only what the code must not be is checked, since the answer depends on who runs the test. In
    // 0464 the group has a write bit and in 0446 the others have one.
    EXPECT_NE(line.code, DetailCode::kReadOnlyForEveryone) << DetailLine(line);
    EXPECT_EQ(DetailLine(line).find("read-only for everyone"), std::string::npos)
        << DetailLine(line);
  }
  // Gives the owner the write bit back, also for a run as root, which skips the block below.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  if (::geteuid() != 0) {  // root may write a file of another user
    // The directory is open to its owner, so the refusal can come only from the mode of the file.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // 0200 >> 3 is 0020. The owner is judged by the owner bits alone, even as a member of the
    // group, so this user may not write although a write bit is set.
    ASSERT_EQ(::chmod(path.c_str(), 0200 >> 3), 0);  // group write only: not this user
    const DetailFacts line = NotWritableDetail(path);
    EXPECT_EQ(line.code, DetailCode::kNotWritableByUser);
    // The check stops before the user's name or number, which differs between machines.
    EXPECT_EQ(DetailLine(line).rfind("This user may not write it (it belongs to user ", 0), 0u);
    ::chmod(path.c_str(), 0644);
  }
}

}  // namespace
}  // namespace quorvel
