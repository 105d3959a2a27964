// SPDX-License-Identifier: MIT
// WAV files made at test time by everyday programs from the Debian archive: each is accepted,
// processed byte-exactly in every mode, and its result is read without complaint by soxi,
// shntool and sndfile-info. A writer whose program is not installed is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "support/wav_model.h"
#include "tool_run.h"

namespace quorvel {
namespace {

// Both counts are in frames. The job must report exactly these as cut, and ExpectedAudio removes
// the same numbers.
constexpr int32_t kLeadingZeros = 2000;
constexpr int32_t kTrailingZeros = 3000;

// A program that turns in.wav into out.wav in the working directory, and bytes that the header
// it writes holds (the layout this writer stands for).
struct Writer {
  std::string name;
  // Each must be installed, or the test for this writer is skipped.
  std::vector<std::string> tools;
  std::string command;  // {rate} stands for the sample rate
  // Searched for as raw bytes in the first 1024 bytes of out.wav, so it may hold zero bytes.
  std::string mark;
  uint32_t rate = 44100;
};

using namespace std::string_literals;

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const Writer& writer, std::ostream* os) {
  *os << writer.name;
}

// Leaves b.wav for a second program. The trailing && lets a caller append the next command, which
// then runs only if ffmpeg succeeded.
const std::string kBext = "ffmpeg -v error -i in.wav -c:a pcm_s16le -write_bext 1 b.wav && ";

// Marks with zero bytes need the s suffix, which keeps the full literal length; a plain literal
// would end at the first zero and match just "data" or half of a rate. Numbers in marks are
// little-endian as in the WAV header: 48000 is 0xBB80, hence 80 bb 00 00. The raw stream piped
// into the second sox has no header, so that command has to state rate, channels and sample format
// itself.
std::vector<Writer> Writers() {
  return {
      {"Sox", {"sox"}, "sox in.wav out.wav", "WAVEfmt "},
      // sox learns the length only at the end and leaves sizes past the end of the file.
      {"SoxIntoAPipe",
       {"sox"},
       "sox in.wav -t raw - | sox -t raw -r {rate} -c 2 -b 16 -e signed - -t wav - | cat > out.wav",
       "data\x00\xf0\xff\x7f"s},
      {"Ffmpeg", {"ffmpeg"}, "ffmpeg -v error -i in.wav -c:a pcm_s16le out.wav", "LIST"},
      {"Ffmpeg48kHz",
       {"ffmpeg"},
       "ffmpeg -v error -i in.wav -c:a pcm_s16le out.wav",
       "\x80\xbb\x00\x00"s,
       48000},
      {"FfmpegWriteBext",
       {"ffmpeg"},
       "ffmpeg -v error -i in.wav -c:a pcm_s16le -write_bext 1 out.wav",
       "bext"},
      {"FfmpegRf64Auto",
       {"ffmpeg"},
       "ffmpeg -v error -i in.wav -c:a pcm_s16le -rf64 auto out.wav",
       "WAVEJUNK"},
      {"FfmpegIntoAPipe",
       {"ffmpeg"},
       "ffmpeg -v error -i in.wav -c:a pcm_s16le -f wav - | cat > out.wav",
       "RIFF\xff\xff\xff\xff"s,
       48000},
      {"FlacKeepForeignMetadata",
       {"ffmpeg", "flac"},
       kBext + "flac -s --keep-foreign-metadata b.wav -o b.flac && "
               "flac -s -d --keep-foreign-metadata b.flac -o out.wav",
       "bext"},
      {"SndfileConvertWavex",
       {"sndfile-convert"},
       "sndfile-convert -pcm16 in.wav out.wavex && mv out.wavex out.wav",
       "fmt \x28\x00\x00\x00\xfe\xff"s,
       96000},
      {"GstreamerWavenc",
       {"gst-launch-1.0"},
       "gst-launch-1.0 -q filesrc location=in.wav ! wavparse ! wavenc ! filesink location=out.wav",
       "WAVEfmt "},
      {"WavpackRestore",
       {"ffmpeg", "wavpack", "wvunpack"},
       kBext + "wavpack -q b.wav -o b.wv && wvunpack -q b.wv -o out.wav",
       "bext"},
  };
}

using test::Installed;
using test::RunTool;
using test::ToolRun;

// Replaces every occurrence; `what` must not be empty, because an empty string is found at every
// position.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.replace(at, what.size(), with);
    // Continue after the inserted text, so that a replacement containing `what` is not replaced
    // again.
    at += with.size();
  }
  return text;
}

