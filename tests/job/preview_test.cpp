// SPDX-License-Identifier: MIT
// The preview: the analysis and its report (in the words of a preview, which the wording
// module's tests hold), then the file closed unchanged; and a real run afterwards that does what
// the preview said. Scan windows of 2 s keep the fixtures small.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/trim_job.h"
#include "support/frame_pattern.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;

using Bytes = std::vector<uint8_t>;

// What a file is on disk, as far as a reader can tell: its bytes and its times.
struct FileState {
  Bytes bytes;
  int64_t modified = 0;  // nanoseconds
  int64_t accessed = 0;
  int64_t changed = 0;
};

int64_t Nanoseconds(const timespec& time) {
  return time.tv_sec * int64_t{1000000000} + time.tv_nsec;
}

// Its times first: reading the bytes may move the access time.
FileState StateOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return {test::ReadFileBytes(path), Nanoseconds(info.st_mtim), Nanoseconds(info.st_atim),
          Nanoseconds(info.st_ctim)};
}

// Puts the file's times far in the past (access time more than a day behind the clock, so that
// an ordinary read would move it), then returns its state.
FileState AgedStateOf(const std::string& path) {
  const Bytes bytes = test::ReadFileBytes(path);
  const timespec times[2] = {{1000000100, 0}, {1000000000, 0}};
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return {bytes, Nanoseconds(info.st_mtim), Nanoseconds(info.st_atim), Nanoseconds(info.st_ctim)};
}

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename());
  }
  return names;
}

struct PreviewCase {
  std::string name;
  std::function<void(test::WavBuilder&)> fixture;
  std::function<void(TrimSettings&)> adjust;
  bool changesFile = false;  // a run would change the file ("would be cleaned")
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
  *os << c.name;
}

TrimSettings SettingsOf(const PreviewCase& c) {
  TrimSettings settings = test::ShortWindowSettings();
  if (c.adjust) c.adjust(settings);
  return settings;
}

// A chunk of 256 bytes in front of the data: the audio starts at byte 300.
void AddList(test::WavBuilder& wav) {
  wav.chunksBeforeData.push_back({"LIST", Bytes(248, 0x4C)});
}

// Leading silence, a remnant and a gap of 200 frames (StartCut 3 200), the track, 1 000 zero
// frames at the end.
std::vector<StereoFrame> SilenceAround(size_t frames, StereoFrame track = kTone) {
  return Pattern(
      {{1000, kZero}, {2000, kTone}, {200, kZero}, {frames - 4200, track}, {1000, kZero}});
}

// The track with one frame at the given peak in its middle.
std::vector<StereoFrame> PeakFrames(int16_t peak) {
  return Pattern({{100000, kTone}, {1, {peak, static_cast<int16_t>(-peak)}}, {99999, kTone}});
}

