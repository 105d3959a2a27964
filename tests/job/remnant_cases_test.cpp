// SPDX-License-Identifier: MIT
// Files whose cuts take music as the remnant of a neighbouring track, with the default settings:
// a song that begins with 6 s of music before a 5 ms zero gap, an edited podcast (float) whose
// jingles stand around gaps of 0.3 s of zeros, and a final chord after a break of 100 ms. Each
// says what of its cuts is audio, in a run and in a preview, and its picture marks that audio;
// with RemoveRemnants=0 the music stays and only the silence at the edges goes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/committed_wav.h"
#include "support/format_wav.h"
#include "support/frame_pattern.h"
#include "support/music_synth.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kCdRate = 44100;
constexpr int32_t kCdWindow = 440992;  // 10 s at 44 100 Hz, in whole slices

// A sine of about -6 dBFS on both channels, started off its zero crossing so that no frame of it
// is zero.
std::vector<StereoFrame> Sine(size_t frames, double hertz) {
  std::vector<StereoFrame> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    const auto s =
        static_cast<int16_t>(std::lround(16384 * std::sin(0.5 + 2 * kPi * hertz * i / kCdRate)));
    out[i] = {s, s};
  }
  return out;
}

// A chord of three notes that dies away, its last frame still well above zero.
std::vector<StereoFrame> Chord(size_t frames) {
  std::vector<StereoFrame> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kCdRate;
    const double level = 9000 * std::exp(-t * 0.4);
    const double sum = std::sin(0.5 + 2 * kPi * 261.6 * t) + std::sin(1.0 + 2 * kPi * 329.6 * t) +
                       std::sin(1.5 + 2 * kPi * 392.0 * t);
    const auto s = static_cast<int16_t>(std::lround(level * (sum + 3.2) / 2));  // never 0
    out[i] = {s, static_cast<int16_t>(-s)};
  }
  return out;
}

// sox -n -r 44100 -b 16 -c 2 a.wav synth 6 sine 440 gain -6; 5 ms of zeros; 34 s of 550 Hz.
std::vector<StereoFrame> Song() {
  return test::Concat(test::Concat(Sine(6 * kCdRate, 440), test::ZeroFrames(220)),
                      Sine(34 * kCdRate, 550));
}

// 30 s of music, a break of 100 ms of zeros, then a final chord of 4 s.
std::vector<StereoFrame> FinalChord() {
  std::vector<StereoFrame> frames = test::MusicFrames(30 * kCdRate);
  test::Append(frames, test::ZeroFrames(4410));
  test::Append(frames, Chord(4 * kCdRate));
  return frames;
}

// The edited podcast episode: mono 32-bit float at 48 kHz, an 8 s jingle, 0.3 s of zeros, 50 s
// of speech, 0.3 s of zeros and a 7 s outro; no sample of the sound is 0.
constexpr int32_t kPodcastRate = 48000;
constexpr int32_t kJingle = 8 * kPodcastRate;
constexpr int32_t kPause = 14400;  // 0.3 s
constexpr int32_t kSpeech = 50 * kPodcastRate;
constexpr int32_t kOutro = 7 * kPodcastRate;
constexpr int32_t kPodcastFrames = kJingle + kPause + kSpeech + kPause + kOutro;
constexpr int32_t kPodcastWindow = 10 * kPodcastRate;

std::vector<uint8_t> PodcastBytes() {
  test::FormatFile file;
  file.layout = {SampleKind::kFloat, 4, 1, kPodcastRate};
  const auto sound = [&](int32_t frames, double hertz, double level) {
    for (int32_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / kPodcastRate;
      const double tone =
          std::sin(0.3 + 2 * kPi * hertz * t) * (0.6 + 0.3 * std::sin(2 * kPi * 3 * t));
      test::PutSample(file.audio, file.layout, level * (tone + 1.05));
    }
  };
  const auto pause = [&] {
    for (int32_t i = 0; i < kPause; ++i) test::PutSample(file.audio, file.layout, 0.0);
  };
  sound(kJingle, 660, 0.3);
  pause();
  sound(kSpeech, 180, 0.2);
  pause();
  sound(kOutro, 520, 0.3);
  return file.Bytes();
}

std::vector<uint8_t> CdBytes(std::vector<StereoFrame> frames) {
  test::WavBuilder wav;
  wav.frames = std::move(frames);
  return wav.Bytes();
}

TrimSettings KeepingRemnants() {
  TrimSettings settings;
  settings.removeRemnants = false;
  return settings;
}