// The audio a job in this mode must leave: the pattern between the edge zeros, scaled when
// normalized, then the zero frames of the padding.
std::vector<StereoFrame> ExpectedAudio(const std::vector<StereoFrame>& source,
                                       const TrimSettings& s, uint32_t rate) {
  // The source must hold at least 5000 frames, the two edges together, for this range to be valid.
  std::vector<StereoFrame> audio(source.begin() + kLeadingZeros, source.end() - kTrailingZeros);
  if (s.normalize) {
    // The peak is taken from the whole source, before the cut.
    const int32_t gain =
        test::ExpectedGain(test::PeakOf(source), NormalizeLevels()[s.normalizeLevel]);
    for (StereoFrame& f : audio) {
      // The gain is fixed-point with 13 fractional bits, so 8192 leaves a sample as it is and
      // 16384 turns 1000 into 2000. The shift rounds down, also below zero: -3 at gain 4096 gives
      // -2, where a division would give -1.
      f.left = static_cast<int16_t>((int32_t{f.left} * gain) >> 13);
      f.right = static_cast<int16_t>((int32_t{f.right} * gain) >> 13);
    }
  }
  // The silence length counts tenths of a second: 5 at 44100 Hz gives 22050 frames. Multiplying
  // before dividing keeps the remainder of the rate.
  int64_t pad = int64_t{s.endSilenceLength} * rate / 10;
  // Fills up to a multiple of 588 frames, which is 2352 bytes of 16-bit stereo, counting the end
  // silence too. With 177400 frames and no silence the remainder is 412, so 176 are added. The
  // outer modulo yields 0 instead of 588 when the length already fits.
  if (s.track2352) pad += (588 - (static_cast<int64_t>(audio.size()) + pad) % 588) % 588;
  audio.insert(audio.end(), static_cast<size_t>(pad), StereoFrame{0, 0});
  return audio;
}

// What the three independent readers say about a processed file; empty when they have no
// complaint and agree with the expected audio.
std::string ReadersComplaints(const std::string& directory, const std::string& file,
                              const std::vector<StereoFrame>& audio) {
  // Every reader runs even after an earlier one complained, so one failure shows all their
  // verdicts.
  std::ostringstream complaints;
  const ToolRun samples = RunTool(directory, "soxi -s " + file);
  // RunTool merges standard error into the output, so a warning breaks this exact match as well as
  // a wrong count.
  if (samples.status != 0 || samples.output != std::to_string(audio.size()) + "\n") {
    complaints << "soxi: " << samples.output;
  }
  const ToolRun decode = RunTool(directory, "sox " + file + " -t raw decoded.raw");
  if (decode.status != 0 || !decode.output.empty()) complaints << "sox: " << decode.output;
  if (test::ReadFileBytes(directory + "/decoded.raw") != test::FrameBytes(audio)) {
    complaints << "sox decodes other audio\n";
  }
  const ToolRun shntool = RunTool(directory, "shntool info " + file);
  for (const char* line : {"Inconsistent header:        no", "File probably truncated:    no",
                           "Junk appended to file:      no"}) {
    // Each line must appear with its exact spacing. The whole output is added once, at the first
    // line that is absent.
    if (shntool.status != 0 || shntool.output.find(line) == std::string::npos) {
      complaints << "shntool: " << shntool.output;
      break;
    }
  }
  const ToolRun info = RunTool(directory, "sndfile-info " + file);
  // Trouble is looked for in the text as well as in the exit status.
  const bool complains = info.output.find("***") != std::string::npos ||
                         info.output.find("Warning") != std::string::npos ||
                         info.output.find("Error") != std::string::npos;
  // The newline after the number keeps a longer count that begins with the same digits from
  // matching.
  if (info.status != 0 || complains ||
      info.output.find("Frames      : " + std::to_string(audio.size()) + "\n") ==
          std::string::npos) {
    complaints << "sndfile-info: " << info.output;
  }
  return complaints.str();
}