std::vector<PreviewCase> PreviewCases() {
  const auto tone = [](size_t frames) {
    return [frames](test::WavBuilder& w) { w.frames = Pattern({{frames, kTone}}); };
  };
  return {
      {.name = "NothingToDo", .fixture = tone(200000), .adjust = nullptr, .changesFile = false},
      {.name = "CutsAtBothEnds",
       .fixture = [](auto& w) { w.frames = SilenceAround(200000); },
       .adjust = nullptr,
       .changesFile = true},
      {.name = "SilenceBeyondTheScanLength",
       .fixture =
           [](auto& w) {
             w.frames = Pattern({{200000, kZero}});
           },
       .adjust = nullptr,
       .changesFile = true},
      {.name = "Compaction",
       .fixture =
           [](auto& w) {
             AddList(w);
             w.frames = Pattern({{200000, kTone}});
           },
       .adjust = [](TrimSettings& s) { s.compactFile = true; },
       .changesFile = true},
      {.name = "AlreadyCompacted",
       .fixture = tone(200000),
       .adjust = [](TrimSettings& s) { s.compactFile = true; },
       .changesFile = false},
      {.name = "OnlyTrailingBytes",
       .fixture =
           [](auto& w) {
             w.frames = Pattern({{200000, kTone}});
             w.trailing = Bytes(2048, 0xAB);
           },
       .adjust = nullptr,
       .changesFile = false},
      {.name = "Normalization",
       .fixture = [](auto& w) { w.frames = PeakFrames(16383); },
       .adjust = [](TrimSettings& s) { s.normalize = true; },
       .changesFile = true},
      {.name = "NegativeGain",
       .fixture = [](auto& w) { w.frames = PeakFrames(31655); },
       .adjust =
           [](TrimSettings& s) {
             s.normalize = true;
             s.normalizeLevel = 3;
           },
       .changesFile = true},
      {.name = "AlreadyNormalized",
       .fixture = [](auto& w) { w.frames = PeakFrames(32767); },
       .adjust = [](TrimSettings& s) { s.normalize = true; },
       .changesFile = false},
      {.name = "EndSilence",
       .fixture = tone(200000),
       .adjust = [](TrimSettings& s) { s.endSilenceLength = 5; },
       .changesFile = true},
      {.name = "SectorPadding",
       .fixture = tone(200000),
       .adjust = [](TrimSettings& s) { s.track2352 = true; },
       .changesFile = true},
      {.name = "AlreadyWholeSectors",
       .fixture = tone(588 * 340),
       .adjust = [](TrimSettings& s) { s.track2352 = true; },
       .changesFile = false},
      // A fade-in of 300 quiet frames after the digital cut, and a fade-out before it.
      {.name = "AnalogSilence",
       .fixture =
           [](auto& w) {
             w.frames = Pattern({{1000, kZero},
                                 {300, {20, -20}},
                                 {197400, kTone},
                                 {300, {20, -20}},
                                 {1000, kZero}});
           },
       .adjust = [](TrimSettings& s) { s.silenceIsDigital = false; },
       .changesFile = true},
      {.name = "Everything",
       .fixture =
           [](auto& w) {
             AddList(w);
             w.frames = SilenceAround(200000, {16000, -16000});
             w.trailing = Bytes(100, 0xAB);
           },
       .adjust =
           [](TrimSettings& s) {
             s.compactFile = true;
             s.normalize = true;
             s.track2352 = true;
             s.endSilenceLength = 10;
           },
       .changesFile = true},
  };
}

// The case's file, written afresh for each test, and a job to run it.
class Preview : public testing::TestWithParam<PreviewCase> {
 protected:
  void SetUp() override {
    test::WavBuilder wav;
    GetParam().fixture(wav);
    path_ = dir_.Write("t.wav", wav.Bytes());
  }

  test::TempDir dir_;
  std::string path_;
  test::RecordingHost host_;
  TrimJob job_{host_};
};

// The files in the file's folder and in the journals' folder.
std::set<std::string> FilesAround(const std::string& folder) {
  std::set<std::string> files = FilesIn(folder);
  if (std::filesystem::exists(JournalDirectory())) {
    for (const std::string& name : FilesIn(JournalDirectory())) files.insert("journal/" + name);
  }
  return files;
}

TEST_P(Preview, ReportsAndLeavesTheFileAsItWas) {
  const PreviewCase& c = GetParam();
  const FileState before = AgedStateOf(path_);
  const std::set<std::string> filesBefore = FilesAround(dir_.Path());

  EXPECT_TRUE(job_.PreviewFile(path_, SettingsOf(c)));

  ASSERT_EQ(host_.entries.size(), 1u);
  ASSERT_EQ(host_.results.size(), 1u);
  const FileReport& report = host_.results[0];
  EXPECT_TRUE(report.preview);
  EXPECT_EQ(report.outcome, FileOutcome::kPreviewed);
  ASSERT_TRUE(report.plan);
  EXPECT_EQ(report.plan->nothingChanged, !c.changesFile);
  EXPECT_EQ(host_.completedTexts, std::vector<std::string>{host_.EntryText(0)});
  EXPECT_EQ(host_.pictures.size(), 1u);
  EXPECT_FALSE(job_.Busy());
  const FileState after = StateOf(path_);
  EXPECT_TRUE(after.bytes == before.bytes) << "file bytes differ";
  EXPECT_EQ(after.modified, before.modified);
  EXPECT_EQ(after.accessed, before.accessed);
  EXPECT_EQ(after.changed, before.changed);
  EXPECT_EQ(FilesAround(dir_.Path()), filesBefore);  // no journal, no temporary file
}