struct RemnantFile {
  std::string name;
  std::function<std::vector<uint8_t>()> bytes;
  TrimSettings settings;
  int64_t startCut;
  int64_t endPos;
  RemnantCut startRemnant;  // the audio's frames, its gap's, and its first frame
  RemnantCut endRemnant;
  // The removed audio in the pictures' windows, [begin, end) of each; {0, 0}: none.
  std::pair<int32_t, int32_t> startPicture;
  std::pair<int32_t, int32_t> endPicture;
  std::vector<std::string> runLines;
  std::vector<std::string> previewLines;
};

void PrintTo(const RemnantFile& c, std::ostream* os) {
  *os << c.name;
}

std::vector<RemnantFile> Files() {
  constexpr int32_t kSongFrames = 40 * kCdRate + 220;
  constexpr int32_t kChordFrames = 34 * kCdRate + 4410;
  const int32_t chordKeep = 30 * kCdRate - (kChordFrames - kCdWindow);  // window frames kept
  const std::vector<std::string> unchanged;
  return {
      {"Song",
       [] { return CdBytes(Song()); },
       TrimSettings{},
       6 * kCdRate + 220,
       kSongFrames,
       {6 * kCdRate, 220, 0},
       {},
       {0, 6 * kCdRate},
       {0, 0},
       {"6.00s (264820 samples) has been removed from the beginning.",
        "Of it, 6.00s (264600 samples) is audio before a 0.00s (220 samples) silent gap, taken for "
        "the end of another track."},
       {"6.00s (264820 samples) would be removed from the beginning.",
        "Of it, 6.00s (264600 samples) would be audio before a 0.00s (220 samples) silent gap, "
        "taken for the end of another track."}},
      {"SongKeepingRemnants",
       [] { return CdBytes(Song()); },
       KeepingRemnants(),
       0,
       kSongFrames,
       {},
       {},
       {0, 0},
       {0, 0},
       unchanged,
       unchanged},
      {"Podcast",
       PodcastBytes,
       TrimSettings{},
       kJingle + kPause,
       kPodcastFrames - kOutro - kPause,
       {kJingle, kPause, 0},
       {kOutro, kPause, kPodcastFrames - kOutro},
       {0, kJingle},
       {kPodcastWindow - kOutro, kPodcastWindow},
       {"8.30s (398400 samples) has been removed from the beginning.",
        "Of it, 8.00s (384000 samples) is audio before a 0.30s (14400 samples) silent gap, taken "
        "for the end of another track.",
        "7.30s (350400 samples) has been removed from the end.",
        "Of it, 7.00s (336000 samples) is audio after a 0.30s (14400 samples) silent gap, taken "
        "for the start of another track.",
        "WAV has been truncated (1368.8Kb recovered)."},
       {"8.30s (398400 samples) would be removed from the beginning.",
        "Of it, 8.00s (384000 samples) would be audio before a 0.30s (14400 samples) silent gap, "
        "taken for the end of another track.",
        "7.30s (350400 samples) would be removed from the end.",
        "Of it, 7.00s (336000 samples) would be audio after a 0.30s (14400 samples) silent gap, "
        "taken for the start of another track.",
        "WAV would be truncated (1368.8Kb would be recovered)."}},
      {"PodcastKeepingRemnants",
       PodcastBytes,
       KeepingRemnants(),
       0,
       kPodcastFrames,
       {},
       {},
       {0, 0},
       {0, 0},
       unchanged,
       unchanged},
      {"FinalChord",
       [] { return CdBytes(FinalChord()); },
       TrimSettings{},
       0,
       30 * kCdRate,
       {},
       {4 * kCdRate, 4410, 30 * kCdRate + 4410},
       {0, 0},
       {chordKeep + 4410, kCdWindow},
       {"4.10s (180810 samples) has been removed from the end.",
        "Of it, 4.00s (176400 samples) is audio after a 0.10s (4410 samples) silent gap, taken for "
        "the start of another track.",
        "WAV has been truncated (706.3Kb recovered)."},
       {"4.10s (180810 samples) would be removed from the end.",
        "Of it, 4.00s (176400 samples) would be audio after a 0.10s (4410 samples) silent gap, "
        "taken for the start of another track.",
        "WAV would be truncated (706.3Kb would be recovered)."}},
      {"FinalChordKeepingRemnants",
       [] { return CdBytes(FinalChord()); },
       KeepingRemnants(),
       0,
       kChordFrames,
       {},
       {},
       {0, 0},
       {0, 0},
       unchanged,
       unchanged},
  };
}