// A file that does not open gives an empty vector, which then differs from the expected audio and
// fails the comparison.
std::vector<StereoFrame> AudioOf(const std::string& path) {
  WavFile wav;
  if (wav.Open(path) != OpenResult::kOk) return {};
  std::vector<StereoFrame> audio(static_cast<size_t>(wav.Frames()));
  wav.ReadFrames(audio, 0, 0, wav.Frames());
  wav.CloseUnchanged();
  return audio;
}

class RealWriter : public testing::TestWithParam<Writer> {};

TEST_P(RealWriter, FileIsTakenCutExactlyAndReadByOtherTools) {
  const Writer& writer = GetParam();
  for (const std::string& tool : writer.tools) {
    // GTEST_SKIP returns from the function it stands in, so these checks have to be in the test
    // body itself.
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  for (const char* reader : {"sox", "soxi", "shntool", "sndfile-info"}) {
    if (!Installed(reader)) GTEST_SKIP() << reader << " is not installed";
  }
  test::TempDir dir;
  test::WavBuilder source;
  source.sampleRate = writer.rate;
  source.frames = test::ZeroFrames(kLeadingZeros);
  // At 44100, 48000 and 96000 Hz this length is no multiple of 588, so track2352 has frames to add
  // when there is no end silence.
  test::Append(source.frames, test::PatternFrames(4 * writer.rate + 1000));
  test::Append(source.frames, test::ZeroFrames(kTrailingZeros));
  dir.Write("in.wav", source.Bytes());
  const std::string command = Replace(writer.command, "{rate}", std::to_string(writer.rate));
  const ToolRun written = RunTool(dir.Path(), command);
  ASSERT_EQ(written.status, 0) << command << "\n" << written.output;
  const std::vector<uint8_t> made = test::ReadFileBytes(dir.File("out.wav"));
  // The minimum keeps the range inside a file shorter than 1024 bytes.
  const std::string header(made.begin(), made.begin() + std::min<size_t>(made.size(), 1024));
  // Fails when an installed program writes another layout than the one listed, since the case
  // would then no longer cover it.
  EXPECT_NE(header.find(writer.mark), std::string::npos) << "not the layout this writer stands for";

  WavFile wav;
  ASSERT_EQ(wav.Open(dir.File("out.wav")), OpenResult::kOk);
  // The count must match the source even where the header gives sizes past the end of the file, as
  // with SoxIntoAPipe.
  EXPECT_EQ(wav.Frames(), static_cast<int32_t>(source.frames.size()));
  EXPECT_EQ(wav.SampleRate(), writer.rate);
  wav.CloseUnchanged();

  // One host and one job serve all modes, so the checks below read the latest entry with back().
  test::RecordingHost host;
  TrimJob job(host);
  for (const test::SettingsMode& mode : test::EveryMode()) {
    SCOPED_TRACE(mode.name);
    // The job changes the file in place, so each mode starts again from the bytes the writer made.
    const std::string path = dir.Write("song.wav", made);
    const test::JobOutcome outcome = test::RunJob(job, path, mode.settings);
    ASSERT_TRUE(outcome.accepted) << host.entries.back().title;
    EXPECT_EQ(host.entries.back().title, "song.wav - Done.");
    EXPECT_EQ(outcome.plan.startCut, kLeadingZeros);
    // endPos is exclusive: of 182400 frames at 44100 Hz it is 179400, the first trailing zero.
    EXPECT_EQ(outcome.plan.endPos, outcome.frames - kTrailingZeros);
    const std::vector<StereoFrame> expected =
        ExpectedAudio(source.frames, mode.settings, writer.rate);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of both byte
    // vectors.
    EXPECT_TRUE(test::FrameBytes(AudioOf(path)) == test::FrameBytes(expected))
        << "the processed file holds other audio";
    EXPECT_EQ(ReadersComplaints(dir.Path(), "song.wav", expected), "");
  }
}

// GoogleTest requires unique test names of letters and digits, so each Writer name has to follow
// that.
INSTANTIATE_TEST_SUITE_P(Writers, RealWriter, testing::ValuesIn(Writers()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
