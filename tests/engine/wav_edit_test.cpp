// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "support/wav_model.h"

namespace quorvel {
namespace {

using test::WavBuilder;

// Runs edits of WAV files on the engine and on a byte-level model side by side and demands the
// same file from both. Layouts supplies the source files, Sequences the edit steps, and Apply
// sends each step to WavFile and WavModel so that their state can be compared before and after the
// commit. Further cases with hand-computed headers pin single fields without help from the model.
// The last two suites ask an opened file about its pad byte and about whether a commit would alter
// it. Commit closes the file, so the engine's state has to be read before it and the bytes on disk
// after it.
constexpr int32_t kFrames = 20;

// A source file: its bytes, where opening it must find the audio, and the 16 format bytes that
// the commit writes.
struct Layout {
  // Goes into the failure trace together with the sequence name, so it has to tell the layouts
  // apart.
  std::string name;
  std::vector<uint8_t> bytes;
  // Position of the first audio byte, just behind the 8-byte data chunk header: 44 when a 16-byte
  // fmt chunk at byte 12 is followed directly by the data chunk.
  int32_t dataOffset;
  int32_t frames;
  std::vector<uint8_t> format;
};

// The fill byte matters when a chunk ends up inside the fmt payload: a non-zero fill shows whether
// the commit left the old payload bytes in place.
WavBuilder::Chunk FilledChunk(const char* id, size_t size, uint8_t fill) {
  return WavBuilder::Chunk{id, std::vector<uint8_t>(size, fill)};
}

// Builds one layout from a default builder that the callback alters. The expected offset is passed
// in as a number instead of being taken from the builder, so that the engine is checked against an
// independent value.
void AddLayout(std::vector<Layout>& layouts, const char* name, int32_t dataOffset,
               const std::function<void(WavBuilder&)>& change) {
  WavBuilder w;
  // The second argument grows with the list, 1 for the first layout and 2 for the next, so that it
  // differs from layout to layout.
  w.frames = test::PatternFrames(kFrames, static_cast<uint32_t>(layouts.size() + 1));
  change(w);
  // Both byte vectors are taken after the callback has run, so they reflect its changes. The frame
  // count stays kFrames for all layouts, because the callbacks add at most 3 stray bytes to the
  // audio, less than one 4-byte frame.
  layouts.push_back({name, w.Bytes(), dataOffset, kFrames, w.PcmFormatBytes()});
}

// Imitates a writer that left placeholder sizes in the header. The values come in unsigned so that
// 0xFFFFFFFF can be written as such; the cast keeps the bit pattern, which is -1 in the signed
// field.
void Streamed(WavBuilder& w, uint32_t riffSize, uint32_t dataSize) {
  w.hasRiffSizeOverride = true;
  w.riffSizeOverride = static_cast<int32_t>(riffSize);
  w.hasDataSizeOverride = true;
  w.dataSizeOverride = static_cast<int32_t>(dataSize);
  // Three bytes that can't form a frame: with audio running to the end of the file, 80 + 3 = 83
  // bytes still give 83 / 4 = 20 frames.
  w.dataTail = {0x11, 0x22, 0x33};
}

std::vector<Layout> Layouts() {
  std::vector<Layout> layouts;
  AddLayout(layouts, "canonical", 44, [](WavBuilder&) {});
  AddLayout(layouts, "fmt of 18 bytes", 46, [](WavBuilder& w) { w.fmtExtra = {0xAB, 0xCD}; });
  AddLayout(layouts, "fmt of 19 bytes", 47, [](WavBuilder& w) { w.fmtExtra = {0xAB, 0xCD, 0xEF}; });
  AddLayout(layouts, "LIST chunk before data", 78,
            [](WavBuilder& w) { w.chunksBeforeData = {FilledChunk("LIST", 26, 0x4C)}; });
  AddLayout(layouts, "canonical with trailing bytes", 44,
            [](WavBuilder& w) { w.trailing.assign(37, 0x77); });
  AddLayout(layouts, "fmt of 18, odd data size, chunk after data", 46, [](WavBuilder& w) {
    w.fmtExtra = {0, 0};
    // The data chunk now declares 80 + 2 = 82 bytes, which is 20 frames and half of another one.
    // The two extra bytes count as bytes after the audio, in front of the trailing chunk.
    w.dataTail = {0x11, 0x22};
    // A chunk header written by hand: the id and the little-endian size 9, followed by nine
    // payload bytes without a pad byte.
    w.trailing = {'i', 'd', '3', ' ', 9, 0, 0, 0};
    w.trailing.insert(w.trailing.end(), 9, 0x33);
  });
  // Layouts whose fmt chunk is not the canonical one at byte 12: the commit writes the canonical
  // start, and everything between byte 40 and the data chunk header is inside the fmt payload.
  AddLayout(layouts, "JUNK before fmt", 44 + 36,
            [](WavBuilder& w) { w.chunksBeforeFmt = {FilledChunk("JUNK", 28, 0)}; });
  // The chunk takes 8 + 13 + 1 = 22 bytes, so fmt starts at 34 and the audio at 66.
  AddLayout(layouts, "odd LIST before fmt, with its pad byte", 44 + 22, [](WavBuilder& w) {
    w.chunksBeforeFmt = {FilledChunk("LIST", 13, 0x4C)};
    w.padOddChunks = true;
  });
  // 8 + 605 + 1 = 614 bytes lie between the fmt chunk and the data chunk header.
  AddLayout(layouts, "bext of 605 bytes with its pad byte", 44 + 614, [](WavBuilder& w) {
    w.chunksBeforeData = {FilledChunk("bext", 605, 0x42)};
    w.padOddChunks = true;
  });
  // Here the data id follows the odd payload directly. Its first byte is not zero, so it must not
  // be skipped as a pad byte: 44 + 8 + 5 = 57.
  AddLayout(layouts, "odd LIST without its pad byte", 44 + 13,
            [](WavBuilder& w) { w.chunksBeforeData = {FilledChunk("LIST", 5, 0x4C)}; });
  AddLayout(layouts, "extensible PCM", 68, [](WavBuilder& w) {
    w.formatTag = 0xFFFE;
    w.fmtExtra = test::ExtensibleFmtExtra();
  });
  // Adds up all three shifts: 36 bytes of JUNK, 24 bytes of fmt extension and 12 bytes of LIST put
  // the audio at 116.
  AddLayout(layouts, "JUNK, extensible PCM, LIST", 44 + 36 + 24 + 12, [](WavBuilder& w) {
    w.chunksBeforeFmt = {FilledChunk("JUNK", 28, 0)};
    w.formatTag = 0xFFFE;
    w.fmtExtra = test::ExtensibleFmtExtra();
    w.chunksBeforeData = {FilledChunk("LIST", 4, 0x4C)};
  });
  AddLayout(layouts, "streamed: sizes 0", 44, [](WavBuilder& w) { Streamed(w, 0, 0); });
  AddLayout(layouts, "streamed: sizes 0xFFFFFFFF", 44,
            [](WavBuilder& w) { Streamed(w, 0xFFFFFFFF, 0xFFFFFFFF); });
  AddLayout(layouts, "streamed: RIFF size 0, data size past the end", 44,
            [](WavBuilder& w) { Streamed(w, 0, 0x7FFFFFF0); });
  AddLayout(layouts, "RIFF size 0 with the right data size", 44, [](WavBuilder& w) {
    w.hasRiffSizeOverride = true;
    w.riffSizeOverride = 0;
    // Twelve bytes would be three more frames. Since the data size is right, they must stay
    // outside the audio although the RIFF size is 0.
    w.trailing.assign(12, 0x77);
  });
  return layouts;
}

// One edit. The count is used by skip, cut and silence; normalize and target are used by the
// rewrite alone. A rewrite with the defaults only moves the audio, which the sequence names call
// compact.
struct Step {
  enum class Kind { kSkip, kCut, kSilence, kTruncate, kMeasure, kRewrite } What;
  int32_t count = 0;
  bool normalize = false;
  // Peak to reach as a fraction of full scale: 1.0 is 0 dB, and 0.5 is 20 * log10(0.5), about -6
  // dB.
  double target = 1.0;
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// The edit programs that are run on each layout. The counts are chosen around kFrames = 20:
// skipping 10 and cutting 10 leaves nothing, while skipping 12 leaves 8 frames, so that a cut of
// 12 asks for more than there are. Some programs put the truncation or the rewrite last and others
// leave it out, because leftovers behind the audio are part of the bytes compared at the end.
std::vector<Sequence> Sequences() {
  using S = Step;
  return {
      {"nothing", {}},
      {"SkipStart(1)", {{S::Kind::kSkip, 1}}},
      {"SkipStart(5)", {{S::Kind::kSkip, 5}}},
      {"SkipStart(0)", {{S::Kind::kSkip, 0}}},
      {"CutEnd(3)", {{S::Kind::kCut, 3}}},
      {"SkipStart(2) CutEnd(3)", {{S::Kind::kSkip, 2}, {S::Kind::kCut, 3}}},
      {"AppendSilence(7)", {{S::Kind::kSilence, 7}}},
      {"AppendSilence(0) AppendSilence(-5)", {{S::Kind::kSilence, 0}, {S::Kind::kSilence, -5}}},
      {"AppendSilence(10000)", {{S::Kind::kSilence, 10000}}},
      {"TruncateAfterData", {{S::Kind::kTruncate}}},
      {"CutEnd(4) TruncateAfterData", {{S::Kind::kCut, 4}, {S::Kind::kTruncate}}},
      {"CutEnd(4) AppendSilence(2)", {{S::Kind::kCut, 4}, {S::Kind::kSilence, 2}}},
      {"CutEnd(4) AppendSilence(9) TruncateAfterData",
       {{S::Kind::kCut, 4}, {S::Kind::kSilence, 9}, {S::Kind::kTruncate}}},
      {"SkipStart(3) CutEnd(2) AppendSilence(5) TruncateAfterData",
       {{S::Kind::kSkip, 3}, {S::Kind::kCut, 2}, {S::Kind::kSilence, 5}, {S::Kind::kTruncate}}},
      {"SkipStart beyond Frames", {{S::Kind::kSkip, kFrames + 5}}},
      {"SkipStart beyond Frames TruncateAfterData",
       {{S::Kind::kSkip, kFrames + 5}, {S::Kind::kTruncate}}},
      {"SkipStart beyond Frames AppendSilence(3)",
       {{S::Kind::kSkip, kFrames + 5}, {S::Kind::kSilence, 3}}},
      {"SkipStart and CutEnd meet", {{S::Kind::kSkip, 10}, {S::Kind::kCut, 10}}},
      {"SkipStart and CutEnd overlap",
       {{S::Kind::kSkip, 12}, {S::Kind::kCut, 12}, {S::Kind::kTruncate}}},
      {"CutEnd beyond Frames", {{S::Kind::kCut, kFrames + 30}}},
      {"compact", {{S::Kind::kRewrite}}},
      {"SkipStart(3) compact", {{S::Kind::kSkip, 3}, {S::Kind::kRewrite}}},
      {"SkipStart(3) compact TruncateAfterData",
       {{S::Kind::kSkip, 3}, {S::Kind::kRewrite}, {S::Kind::kTruncate}}},
      {"SkipStart(3) CutEnd(2) AppendSilence(4) compact",
       {{S::Kind::kSkip, 3}, {S::Kind::kCut, 2}, {S::Kind::kSilence, 4}, {S::Kind::kRewrite}}},
      {"SkipStart(3) CutEnd(2) AppendSilence(4) compact TruncateAfterData",
       {{S::Kind::kSkip, 3},
        {S::Kind::kCut, 2},
        {S::Kind::kSilence, 4},
        {S::Kind::kRewrite},
        {S::Kind::kTruncate}}},
      {"SkipStart beyond Frames compact TruncateAfterData",
       {{S::Kind::kSkip, kFrames + 2}, {S::Kind::kRewrite}, {S::Kind::kTruncate}}},
      {"normalize to -6 dB", {{S::Kind::kRewrite, 0, true, 0.5}}},
      {"measure, SkipStart(2) CutEnd(1) AppendSilence(3), normalize, TruncateAfterData",
       {{S::Kind::kMeasure},
        {S::Kind::kSkip, 2},
        {S::Kind::kCut, 1},
        {S::Kind::kSilence, 3},
        {S::Kind::kRewrite, 0, true, 0.5},
        {S::Kind::kTruncate}}},
      {"SkipStart(1) normalize to 0 dB", {{S::Kind::kSkip, 1}, {S::Kind::kRewrite, 0, true, 1.0}}},
      {"normalize to 0 dB, not needed, CutEnd(1)",
       {{S::Kind::kMeasure}, {S::Kind::kCut, 1}, {S::Kind::kRewrite, 0, true, 1.0}}},
  };
}

// Runs one step on the engine and on the model.
void Apply(const Step& step, WavFile& wav, test::WavModel& model, int32_t& modelPeak) {
  // Measures the model's peak once and keeps it; -1 means not measured yet. In the sequence that
  // measures first and then skips and cuts, the rewrite therefore works with the peak of the audio
  // as it was before those edits, and the engine has to do the same.
  auto measure = [&] {
    if (modelPeak < 0) modelPeak = test::PeakOf(model.Audio());
  };
  switch (step.What) {
    case Step::Kind::kSkip:
      wav.SkipStart(step.count);
      model.SkipStart(step.count);
      break;
    case Step::Kind::kCut:
      wav.CutEnd(step.count);
      model.CutEnd(step.count);
      break;
    case Step::Kind::kSilence:
      wav.AppendSilence(step.count);
      model.AppendSilence(step.count);
      break;
    case Step::Kind::kTruncate:
      wav.TruncateAfterData();
      model.Truncate();
      break;
    case Step::Kind::kMeasure:
      wav.MeasurePeak();
      measure();
      break;
    case Step::Kind::kRewrite: {
      // The engine decides for itself whether to move or scale anything. The lines below work out
      // the same decision for the model.
      wav.RewriteData(step.normalize, step.target);
      bool scale = false;
      if (step.normalize) {
        measure();
        // Measured peak relative to the wanted one. A peak of 32767 with target 0.5 gives 2.0 and
        // is scaled; a peak of 32700 with target 1.0 gives about 0.998 and is left alone.
        const double ratio = modelPeak / 32767.0 / step.target;
        // Within 2 percent of the target counts as reached, so a normalize step may leave the
        // samples untouched.
        scale = ratio < 0.98 || ratio > 1.02;
      }
      // With the audio already at byte 44 and no scaling due, a rewrite must not change the model
      // at all. A gain argument of 0 stands for a move without scaling.
      if (model.dataOffset > 44 || scale) {
        model.Rewrite(scale ? test::ExpectedGain(modelPeak, step.target) : 0);
      }
      break;
    }
  }
}

// Crosses all layouts with all sequences. The model predicts the complete file, so bytes that an
// edit should leave alone are checked just as strictly as those it writes.
TEST(WavEditCommit, EveryLayoutAndSequenceByteForByte) {
  test::TempDir dir;
  for (const Layout& layout : Layouts()) {
    for (const Sequence& sequence : Sequences()) {
      SCOPED_TRACE(layout.name + ": " + sequence.name);
      // Writes the layout anew under the same name, so that each sequence starts from the original
      // bytes and not from the result of the one before.
      const std::string path = dir.Write("edit.wav", layout.bytes);
      WavFile wav;
      ASSERT_EQ(wav.Open(path), OpenResult::kOk);
      ASSERT_EQ(wav.DataOffset(), layout.dataOffset);
      ASSERT_EQ(wav.Frames(), layout.frames);
      test::WavModel model{layout.bytes, layout.dataOffset, layout.frames, layout.format};
      // Reset for each file; a peak kept from the previous one would falsify the scaling decision.
      int32_t modelPeak = -1;
      for (const Step& step : sequence.steps) Apply(step, wav, model, modelPeak);

      EXPECT_EQ(wav.DataOffset(), model.dataOffset);
      EXPECT_EQ(wav.Frames(), model.frames);
      // Whatever lies between the end of the audio and the end of the file, 4 bytes per frame. It
      // includes frames that were cut but not yet truncated.
      EXPECT_EQ(wav.BytesAfterData(), static_cast<int64_t>(model.bytes.size()) -
                                          (model.dataOffset + 4 * int64_t{model.frames}));
      EXPECT_EQ(wav.CanCompact(), model.dataOffset > 44);
      // 44 is the smallest possible data offset, so the excess over it is what a rewrite can win
      // back.
      EXPECT_EQ(wav.CompactableBytes(), model.dataOffset - 44);
      wav.Commit();
      EXPECT_FALSE(wav.IsOpen());
      model.Commit();
      const std::vector<uint8_t> got = test::ReadFileBytes(path);
      // Sizes are compared first, and fatally, so that the loop below can't index past the end of
      // the model's bytes.
      ASSERT_EQ(got.size(), model.bytes.size());
      // Compares byte by byte to report the first position that differs instead of printing two
      // whole files.
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], model.bytes[i]) << "first difference at byte " << i;
      }

