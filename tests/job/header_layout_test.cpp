// SPDX-License-Identifier: MIT
// Whole jobs on the header layouts that everyday writers produce: each is accepted, cut exactly,
// and committed with the canonical header start; no write lands on audio the file holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "job/trim_job.h"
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

}  // namespace
}  // namespace quorvel
