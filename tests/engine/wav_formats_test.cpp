// SPDX-License-Identifier: MIT
// Every taken format through Open, each edit and Commit, against the plain model of
// support/format_wav.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "support/format_wav.h"
#include "support/kernel_set_scope.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::FormatFile;
using test::FormatLayout;
using test::FormatModel;

// Takes one generated file per sample format through the engine and compares the results with a
// plain model of the same file. FileOf builds it from silence around a tone with extreme samples
// inside, and the tests write it to disk anew for each run. They check the layout that Open finds,
// the peak and gain, and the bytes left by each row of kEdits under each available kernel set.
class Formats : public testing::TestWithParam<FormatLayout> {};

// Zeros, a tone at half scale with the format's extremes in it, zeros; an odd LIST chunk before
// the data and bytes after it.
FormatFile FileOf(const FormatLayout& layout) {
  FormatFile file;
  file.layout = layout;
  file.audio = test::SilentAudio(layout, 301);
  const std::vector<uint8_t> tone = test::ToneAudio(layout, 2000, 0.5);
  file.audio.insert(file.audio.end(), tone.begin(), tone.end());
  const std::vector<uint8_t> tail = test::SilentAudio(layout, 203);
  file.audio.insert(file.audio.end(), tail.begin(), tail.end());
  // The most negative integer sample (its magnitude is the peak), or for floats a NaN and an
  // infinity, which the peak leaves out, next to a sample of 0.75.
  std::vector<uint8_t> special;
  if (layout.kind == SampleKind::kFloat) {
    test::PutSample(special, layout, std::numeric_limits<double>::quiet_NaN());
    test::PutSample(special, layout, -std::numeric_limits<double>::infinity());
    test::PutSample(special, layout, -0.75);
  } else {
    test::PutSample(special, layout, -std::ldexp(1.0, 8 * layout.bytesPerSample - 1));
  }
  // Frame 1000 lies inside the tone, which covers frames 301 to 2300. At most one frame is
  // overwritten and samples that do not fit in it are left out, so the length stays 301 + 2000 +
  // 203 = 2504 frames.
  const size_t at = static_cast<size_t>(layout.BlockAlign()) * 1000;
  std::copy(special.begin(),
            special.begin() + std::min<std::ptrdiff_t>(special.size(), layout.BlockAlign()),
            file.audio.begin() + static_cast<std::ptrdiff_t>(at));
  // The LIST chunk pushes the audio past the canonical offset, which is why CanCompact has to be
  // true for each format.
  file.listBytes = 7;
  file.trailing = {1, 2, 3, 4, 5};
  return file;
}

TEST_P(Formats, OpenFindsTheLayout) {
  const FormatLayout& layout = GetParam();
  const FormatFile file = FileOf(layout);
  test::TempDir dir;
  WavFile wav;
  ASSERT_EQ(wav.Open(dir.Write("a.wav", file.Bytes())), OpenResult::kOk);
  EXPECT_EQ(wav.Format(), layout.Format());
  EXPECT_EQ(wav.Frames(), 2504);
  EXPECT_EQ(wav.DataOffset(), file.DataOffset());
  EXPECT_EQ(wav.SampleRate(), layout.sampleRate);
  EXPECT_EQ(wav.CanonicalOffset(), FormatModel::Of(file).CanonicalOffset());
  EXPECT_TRUE(wav.CanCompact());
  wav.CloseUnchanged();
}

