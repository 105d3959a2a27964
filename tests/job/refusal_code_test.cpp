// SPDX-License-Identifier: MIT
// Each refusal of the job carries its code and the code of the line under it, beside the texts
// of its entry.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "job/file_claim.h"
#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// The default length, about 4.5 s at 44100 Hz, is long enough for the windows of
// ShortWindowSettings; 44100 frames, or 1.00 s, is the length that gets refused as too short.
std::vector<uint8_t> Song(size_t frames = 200000) {
  test::WavBuilder wav;
  wav.frames = test::ToneFrames(frames);
  return wav.Bytes();
}

std::vector<uint8_t> WithFormat(uint16_t tag, uint16_t bits) {
  test::WavBuilder wav;
  wav.formatTag = tag;
  wav.bitsPerSample = bits;
  // Rounds the bits up to whole bytes for two channels, so that the frame size agrees with the
  // header: 12 bits give 2 * (19 / 8) = 4 bytes, the same as 16 bits. The tag or the bit depth is
  // then the only thing to refuse.
  wav.blockAlign = static_cast<uint16_t>(2 * ((bits + 7) / 8));
  wav.frames = test::ToneFrames(1000);
  return wav.Bytes();
}

// The fmt chunk, then a chunk that claims more bytes than the file has left: no data chunk.
std::vector<uint8_t> WithoutData() {
  test::WavBuilder wav;
  wav.omitData = true;
  wav.chunksBeforeData.push_back({"LIST", {'I', 'N', 'F', 'O'}, true, 1000});
  return wav.Bytes();
}

// One file and the refusal expected of it. Only the read-only case sets a mode; the others keep an
// owner-writable 0644, so that their refusal comes from the bytes.
struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  mode_t mode = 0644;
  RefusalCode refusal;
  DetailCode detail;
  std::string reason;  // the entry's title after the name
};

TEST(RefusalCode, EachRefusalCarriesItsCodeAndTheCodeOfItsLine) {
  // The reasons are compared as whole strings, spelling and punctuation included, so a change of
  // any text in the job has to be made here too.
  const std::vector<Case> cases = {
      {.name = "read-only",
       .bytes = Song(),
       .mode = 0444,
       .refusal = RefusalCode::kReadOnly,
       .detail = DetailCode::kReadOnlyForEveryone,
       .reason = "Can't process read-only files!."},
      {.name = "not a WAV file",
       .bytes = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', ' ', 'h', 'e', 'r', 'e'},
       .refusal = RefusalCode::kBadHeader,
       .detail = DetailCode::kNotRiff,
       .reason = "Bad header - probably not a WAV file!"},
      {.name = "no data chunk",
       .bytes = WithoutData(),
       .refusal = RefusalCode::kNoData,
       .detail = DetailCode::kNoDataChunk,
       .reason = "Missing data chunck - Unsuported WAV file"},
      {.name = "MP3 in a WAV file",
       .bytes = WithFormat(0x55, 16),
       .refusal = RefusalCode::kNotPcm,
       .detail = DetailCode::kFormatNotTaken,
       .reason = "Not a PCM WAV file!"},
      {.name = "12 bits",
       .bytes = WithFormat(1, 12),
       .refusal = RefusalCode::kUnsupported,
       .detail = DetailCode::kFormatNotTaken,
       .reason = "Unsuported WAV file!"},
      {.name = "shorter than the windows",
       .bytes = Song(44100),
       .refusal = RefusalCode::kTooShort,
       .detail = DetailCode::kScanWindowsTooLong,
       .reason = "File too small to be processed (1.00s) !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.Write("x.wav", c.bytes);
    // The mode is set after the bytes are written, since a file created as 0444 could not be
    // filled by an ordinary user in a second open.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    test::RecordingHost host;
    TrimJob job(host);
    // The refusal is reported by the analysis itself: the result and the entry are there without a
    // call of ApplyPlan.
    EXPECT_FALSE(job.AnalyzeFile(path, test::ShortWindowSettings()));
    // An ASSERT, because the lines below read element 0.
    ASSERT_EQ(host.results.size(), 1u);
    const FileReport& result = host.results[0];
    EXPECT_EQ(result.outcome, FileOutcome::kRefused);
    EXPECT_EQ(ReasonOf(result), c.reason);
    // The title is the bare file name, " - " and the reason, without the directory of the
    // temporary path.
    EXPECT_EQ(host.entries.at(0).title, "x.wav - " + c.reason);
    EXPECT_EQ(result.refusal, c.refusal);
    EXPECT_EQ(result.detail.code, c.detail);
    EXPECT_EQ(host.entries.at(0).details.size(), 1u) << "the line of our own";
  }
}

// Refusals whose lines say it all, or none: the code alone.
TEST(RefusalCode, ABusyOrChangedFileHasItsCodeAndNoLineCode) {
  test::TempDir dir;
  const std::string path = dir.Write("x.wav", Song());
  {
    // The claim stands in for another user of the file and lives only in this block. It has to be
    // gone before the second half, where the analysis of the same path must succeed.
    FileClaim other;
    ASSERT_TRUE(other.Take(path, FileAccess::kReadWrite));
    test::RecordingHost host;
    TrimJob job(host);
    EXPECT_FALSE(job.AnalyzeFile(path, test::ShortWindowSettings()));
    ASSERT_EQ(host.results.size(), 1u);
    EXPECT_EQ(host.results[0].refusal, RefusalCode::kFileBusy);
    EXPECT_EQ(host.results[0].detail.code, DetailCode::kNone);
  }
  test::RecordingHost host;
  TrimJob job(host);
  // The analysis has to succeed, or the refusal checked below would not come from the change made
  // between the two steps.
  ASSERT_TRUE(job.AnalyzeFile(path, test::EditSettings({.endSilence = 10})));
  std::vector<uint8_t> grown = Song();
  // One byte after the end is enough: everything that was analyzed is still there unchanged, and
  // the edit must be refused all the same.
  grown.push_back(0);
  test::WriteFileBytes(path, grown);  // another program, between the analysis and the edit
  job.ApplyPlan();
  // A successful analysis reports no result of its own, so the single one here comes from
  // ApplyPlan.
  ASSERT_EQ(host.results.size(), 1u);
  EXPECT_EQ(host.results[0].outcome, FileOutcome::kRefused);
  EXPECT_EQ(host.results[0].refusal, RefusalCode::kFileChanged);
  EXPECT_EQ(host.results[0].detail.code, DetailCode::kNone);
}

}  // namespace
}  // namespace quorvel