      // The committed file opens again with the same audio.
      ASSERT_EQ(wav.Open(path), OpenResult::kOk);
      EXPECT_EQ(wav.DataOffset(), model.dataOffset);
      EXPECT_EQ(wav.Frames(), model.frames);
      wav.CloseUnchanged();
    }
  }
}

// Shows the smallest shift in detail. The audio starts at 48, so the data header moves to bytes 40
// to 47 and overwrites the old data size and the skipped frame. The file keeps its length of 124
// bytes.
TEST(WavEditCommit, CanonicalSkipStartOne) {
  test::TempDir dir;
  WavBuilder w;
  w.frames = test::PatternFrames(20);
  const std::vector<uint8_t> before = w.Bytes();
  const std::string path = dir.Write("a.wav", before);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.SkipStart(1);
  EXPECT_EQ(wav.DataOffset(), 48);
  EXPECT_EQ(wav.Frames(), 19);
  EXPECT_TRUE(wav.CanCompact());
  EXPECT_EQ(wav.CompactableBytes(), 4);
  wav.Commit();
  const std::vector<uint8_t> after = test::ReadFileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::string(after.begin(), after.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8-byte header: 48 + 76 - 8 = 116.
  EXPECT_EQ(test::ReadInt32(after, 4), 48 + 4 * 19 - 8);
  EXPECT_EQ(std::string(after.begin() + 8, after.begin() + 16), "WAVEfmt ");
  // The fmt payload grows to reach the new data header: it runs from byte 20 to byte 40, which is
  // 20 bytes instead of 16.
  EXPECT_EQ(test::ReadInt32(after, 16), 20);
  EXPECT_TRUE(std::equal(after.begin() + 20, after.begin() + 36, before.begin() + 20));
  // Bytes 36 to 39 held the old data id. They now belong to the fmt payload and must be zero,
  // starting with an extension size of 0.
  EXPECT_EQ(test::ReadInt32(after, 36), 0);
  EXPECT_EQ(std::string(after.begin() + 40, after.begin() + 44), "data");
  EXPECT_EQ(test::ReadInt32(after, 44), 4 * 19);
  EXPECT_TRUE(std::equal(after.begin() + 48, after.end(), before.begin() + 48));
}

TEST(WavEditCommit, UnchangedCanonicalFileGetsItsSizesRecomputed) {
  test::TempDir dir;
  WavBuilder w;
  w.frames = test::PatternFrames(10);
  w.trailing.assign(16, 0x99);
  w.hasRiffSizeOverride = true;
  w.riffSizeOverride = 44 + 40 + 16 - 8;  // the RIFF chunk covers the trailing bytes
  std::vector<uint8_t> expected = w.Bytes();
  const std::string path = dir.Write("a.wav", expected);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  EXPECT_EQ(wav.BytesAfterData(), 16);
  EXPECT_FALSE(wav.CanCompact());
  EXPECT_EQ(wav.CompactableBytes(), 0);
  wav.Commit();
  // The RIFF size drops from 92 to 76 because the 16 trailing bytes are no longer counted. They
  // stay in the file, as the comparison of the whole file shows.
  test::PutInt32(expected, 4, 36 + 40);  // smaller now: it ends at the end of the audio
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

// A commit doesn't move audio, so a chunk in front of the data is swallowed by a longer fmt chunk.
// LIST takes 8 + 12 = 20 bytes, which puts the audio at 64 and the data header at 56.
TEST(WavEditCommit, ListChunkEndsUpInsideTheFmtChunk) {
  test::TempDir dir;
  WavBuilder w;
  w.frames = test::PatternFrames(6);
  w.chunksBeforeData = {WavBuilder::Chunk{"LIST", std::vector<uint8_t>(12, 0x4C)}};
  std::vector<uint8_t> expected = w.Bytes();
  const std::string path = dir.Write("a.wav", expected);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  ASSERT_EQ(wav.DataOffset(), 64);
  wav.CutEnd(1);
  wav.Commit();
  test::PutInt32(expected, 4, 64 + 20 - 8);
  // From byte 20 to the data header at 56 there are 36 bytes, the same as 64 - 28.
  test::PutInt32(expected, 16, 64 - 28);
  test::PutInt32(expected, 36, 0);  // "LIST" is gone; its size and payload stay
  // Five frames of 4 bytes remain. The sixth is still in the file behind the audio, since CutEnd
  // doesn't shorten the file.
  test::PutInt32(expected, 60, 20);
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

// Skipping 2 and cutting 3 uses up all five frames. The data offset stays at 44 + 2 * 4 = 52, and
// the commit must still write a complete header with an empty data chunk.
TEST(WavEditCommit, NoFramesLeft) {
  test::TempDir dir;
  WavBuilder w;
  w.frames = test::PatternFrames(5);
  std::vector<uint8_t> expected = w.Bytes();
  const std::string path = dir.Write("a.wav", expected);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.SkipStart(2);
  wav.CutEnd(3);
  EXPECT_EQ(wav.Frames(), 0);
  EXPECT_EQ(wav.DataOffset(), 52);
  wav.Commit();
  test::PutInt32(expected, 4, 52 - 8);
  // The fmt payload ends at the data header at byte 44, so its size is 24. Bytes 40 to 43 keep the
  // old data size, now as part of that payload.
  test::PutInt32(expected, 16, 52 - 28);
  test::PutInt32(expected, 36, 0);
  test::PutId(expected, 44, "data");
  test::PutInt32(expected, 48, 0);
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

TEST(WavEditCommit, AppendSilenceWritesZeroFramesAfterTheAudio) {
  test::TempDir dir;
  WavBuilder w;
  w.frames = test::PatternFrames(10);
  w.trailing.assign(10, 0xEE);
  const std::vector<uint8_t> before = w.Bytes();
  const std::string path = dir.Write("a.wav", before);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  // The silence has to start at the new end of the audio, so it overwrites the two cut frames and
  // the ten trailing bytes.
  wav.CutEnd(2);
  wav.AppendSilence(10000);
  EXPECT_EQ(wav.Frames(), 10008);
  EXPECT_EQ(wav.BytesAfterData(), 0);
  // Counts of zero and below are accepted and change nothing.
  wav.AppendSilence(0);
  wav.AppendSilence(-5);
  EXPECT_EQ(wav.Frames(), 10008);
  wav.CloseUnchanged();  // the old header stays, the zero frames are in the file
  const std::vector<uint8_t> after = test::ReadFileBytes(path);
  ASSERT_EQ(after.size(), 44u + 4 * 10008);
  // The header and the eight remaining frames, 44 + 32 = 76 bytes, must be the old ones; from
  // there on each byte is zero.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 44 + 32, after.begin()));
  EXPECT_TRUE(std::all_of(after.begin() + 44 + 32, after.end(), [](uint8_t b) { return b == 0; }));
}

TEST(WavEditCommit, TruncateAfterData) {
  test::TempDir dir;
  WavBuilder w;
  w.frames = test::PatternFrames(10);
  const std::string plain = dir.Write("plain.wav", w.Bytes());
  w.trailing.assign(21, 0xEE);
  const std::string trailing = dir.Write("trailing.wav", w.Bytes());
  WavFile wav;

  ASSERT_EQ(wav.Open(plain), OpenResult::kOk);
  EXPECT_EQ(wav.BytesAfterData(), 0);
  // With nothing behind the audio, truncating must leave the 84 bytes (44 + 10 * 4) as they are.
  wav.TruncateAfterData();
  EXPECT_EQ(wav.BytesAfterData(), 0);
  wav.CloseUnchanged();
  EXPECT_EQ(std::filesystem::file_size(plain), 84u);

  ASSERT_EQ(wav.Open(trailing), OpenResult::kOk);
  EXPECT_EQ(wav.BytesAfterData(), 21);
  wav.CutEnd(3);
  // The three cut frames now count as bytes after the audio: 21 + 12 = 33.
  EXPECT_EQ(wav.BytesAfterData(), 33);
  wav.TruncateAfterData();
  EXPECT_EQ(wav.BytesAfterData(), 0);
  wav.CloseUnchanged();  // the cut is done, the header still tells of ten frames
  EXPECT_EQ(std::filesystem::file_size(trailing), 84u - 12);
}

// Skip and cut only move the limits held in memory. Unlike AppendSilence and TruncateAfterData,
// which change the file at once, they leave no trace when the file is closed without a commit.
TEST(WavEditCommit, SkipOrCutAloneChangesNothingWithoutCommit) {
  test::TempDir dir;
  WavBuilder w;
  w.frames = test::PatternFrames(10);
  const std::vector<uint8_t> before = w.Bytes();
  const std::string path = dir.Write("a.wav", before);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.SkipStart(4);
  wav.CutEnd(4);
  wav.CloseUnchanged();
  EXPECT_EQ(test::ReadFileBytes(path), before);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The byte after the audio is its data chunk's pad byte only where the data chunk's odd size
// ends where the audio ends and the byte is a zero.
TEST(DataPadBytes, OnlyTheZeroAfterOddDataIsThePadByte) {
  struct PadCase {
    const char* name;
    uint16_t channels;
    uint16_t bits;
    size_t frames;
    std::vector<uint8_t> after;  // bytes after the audio
    int64_t expected;
  };
  const PadCase cases[] = {
      {"odd 8-bit audio and its pad byte", 1, 8, 5, {0}, 1},
      {"odd 24-bit audio, pad byte and more", 1, 24, 5, {0, 7, 7}, 1},
      {"odd audio and a byte that is no zero", 1, 8, 5, {9}, 0},
      {"odd audio at the end of the file", 1, 8, 5, {}, 0},
      {"even audio and a zero after it", 2, 16, 5, {0}, 0},
  };
  test::TempDir dir;
  for (const PadCase& c : cases) {
    SCOPED_TRACE(c.name);
    WavBuilder w;
    w.channels = c.channels;
    w.bitsPerSample = c.bits;
    // Has to agree with channels and bits, since Open refuses other values: 1 * 24 / 8 = 3 gives 5
    // * 3 = 15 bytes of audio, an odd size.
    w.blockAlign = static_cast<uint16_t>(c.channels * c.bits / 8);
    std::vector<uint8_t> audio(c.frames * w.blockAlign, 0x90);
    // The audio is appended by hand because the builder's frames are 16-bit stereo. The data size
    // must therefore be set here, or the header would not count these bytes.
    w.hasDataSizeOverride = true;
    w.dataSizeOverride = static_cast<int32_t>(audio.size());
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    bytes.insert(bytes.end(), c.after.begin(), c.after.end());
    const std::string path = dir.Write("pad.wav", bytes);
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    EXPECT_EQ(wav.DataPadBytes(), c.expected);
    wav.CloseUnchanged();
  }
}

// A commit of a canonical file with nothing changed writes back the bytes it holds: no byte
// would change. A RIFF size that counts trailing bytes, or a data size past the audio, would.
TEST(CommitChangesBytes, OnlyWhereTheCommitWritesOtherBytes) {
  struct CommitCase {
    const char* name;
    std::function<void(WavBuilder&)> change;
    bool expected;
  };
  const CommitCase cases[] = {
      {"canonical", [](WavBuilder&) {}, false},
      {"a RIFF size that counts trailing bytes",
       [](WavBuilder& w) {
         w.trailing = {1, 2};
         w.hasRiffSizeOverride = true;
         // Counts 36 + 80 + 2 = 118 bytes. A commit writes 116, without the two trailing bytes.
         w.riffSizeOverride = 36 + 4 * kFrames + 2;
       },
       true},
      {"a data size that counts a partial frame",
       [](WavBuilder& w) {
         // The header declares 82 data bytes, while a commit writes the 80 bytes of the 20 whole
         // frames.
         w.dataTail = {1, 2};
       },
       true},
      // The commit writes a zero extension size at byte 36.
      {"a fmt chunk of 18 bytes with an extension size of 0",
       [](WavBuilder& w) {
         // The audio starts at 46, so a commit writes the fmt size 46 - 28 = 18, which the file
         // already has, and the two zeros at byte 36 are there too.
         w.fmtExtra = {0, 0};
       },
       false},
      {"a fmt chunk of 18 bytes with another extension size",
       [](WavBuilder& w) {
         // The byte 0x22 at position 36 would be replaced by zero, so this file differs from the
         // one before only in the byte that a commit changes.
         w.fmtExtra = {0x22, 0};
       },
       true},
  };
  test::TempDir dir;
  for (const CommitCase& c : cases) {
    SCOPED_TRACE(c.name);
    WavBuilder w;
    w.frames = test::PatternFrames(kFrames);
    c.change(w);
    const std::string path = dir.Write("commit.wav", w.Bytes());
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    EXPECT_TRUE(wav.HasCdHeader());
    // Asked before closing, while the engine still holds the file's header; the file is then
    // closed without a commit.
    EXPECT_EQ(wav.CommitChangesBytes(), c.expected);
    wav.CloseUnchanged();
  }
}

}  // namespace
}  // namespace quorvel
