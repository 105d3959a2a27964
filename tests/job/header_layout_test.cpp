// SPDX-License-Identifier: MIT
// Whole jobs on the header layouts that everyday writers produce: each is accepted, cut exactly,
// and committed with the canonical header start; no write lands on audio the file holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "support/wav_model.h"

namespace quorvel {
namespace {

using test::WavBuilder;

constexpr int32_t kEdgeZeros = 1000;
constexpr int32_t kAudioFrames = 200000;  // more than the two 2-second windows at 48 kHz

struct HeaderLayout {
  std::string name;
  std::function<void(WavBuilder&)> change;
  int32_t dataOffset;
};

WavBuilder::Chunk Filled(const char* id, size_t size, uint8_t fill) {
  return WavBuilder::Chunk{id, std::vector<uint8_t>(size, fill)};
}

void SetSizes(WavBuilder& w, uint32_t riffSize, uint32_t dataSize) {
  w.hasRiffSizeOverride = true;
  w.riffSizeOverride = static_cast<int32_t>(riffSize);
  w.hasDataSizeOverride = true;
  w.dataSizeOverride = static_cast<int32_t>(dataSize);
}

std::vector<HeaderLayout> HeaderLayouts() {
  return {
      {"canonical", [](WavBuilder&) {}, 44},
      {"LIST before data", [](WavBuilder& w) { w.chunksBeforeData = {Filled("LIST", 26, 'i')}; },
       78},
      {"odd LIST before data with its pad byte",
       [](WavBuilder& w) {
         w.chunksBeforeData = {Filled("LIST", 25, 'i')};
         w.padOddChunks = true;
       },
       78},
      {"odd LIST before data without its pad byte",
       [](WavBuilder& w) { w.chunksBeforeData = {Filled("LIST", 25, 'i')}; }, 77},
      {"JUNK before fmt (room for an RF64 header)",
       [](WavBuilder& w) { w.chunksBeforeFmt = {Filled("JUNK", 28, 0)}; }, 80},
      {"bext of 605 bytes and its pad byte",
       [](WavBuilder& w) {
         w.chunksBeforeData = {Filled("bext", 605, 'b')};
         w.padOddChunks = true;
       },
       44 + 614},
      {"extensible PCM",
       [](WavBuilder& w) {
         w.formatTag = 0xFFFE;
         w.fmtExtra = test::ExtensibleFmtExtra();
       },
       68},
      {"streamed: RIFF and data size 0",
       [](WavBuilder& w) {
         SetSizes(w, 0, 0);
         w.dataTail = {1, 2, 3};
       },
       44},
      {"streamed: sizes 0xFFFFFFFF", [](WavBuilder& w) { SetSizes(w, 0xFFFFFFFF, 0xFFFFFFFF); },
       44},
      {"streamed: data size past the end", [](WavBuilder& w) { SetSizes(w, 0, 0x40000000); }, 44},
      // The RIFF size once made such a file count as empty: end silence then overwrote its audio.
      {"48 kHz, JUNK before extensible PCM",
       [](WavBuilder& w) {
         w.sampleRate = 48000;
         w.chunksBeforeFmt = {Filled("JUNK", 28, 0)};
         w.formatTag = 0xFFFE;
         w.fmtExtra = test::ExtensibleFmtExtra();
       },
       104},
      {"RIFF size 0 with the right data size",
       [](WavBuilder& w) {
         w.hasRiffSizeOverride = true;
         w.riffSizeOverride = 0;
       },
       44},
  };
}

// Every mode, and both trims off with end silence: the mode in which a RIFF size of 0 once cost
// audio.
std::vector<test::SettingsMode> Modes() {
  std::vector<test::SettingsMode> modes = test::EveryMode();
  TrimSettings noTrim = test::ShortWindowSettings();
  noTrim.trimBegin = false;
  noTrim.trimEnd = false;
  noTrim.endSilenceLength = 10;
  modes.push_back({"-b -e with end silence", noTrim});
  return modes;
}

// The file a job must leave, worked out on the model from the plan that the fixture implies.
std::vector<uint8_t> ExpectedFile(const WavBuilder& w, const std::vector<uint8_t>& original,
                                  int32_t dataOffset, const TrimSettings& s) {
  const int32_t frames = static_cast<int32_t>(w.frames.size());
  test::WavModel model{original, dataOffset, frames, w.PcmFormatBytes()};
  const int32_t startCut = s.trimBegin ? kEdgeZeros : 0;
  const int32_t endCut = s.trimEnd ? kEdgeZeros : 0;
  int32_t pad = s.endSilenceLength * static_cast<int32_t>(w.sampleRate) / 10;
  if (s.track2352) pad += (588 - (frames - startCut - endCut + pad) % 588) % 588;
  model.SkipStart(startCut);
  model.CutEnd(endCut);
  model.AppendSilence(pad);
  if (s.normalize) {
    model.Rewrite(test::ExpectedGain(test::PeakOf(w.frames), NormalizeLevels()[s.normalizeLevel]));
  } else if (s.compactFile) {
    model.Rewrite(0);
  }
  if (s.trimEnd && s.truncateFile) model.Truncate();
  model.Commit();
  return model.bytes;
}

TEST(HeaderLayouts, WholeJobsCutExactlyAndCommitTheCanonicalStart) {
  test::TempDir dir;
  test::RecordingHost host;
  TrimJob job(host);
  for (const HeaderLayout& layout : HeaderLayouts()) {
    WavBuilder w;
    w.frames = test::ZeroFrames(kEdgeZeros);
    test::Append(w.frames, test::PatternFrames(kAudioFrames));
    test::Append(w.frames, test::ZeroFrames(kEdgeZeros));
    layout.change(w);
    const std::vector<uint8_t> original = w.Bytes();
    for (const test::SettingsMode& mode : Modes()) {
      SCOPED_TRACE(layout.name + ", " + mode.name);
      const std::string path = dir.Write("song.wav", original);
      const test::JobOutcome outcome = test::RunJob(job, path, mode.settings);
      ASSERT_TRUE(outcome.accepted) << host.entries.back().title;
      EXPECT_EQ(outcome.frames, static_cast<int32_t>(w.frames.size()));
      EXPECT_EQ(host.entries.back().title, "song.wav - Done.");
      const std::vector<uint8_t> expected =
          ExpectedFile(w, original, layout.dataOffset, mode.settings);
      const std::vector<uint8_t> got = test::ReadFileBytes(path);
      ASSERT_EQ(got.size(), expected.size());
      const auto difference = std::mismatch(got.begin(), got.end(), expected.begin());
      EXPECT_TRUE(difference.first == got.end())
          << "first difference at byte " << (difference.first - got.begin());
    }
  }
}

// Files that need no change: audio up to both ends, nothing after it but the data chunk's pad
// byte, no compaction, the peak already at the target. Every kind of format and container, with
// the variations of header that everyday writers leave, tags kept and not.
struct UnchangedVariant {
  const char* name;
  size_t listBytes = 0;  // a LIST chunk before the data chunk
  bool fact = false;     // a fact chunk before the data chunk
  int64_t riffSizeError = 0;
  // RIFF and data size 0, as a writer into a pipe leaves them (the audio runs to the end of the
  // file, so it has no pad byte: a byte after its last whole frame is junk to truncate)
  bool unfinishedSizes = false;
  bool padLeftOut = false;  // odd audio without its pad byte
};

constexpr int64_t kUnchangedFrames = 16001;  // two 2-second windows at 4 kHz, and an odd count
constexpr uint32_t kUnchangedRate = 4000;
constexpr timespec kLongAgo{978307200, 0};  // 2001-01-01

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The RIFF size as the file's size - 8 says it, plus `error` (RF64: the ds64 chunk's).
void SetRiffSize(std::vector<uint8_t>& bytes, bool rf64, int64_t error) {
  const uint64_t size = bytes.size() - 8 + static_cast<uint64_t>(error);
  PutLe32(bytes, rf64 ? 20 : 4, size);
  if (rf64) PutLe32(bytes, 24, size >> 32);
}

std::vector<uint8_t> UnchangedFile(const test::FormatFile& file, const UnchangedVariant& variant) {
  std::vector<uint8_t> bytes = file.Bytes();
  const bool rf64 = file.layout.rf64;
  const auto dataHeader = static_cast<std::ptrdiff_t>(file.DataOffset() - 8);
  if (variant.fact) {
    const uint64_t frames = file.audio.size() / static_cast<size_t>(file.layout.BlockAlign());
    std::vector<uint8_t> fact = {'f', 'a', 'c', 't', 4, 0, 0, 0, 0, 0, 0, 0};
    PutLe32(fact, 8, frames);
    bytes.insert(bytes.begin() + dataHeader, fact.begin(), fact.end());
  }
  if (variant.padLeftOut && file.audio.size() % 2 != 0) bytes.pop_back();
  SetRiffSize(bytes, rf64, variant.riffSizeError);
  if (variant.unfinishedSizes) {
    const size_t dataSizeAt = static_cast<size_t>(dataHeader) + 4 + (variant.fact ? 12 : 0);
    PutLe32(bytes, dataSizeAt, 0);
    if (!rf64) PutLe32(bytes, 4, 0);
  }
  return bytes;
}

// What a job leaves of a file that needs no change: every byte, but for a 16-bit stereo file with
// a plain fmt chunk in a RIFF form and no tags to keep, whose header the commit writes again (its
// sizes counted from the audio, the fmt chunk reaching the data chunk, four zero bytes at 36).
std::vector<uint8_t> UnchangedResult(const test::FormatFile& file,
                                     const std::vector<uint8_t>& original, bool tagsKept) {
  const test::FormatLayout& layout = file.layout;
  const bool cdHeader = layout.kind == SampleKind::kSignedInt && layout.bytesPerSample == 2 &&
                        layout.channels == 2 && !layout.extensible && !layout.rf64;
  if (!cdHeader || tagsKept) return original;
  const int64_t dataOffset =
      static_cast<int64_t>(original.size()) - static_cast<int64_t>(file.audio.size());
  test::WavModel model{original, dataOffset, static_cast<int32_t>(kUnchangedFrames), {}};
  model.Commit();
  return model.bytes;
}

void SetTimesLongAgo(const std::string& path) {
  const timespec times[2] = {kLongAgo, kLongAgo};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool WrittenSinceLongAgo(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec != kLongAgo.tv_sec;
}

TEST(NothingToDo, AFileThatNeedsNoChangeKeepsEveryByteAndIsNotWritten) {
  const UnchangedVariant variants[] = {
      {.name = "as written"},
      {.name = "LIST before the data", .listBytes = 25},
      {.name = "fact before the data", .fact = true},
      {.name = "RIFF size 6 too large", .riffSizeError = 6},
      {.name = "RIFF size 2 too small", .riffSizeError = -2},
      {.name = "sizes of a header never finished", .unfinishedSizes = true, .padLeftOut = true},
      {.name = "pad byte left out", .padLeftOut = true},
  };
  test::TempDir dir;
  int headersCommitted = 0;
  int untouched = 0;
  for (test::FormatLayout layout : test::FormatTable()) {
    layout.sampleRate = kUnchangedRate;
    test::FormatFile file{layout, test::ToneAudio(layout, kUnchangedFrames, 1.0), 0, {}};
    for (const UnchangedVariant& variant : variants) {
      file.listBytes = variant.listBytes;
      const std::vector<uint8_t> original = UnchangedFile(file, variant);
      for (const bool keepMetadata : {false, true}) {
        for (const bool normalize : {false, true}) {
          SCOPED_TRACE(layout.Name() + ", " + variant.name + (keepMetadata ? ", tags kept" : "") +
                       (normalize ? ", normalization asked for" : ""));
          test::ClearJournals();
          const std::string path = dir.Write("same.wav", original);
          SetTimesLongAgo(path);
          TrimSettings settings = test::ShortWindowSettings();
          settings.keepMetadata = keepMetadata;
          settings.normalize = normalize;
          test::RecordingHost host;
          TrimJob job(host);
          const test::JobOutcome outcome = test::RunJob(job, path, settings);
          ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
          const TrimPlan& plan = outcome.plan;
          ASSERT_TRUE(plan.nothingChanged) << host.EntryText(0);
          EXPECT_FALSE(plan.truncation.due) << "a pad byte is no junk to truncate";
          EXPECT_FALSE(plan.normalization.due);
          ASSERT_EQ(host.results.size(), 1u);
          EXPECT_EQ(host.results[0].outcome, FileOutcome::kNothingToDo);
          EXPECT_EQ(host.entries[0].title, "same.wav - No silence found.");
          const std::vector<uint8_t> expected =
              UnchangedResult(file, original, keepMetadata && variant.listBytes > 0);
          EXPECT_TRUE(test::ReadFileBytes(path) == expected) << "the file's bytes";
          if (expected == original) {
            EXPECT_FALSE(WrittenSinceLongAgo(path)) << "a file that needs no change was written";
            EXPECT_FALSE(std::filesystem::exists(JournalDirectory())) << "a journal was begun";
            ++untouched;
          } else {
            ++headersCommitted;
          }
        }
      }
    }
  }
  // The table holds both: CD headers that the commit rewrites, and files left alone.
  EXPECT_GT(headersCommitted, 0);
  EXPECT_GT(untouched, headersCommitted);
}

}  // namespace
}  // namespace quorvel