class RemnantFiles : public testing::TestWithParam<RemnantFile> {};

TEST_P(RemnantFiles, SayWhatOfTheirCutsIsAudio) {
  const RemnantFile& c = GetParam();
  test::TempDir dir;
  const std::vector<uint8_t> original = c.bytes();
  const std::string path = dir.Write("t.wav", original);
  for (const JobMode mode : {JobMode::kPreview, JobMode::kApply}) {
    SCOPED_TRACE(mode == JobMode::kPreview ? "preview" : "run");
    test::RecordingHost host;
    TrimJob job(host);
    job.ProcessFile(path, c.settings, mode);
    ASSERT_EQ(host.results.size(), 1u);
    ASSERT_TRUE(host.results[0].plan);
    const TrimPlan& plan = *host.results[0].plan;
    EXPECT_EQ(plan.startCut, c.startCut);
    EXPECT_EQ(plan.endPos, c.endPos);
    EXPECT_EQ(plan.startRemnant, c.startRemnant);
    EXPECT_EQ(plan.endRemnant, c.endRemnant);
    EXPECT_EQ(plan.TakesRemnant(), c.startRemnant.audioFrames + c.endRemnant.audioFrames > 0);
    EXPECT_EQ(host.entries[0].details, mode == JobMode::kPreview ? c.previewLines : c.runLines);
    ASSERT_EQ(host.pictures.size(), 1u);
    const EndsPicture& ends = host.pictures[0];
    ASSERT_TRUE(ends.start && ends.end);
    EXPECT_EQ(std::pair(ends.start->remnantBegin, ends.start->remnantEnd), c.startPicture);
    EXPECT_EQ(std::pair(ends.end->remnantBegin, ends.end->remnantEnd), c.endPicture);
  }
  // Without the rule nothing here is silence at an edge: every byte stays.
  if (!c.settings.removeRemnants) {
    EXPECT_TRUE(test::ReadFileBytes(path) == original);
  }
}

INSTANTIATE_TEST_SUITE_P(Reproducers, RemnantFiles, testing::ValuesIn(Files()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// Without the rule the silence at each edge still goes, up to the first frame that is not
// silent, and the remnant with its gap stays: digital silence, and analog silence with its
// refinement past quiet frames.
TEST(KeepingRemnants, OnlyTheSilenceAtTheEdgesGoes) {
  using test::Pattern;
  const std::vector<StereoFrame> track = test::MusicFrames(25 * kCdRate);
  const auto around = [&](const std::vector<StereoFrame>& edge) {
    std::vector<StereoFrame> frames = edge;
    test::Append(frames, Sine(kCdRate, 440));  // a remnant of 1 s before a gap of 10 ms
    test::Append(frames, test::ZeroFrames(441));
    test::Append(frames, track);
    test::Append(frames, test::ZeroFrames(441));  // and one after the track
    test::Append(frames, Sine(kCdRate, 550));
    test::Append(frames, edge);
    return frames;
  };
  const struct {
    const char* name;
    std::vector<StereoFrame> edge;  // the silence at both edges
    bool digital;
    std::vector<std::string> lines;
  } cases[] = {
      {"digital",
       test::ZeroFrames(22050),
       true,
       {"0.50s (22050 samples) has been removed from the beginning.",
        "0.50s (22050 samples) has been removed from the end.",
        "WAV has been truncated (86.1Kb recovered)."}},
      {"analog",
       Pattern({{100, test::kZero}, {21950, {20, -20}}}),
       false,
       {"0.50s (22050 samples) has been removed from the beginning.",
        "0.50s (22050 samples) has been removed from the end.",
        "WAV has been truncated (86.1Kb recovered)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WavBuilder wav;
    wav.frames = around(c.edge);
    const std::vector<uint8_t> original = wav.Bytes();
    const std::string path = dir.Write("t.wav", original);
    TrimSettings settings = KeepingRemnants();
    settings.silenceIsDigital = c.digital;
    test::RecordingHost host;
    TrimJob job(host);
    job.ProcessFile(path, settings);
    ASSERT_EQ(host.results.size(), 1u);
    EXPECT_EQ(host.entries[0].details, c.lines);
    const auto frames = static_cast<int32_t>(wav.frames.size());
    EXPECT_TRUE(test::ReadFileBytes(path) ==
                test::CommittedWav(original, 44 + 4 * 22050,
                                   test::Slice(wav.frames, 22050, frames - 22050)))
        << "the remnants and their gaps are kept";
  }
}

}  // namespace
}  // namespace quorvel