// A real run afterwards, with the same settings, does what the preview said: the same cut
// points, padding and gain, the same plan in its report, the same picture.
TEST_P(Preview, RealRunAfterwardsDoesWhatItSaid) {
  const TrimSettings settings = SettingsOf(GetParam());
  ASSERT_TRUE(job_.PreviewFile(path_, settings));
  const TrimPlan previewed = job_.Plan();
  const double previewedGain = job_.Wav().GainDb();
  ASSERT_TRUE(job_.AnalyzeFile(path_, settings));
  const TrimPlan planned = job_.Plan();
  const double plannedGain = job_.Wav().GainDb();
  job_.ApplyPlan();

  EXPECT_EQ(planned.startCut, previewed.startCut);
  EXPECT_EQ(planned.endPos, previewed.endPos);
  EXPECT_EQ(planned.padFrames, previewed.padFrames);
  EXPECT_EQ(planned.nothingChanged, previewed.nothingChanged);
  EXPECT_EQ(plannedGain, previewedGain);
  EXPECT_EQ(planned, previewed) << "one plan, whatever the mode: its edit and pictures too";
  ASSERT_EQ(host_.results.size(), 2u);
  EXPECT_TRUE(host_.results[0].preview);
  EXPECT_FALSE(host_.results[1].preview);
  EXPECT_EQ(host_.results[1].plan, host_.results[0].plan);
  EXPECT_EQ(host_.results[1].outcome,
            previewed.nothingChanged ? FileOutcome::kNothingToDo : FileOutcome::kCleaned);
  ASSERT_EQ(host_.pictures.size(), 2u);
  EXPECT_EQ(host_.pictures[1], host_.pictures[0]);
}

INSTANTIATE_TEST_SUITE_P(EveryPlanKind, Preview, testing::ValuesIn(PreviewCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// A file that a real run would refuse gets the same refusal, and no picture.
TEST(PreviewRefusal, SameTitleAsARealRunAndNoPicture) {
  test::TempDir dir;
  test::WavBuilder mono;
  mono.channels = 1;
  mono.frames = Pattern({{200000, kTone}});
  test::WavBuilder tooSmall;
  tooSmall.frames = Pattern({{1000, kTone}});
  const std::string monoPath = dir.Write("mono.wav", mono.Bytes());
  const std::string smallPath = dir.Write("small.wav", tooSmall.Bytes());
  const std::string lockedPath = dir.Write("locked.wav", tooSmall.Bytes());
  ASSERT_EQ(::chmod(lockedPath.c_str(), 0444), 0);
  TrimSettings settings;
  for (const std::string& path : {monoPath, smallPath, lockedPath}) {
    SCOPED_TRACE(path);
    const FileState before = AgedStateOf(path);
    test::RecordingHost previewHost;
    test::RecordingHost runHost;
    TrimJob preview(previewHost);
    TrimJob run(runHost);

    EXPECT_FALSE(preview.PreviewFile(path, settings));
    EXPECT_FALSE(run.AnalyzeFile(path, settings));

    ASSERT_EQ(previewHost.entries.size(), 1u);
    EXPECT_EQ(previewHost.EntryText(0), runHost.EntryText(0));
    EXPECT_EQ(previewHost.completed, 1);
    EXPECT_TRUE(previewHost.pictures.empty());
    EXPECT_FALSE(preview.Busy());
    EXPECT_TRUE(StateOf(path).bytes == before.bytes);
    EXPECT_EQ(StateOf(path).modified, before.modified);
  }
}

// ProcessFile in preview mode is PreviewFile; the job takes the next file as usual.
TEST(PreviewMode, ProcessFileThenARealRun) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = SilenceAround(200000);
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("t.wav", original);
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  test::RecordingHost host;
  TrimJob job(host);

  job.ProcessFile(path, settings, JobMode::kPreview);
  EXPECT_TRUE(test::ReadFileBytes(path) == original);
  job.ProcessFile(path, settings);

  ASSERT_EQ(host.results.size(), 2u);
  EXPECT_EQ(host.results[0].outcome, FileOutcome::kPreviewed);
  EXPECT_EQ(host.results[1].outcome, FileOutcome::kCleaned);
  EXPECT_EQ(test::ReadFileBytes(path).size(),
            original.size() - 4 * 1000);  // the end cut, truncated
}

}  // namespace
}  // namespace quorvel