TEST_P(Formats, PeakAndGain) {
  const FormatLayout& layout = GetParam();
  const FormatFile file = FileOf(layout);
  FormatModel model = FormatModel::Of(file);
  model.MeasurePeak();
  test::TempDir dir;
  for (const double target : {1.0, 0.5, 0.0316}) {
    SCOPED_TRACE(target);
    WavFile wav;
    ASSERT_EQ(wav.Open(dir.Write("a.wav", file.Bytes())), OpenResult::kOk);
    // This call also measures the peak, so peak and gain can be read after it without MeasurePeak.
    // Gains are compared only when one is needed.
    const bool needed = wav.NeedsNormalization(target);
    EXPECT_EQ(needed, model.NeedsNormalization(target));
    if (layout.kind == SampleKind::kFloat) {
      EXPECT_EQ(wav.PeakLevel(), model.peak);
      if (needed) {
        EXPECT_EQ(wav.FloatGain(), model.FloatGain(target));
        EXPECT_DOUBLE_EQ(wav.GainDb(), 20 * std::log10(model.FloatGain(target)));
      }
    } else {
      EXPECT_EQ(wav.Peak(), static_cast<int64_t>(model.peak));
      // The magnitude of the most negative sample: for 2 bytes it is 1 << 15 = 32768, one more
      // than the largest positive sample.
      EXPECT_EQ(wav.Peak(), int64_t{1} << (8 * layout.bytesPerSample - 1));
      if (needed) {
        EXPECT_EQ(wav.Gain(), model.IntegerGain(target));
      }
    }
    wav.CloseUnchanged();
  }
}

// One row of edits, with skip, cut and pad in frames. The scale flag is handed to the rewrite and
// changes no bytes without it.
struct Edit {
  const char* name;
  int32_t skip;
  int32_t cut;
  int32_t pad;
  bool rewrite;
  bool scale;
  bool truncate;
};

// Skipping 300 and cutting 203 removes nothing but silence and leaves 2504 - 503 = 2001 frames. In
// the last row skip and cut together exceed the 2504 frames.
constexpr Edit kEdits[] = {
    {"nothing", 0, 0, 0, false, false, false},
    {"trim both ends", 300, 203, 0, false, false, false},
    {"trim, pad, truncate", 300, 203, 4097, false, false, true},
    {"compact", 300, 0, 0, true, false, true},
    {"compact and scale", 300, 203, 100, true, true, false},
    {"scale in place, every frame", 0, 0, 0, true, true, true},
    {"cut everything", 2000, 1000, 0, true, true, true},
};

TEST_P(Formats, EditsAndCommitGiveTheModelsBytes) {
  const FormatLayout& layout = GetParam();
  const FormatFile file = FileOf(layout);
  const double target = 0.5;
  test::TempDir dir;
  for (const Edit& edit : kEdits) {
    for (const KernelSet set : {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2}) {
      if (!KernelSetAvailable(set)) continue;
      SCOPED_TRACE(std::string(edit.name) + " kernels " + std::to_string(static_cast<int>(set)));
      // Has to live to the end of the round, so that all edits below run on the chosen kernels.
      test::KernelSetScope kernels(set);
      FormatModel model = FormatModel::Of(file);
      model.MeasurePeak();
      const bool scale = edit.scale && model.NeedsNormalization(target);
      const std::string path = dir.Write("a.wav", file.Bytes());
      WavFile wav;
      ASSERT_EQ(wav.Open(path), OpenResult::kOk);
      // Comes ahead of the trims so that the engine, like the model, takes the peak of the whole
      // audio and still has it for the rewrite. Rows without scale never make the call.
      EXPECT_EQ(edit.scale && wav.NeedsNormalization(target), scale);
      wav.SkipStart(edit.skip);
      wav.CutEnd(edit.cut);
      wav.AppendSilence(edit.pad);
      if (edit.rewrite) wav.RewriteData(edit.scale, target);
      if (edit.truncate) wav.TruncateAfterData();
      wav.Commit();
      model.SkipStart(edit.skip);
      model.CutEnd(edit.cut);
      model.AppendSilence(edit.pad);
      if (edit.rewrite) model.Rewrite(scale, target);
      if (edit.truncate) model.Truncate();
      model.Commit();
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both vectors.
      EXPECT_TRUE(test::ReadFileBytes(path) == model.bytes);
      ASSERT_EQ(wav.Open(path), OpenResult::kOk);
      EXPECT_EQ(wav.Format(), layout.Format());
      EXPECT_EQ(wav.Frames(), model.frames);
      EXPECT_EQ(wav.DataOffset(), model.dataOffset);
      wav.CloseUnchanged();
    }
  }
}

// GoogleTest needs each name to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Formats, testing::ValuesIn(test::FormatTable()),
                         [](const auto& paramInfo) { return paramInfo.param.Name(); });

}  // namespace
}  // namespace quorvel
