// SPDX-License-Identifier: MIT
// WAV files of every taken format made at test time by everyday programs (ffmpeg, sox, flac,
// libsndfile): each is opened in its own format, cut exactly in every mode, and read back
// without complaint and in the same format by soxi, sndfile-info and ffprobe. A writer whose
// program is not installed is skipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "tool_run.h"

namespace quorvel {
namespace {

using test::FormatFile;
using test::FormatLayout;
using test::FormatModel;

constexpr int64_t kLeadingZeros = 2000;
constexpr int64_t kTrailingZeros = 3000;
constexpr uint32_t kRate = 48000;

// A program that turns in.wav (written by the test in the writer's format) into out.wav, and the
// name ffprobe gives the codec of the result.
struct FormatWriter {
  std::string name;
  std::vector<std::string> tools;
  FormatLayout layout;
  std::string command;
  std::string codec;
};

void PrintTo(const FormatWriter& writer, std::ostream* os) {
  *os << writer.name;
}

FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels) {
  return {kind, bytes, channels, kRate, false, false};
}

std::string Ffmpeg(const std::string& codec, const std::string& extra = "") {
  return "ffmpeg -v error -i in.wav -c:a " + codec + extra + " out.wav";
}

std::vector<FormatWriter> Writers() {
  const SampleKind s = SampleKind::kSignedInt;
  const SampleKind f = SampleKind::kFloat;
  const SampleKind u = SampleKind::kUnsignedInt;
  return {
      {"FfmpegS24", {"ffmpeg"}, Layout(s, 3, 2), Ffmpeg("pcm_s24le"), "pcm_s24le"},
      {"FfmpegS24Mono", {"ffmpeg"}, Layout(s, 3, 1), Ffmpeg("pcm_s24le"), "pcm_s24le"},
      {"FfmpegS24FivePointOne", {"ffmpeg"}, Layout(s, 3, 6), Ffmpeg("pcm_s24le"), "pcm_s24le"},
      {"FfmpegS32", {"ffmpeg"}, Layout(s, 4, 2), Ffmpeg("pcm_s32le"), "pcm_s32le"},
      {"FfmpegF32", {"ffmpeg"}, Layout(f, 4, 2), Ffmpeg("pcm_f32le"), "pcm_f32le"},
      {"FfmpegF32FivePointOne", {"ffmpeg"}, Layout(f, 4, 6), Ffmpeg("pcm_f32le"), "pcm_f32le"},
      {"FfmpegF64Mono", {"ffmpeg"}, Layout(f, 8, 1), Ffmpeg("pcm_f64le"), "pcm_f64le"},
      {"FfmpegU8Mono", {"ffmpeg"}, Layout(u, 1, 1), Ffmpeg("pcm_u8"), "pcm_u8"},
      {"FfmpegS16Mono", {"ffmpeg"}, Layout(s, 2, 1), Ffmpeg("pcm_s16le"), "pcm_s16le"},
      {"FfmpegRf64Always",
       {"ffmpeg"},
       Layout(s, 3, 2),
       Ffmpeg("pcm_s24le", " -rf64 always"),
       "pcm_s24le"},
      {"FfmpegRf64AlwaysF32FivePointOne",
       {"ffmpeg"},
       Layout(f, 4, 6),
       Ffmpeg("pcm_f32le", " -rf64 always"),
       "pcm_f32le"},
      {"Sox24", {"sox"}, Layout(s, 3, 2), "sox in.wav out.wav", "pcm_s24le"},
      // (sox passes floats through 32-bit integers, so its float files hold other samples
      // than the source: no writer of this table.)
      {"FlacDecode24",
       {"flac"},
       Layout(s, 3, 2),
       "flac -s in.wav -o x.flac && flac -s -d x.flac -o out.wav",
       "pcm_s24le"},
      {"SndfileConvert24",
       {"sndfile-convert"},
       Layout(s, 3, 2),
       "sndfile-convert -pcm24 in.wav out.wav",
       "pcm_s24le"},
      {"SndfileConvertFloat",
       {"sndfile-convert"},
       Layout(f, 4, 2),
       "sndfile-convert -float32 in.wav out.wav",
       "pcm_f32le"},
  };
}

using test::Installed;
using test::RunTool;
using test::ToolRun;

// What soxi, sndfile-info and ffprobe say about a processed file; empty when they have no
// complaint, count `frames` frames and see the writer's codec and channels.
std::string ReadersComplaints(const std::string& directory, const std::string& file, int64_t frames,
                              const FormatWriter& writer) {
  std::ostringstream complaints;
  ToolRun samples = RunTool(directory, "soxi -s " + file);
  // sox warns about a float fmt chunk of 16 or 40 bytes (the canonical ones, and ffmpeg's own).
  const std::string floatWarning =
      "soxi WARN wav: wave header missing extended part of fmt chunk\n";
  if (writer.layout.kind == SampleKind::kFloat && samples.output.rfind(floatWarning, 0) == 0) {
    samples.output.erase(0, floatWarning.size());
  }
  if (samples.status != 0 || samples.output != std::to_string(frames) + "\n") {
    complaints << "soxi: " << samples.output;
  }
  ToolRun info = RunTool(directory, "sndfile-info " + file);
  // libsndfile's advice for every extensible file without a "fact" chunk, ffmpeg's own included:
  // the header Quorvel writes has none (one that the file had lies inside the fmt chunk now).
  // And its advice for a data chunk of an odd size (an odd frame size and frame count), which
  // the RIFF layout allows with a pad byte after it.
  for (const std::string advice :
       {"**** All non-PCM format files should have a 'fact' chunk.\n",
        "*** 'data' chunk should be an even number of bytes in length.\n"}) {
    if (const size_t at = info.output.find(advice); at != std::string::npos) {
      info.output.erase(at, advice.size());
    }
  }
  const bool complains = info.output.find("***") != std::string::npos ||
                         info.output.find("Warning") != std::string::npos ||
                         info.output.find("Error") != std::string::npos;
  if (info.status != 0 || complains ||
      info.output.find("Frames      : " + std::to_string(frames) + "\n") == std::string::npos) {
    complaints << "sndfile-info: " << info.output;
  }
  const ToolRun probe = RunTool(directory,
                                "ffprobe -v warning -show_entries stream=codec_name,channels -of "
                                "default=noprint_wrappers=1 " +
                                    file);
  const std::string expected =
      "codec_name=" + writer.codec + "\nchannels=" + std::to_string(writer.layout.channels) + "\n";
  if (probe.status != 0 || probe.output != expected) complaints << "ffprobe: " << probe.output;
  return complaints.str();
}

std::vector<uint8_t> AudioOf(const std::string& path, int64_t& frames) {
  WavFile wav;
  if (wav.Open(path) != OpenResult::kOk) return {};
  frames = wav.Frames();
  std::vector<uint8_t> audio(static_cast<size_t>(wav.Format().BytesOf(wav.Frames())));
  wav.ReadFrameBytes(audio, 0, static_cast<int32_t>(wav.Frames()));
  wav.CloseUnchanged();
  return audio;
}

class FormatWriters : public testing::TestWithParam<FormatWriter> {};

TEST_P(FormatWriters, FileIsTakenCutExactlyAndReadInItsFormat) {
  const FormatWriter& writer = GetParam();
  for (const std::string& tool : writer.tools) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  for (const char* reader : {"soxi", "sndfile-info", "ffprobe"}) {
    if (!Installed(reader)) GTEST_SKIP() << reader << " is not installed";
  }
  test::TempDir dir;
  FormatFile source;
  source.layout = writer.layout;
  source.audio = test::SilentAudio(writer.layout, kLeadingZeros);
  const std::vector<uint8_t> tone = test::ToneAudio(writer.layout, 4 * kRate + 1001, 0.6);
  source.audio.insert(source.audio.end(), tone.begin(), tone.end());
  const std::vector<uint8_t> tail = test::SilentAudio(writer.layout, kTrailingZeros);
  source.audio.insert(source.audio.end(), tail.begin(), tail.end());
  const int64_t frames = static_cast<int64_t>(source.audio.size()) / writer.layout.BlockAlign();
  dir.Write("in.wav", source.Bytes());
  const ToolRun written = RunTool(dir.Path(), writer.command);
  ASSERT_EQ(written.status, 0) << writer.command << "\n" << written.output;
  const std::vector<uint8_t> made = test::ReadFileBytes(dir.File("out.wav"));

  WavFile wav;
  ASSERT_EQ(wav.Open(dir.File("out.wav")), OpenResult::kOk);
  EXPECT_EQ(wav.Format(), writer.layout.Format());
  EXPECT_EQ(wav.Frames(), frames);
  wav.CloseUnchanged();

  test::RecordingHost host;
  TrimJob job(host);
  for (const test::SettingsMode& mode : test::EveryMode()) {
    SCOPED_TRACE(mode.name);
    const TrimSettings& s = mode.settings;
    const std::string path = dir.Write("song.wav", made);
    const test::JobOutcome outcome = test::RunJob(job, path, s);
    ASSERT_TRUE(outcome.accepted) << host.entries.back().title;
    EXPECT_EQ(outcome.plan.startCut, kLeadingZeros);
    EXPECT_EQ(outcome.plan.endPos, frames - kTrailingZeros);
    // The same edits on the model of the source: its audio is what the file must hold.
    const double target = NormalizeLevels()[s.normalizeLevel];
    FormatModel model = FormatModel::Of(source);
    model.MeasurePeak();
    const bool scale = s.normalize && model.NeedsNormalization(target);
    model.SkipStart(outcome.plan.startCut);
    model.CutEnd(frames - outcome.plan.endPos);
    model.AppendSilence(outcome.plan.padFrames);
    model.Rewrite(scale, target);
    const std::vector<uint8_t> expected(
        model.bytes.begin() + model.dataOffset,
        model.bytes.begin() + model.dataOffset + model.frames * writer.layout.BlockAlign());
    int64_t framesAfter = 0;
    EXPECT_TRUE(AudioOf(path, framesAfter) == expected) << "the processed file holds other audio";
    EXPECT_EQ(framesAfter, model.frames);
    EXPECT_EQ(ReadersComplaints(dir.Path(), "song.wav", model.frames, writer), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, FormatWriters, testing::ValuesIn(Writers()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
