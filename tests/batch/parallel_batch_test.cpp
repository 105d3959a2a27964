// SPDX-License-Identifier: MIT
// Several files at a time tell the same as one at a time, also when one file is named three ways.

#include "batch/parallel_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

// 16-bit stereo at 8 kHz: 3 s of tone, then 5 s of zero frames. With a 2-second window at the
// end and no trim at the start, each run cuts another 2 s of the silence, the third run the last
// second: every edit of the file reports something else, so their order shows.
std::vector<uint8_t> SongBytes() {
  const test::FormatLayout layout{SampleKind::kSignedInt, 2, 2, 8000, false, false};
  test::FormatFile file;
  file.layout = layout;
  for (const std::vector<uint8_t>& part :
       {test::ToneAudio(layout, 24000, 0.4), test::SilentAudio(layout, 40000)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  return file.Bytes();
}

std::vector<test::RecordingHost::Entry> EntriesOf(const std::vector<std::string>& paths,
                                                  int workers) {
  TrimSettings settings = test::ShortWindowSettings();
  settings.trimBegin = false;
  test::RecordingHost host;
  size_t notProcessed = 0;
  ProcessFilesInParallel(paths, workers, host, settings, JobMode::kApply, notProcessed);
  EXPECT_EQ(notProcessed, 0u);
  return host.entries;
}

bool operator==(const test::RecordingHost::Entry& a, const test::RecordingHost::Entry& b) {
  return a.title == b.title && a.details == b.details;
}

// A file, its hard link and a symbolic link to it, with another file between them: the three
// edits of the one file run in the order of the paths, as one at a time, every time. Whichever
// worker wakes first when the first edit is done, the one that waited longest goes next.
TEST(ParallelBatch, EditsOfOneFileNamedThreeWaysRunInTheOrderOfTheirPaths) {
  test::TempDir dir;
  const std::vector<std::string> paths = {dir.File("song.wav"), dir.File("link.wav"),
                                          dir.File("other.wav"), dir.File("symlink.wav")};
  const auto writeFiles = [&] {
    for (const char* name : {"song.wav", "link.wav", "other.wav", "symlink.wav"}) {
      std::filesystem::remove(dir.File(name));
    }
    dir.Write("song.wav", SongBytes());
    std::filesystem::create_hard_link(dir.File("song.wav"), dir.File("link.wav"));
    dir.Write("other.wav", SongBytes());
    std::filesystem::create_symlink("song.wav", dir.File("symlink.wav"));
  };
  writeFiles();
  const std::vector<test::RecordingHost::Entry> serial = EntriesOf(paths, 1);
  ASSERT_EQ(serial.size(), 4u);
  EXPECT_NE(serial[1].details, serial[3].details) << "the second and third edits differ";
  const std::vector<uint8_t> edited = test::ReadFileBytes(dir.File("song.wav"));
  // The order is decided by construction; repeated runs show that no waking order upsets it.
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    writeFiles();
    const std::vector<test::RecordingHost::Entry> parallel = EntriesOf(paths, 4);
    ASSERT_EQ(parallel.size(), serial.size());
    for (size_t i = 0; i < serial.size(); ++i) {
      EXPECT_TRUE(parallel[i] == serial[i]) << "entry " << i << ": " << parallel[i].title;
    }
    EXPECT_TRUE(test::ReadFileBytes(dir.File("song.wav")) == edited);
  }
}

// A host that hands other settings over at its first chance, and asks for a stop once
// `stopAfter` files are told.
class SteeringHost : public test::RecordingHost {
 public:
  void RefreshSettings(TrimSettings& settings) override {
    ++refreshes;
    if (replacement) settings = *replacement;
    replacement.reset();
  }
  bool ShouldStop() override { return completed >= stopAfter; }

  std::optional<TrimSettings> replacement;
  int stopAfter = 1000;
  int refreshes = 0;
};

std::vector<std::string> Songs(test::TempDir& dir, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string name = "song" + std::to_string(i) + ".wav";
    dir.Write(name, SongBytes());
    paths.push_back(dir.File(name));
  }
  return paths;
}

// One worker and several: the same entries, the same pictures under the same entries, the front
// end's own entry in its place, and the settings the host hands over before the first file.
TEST(ParallelBatch, SeveralWorkersTellWhatOneTellsPicturesAndOwnEntriesIncluded) {
  std::vector<std::vector<test::RecordingHost::Entry>> entries;
  std::vector<std::vector<EndsPicture>> pictures;
  std::vector<std::vector<size_t>> pictureEntries;
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    test::TempDir dir;
    std::vector<std::string> paths = Songs(dir, 5);
    paths.insert(paths.begin() + 2, dir.File("empty folder"));
    SteeringHost host;
    TrimSettings noEnd = test::ShortWindowSettings();
    noEnd.trimEnd = false;
    host.replacement = noEnd;
    TrimJob job(host);
    FileRun run{paths, workers, test::ShortWindowSettings(), JobMode::kApply,
                [&](JobHost& to, const std::string& path) {
                  if (path != dir.File("empty folder")) return false;
                  FileReport folder;
                  folder.kind = EntryKind::kFolder;
                  folder.path = path;
                  to.EntryStarted(folder);
                  folder.finished = true;
                  folder.outcome = FileOutcome::kRefused;
                  folder.refusal = RefusalCode::kNoWavFiles;
                  to.FileFinished(folder);
                  to.EntryComplete();
                  return true;
                }};
    FileRunEnd end;
    ProcessFileRun(run, job, host, end);
    EXPECT_TRUE(end.notProcessed.empty());
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(run.settings, noEnd) << "the run ends with the settings it was handed";
    ASSERT_EQ(host.entries.size(), 6u);
    EXPECT_EQ(host.entries[2].title, "empty folder - No WAV files in this folder.");
    // The songs end in silence, which only the end's trim would have cut.
    for (const size_t i : {0, 1, 3, 4, 5}) {
      EXPECT_EQ(host.entries[i].title,
                "song" + std::to_string(i < 2 ? i : i - 1) + ".wav - No silence found.");
    }
    EXPECT_EQ(host.pictures.size(), 5u);
    entries.push_back(host.entries);
    pictures.push_back(host.pictures);
    pictureEntries.push_back(host.pictureEntries);
  }
  for (size_t i = 0; i < entries[0].size(); ++i) {
    EXPECT_TRUE(entries[0][i] == entries[1][i]) << "entry " << i;
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
  EXPECT_EQ(pictureEntries[0], pictureEntries[1]);
  EXPECT_EQ(pictureEntries[0], (std::vector<size_t>{1, 2, 4, 5, 6}));
}

// A stop request: the files told are those done, the others are named as left alone, in order.
TEST(ParallelBatch, AStopNamesTheFilesItLeftAlone) {
  for (const int workers : {1, 2}) {
    SCOPED_TRACE(workers);
    test::TempDir dir;
    FileRun run{Songs(dir, 12), workers, test::ShortWindowSettings(), JobMode::kApply, {}};
    SteeringHost host;
    host.stopAfter = 2;
    TrimJob job(host);
    FileRunEnd end;
    ProcessFileRun(run, job, host, end);
    ASSERT_GE(host.entries.size(), 2u);
    // One at a time stops at once; two workers let the files under way finish (at most the
    // lookahead of two per worker).
    if (workers == 1) {
      EXPECT_EQ(host.entries.size(), 2u);
    }
    EXPECT_LE(host.entries.size(), 2u + 4u);
    std::vector<size_t> left;
    for (size_t i = host.entries.size(); i < run.paths.size(); ++i) left.push_back(i);
    EXPECT_EQ(end.notProcessed, left);
    for (size_t i = 0; i < host.entries.size(); ++i) {
      EXPECT_EQ(host.entries[i].title, "song" + std::to_string(i) + ".wav - Done.");
    }
    for (const size_t i : left) {
      EXPECT_TRUE(test::ReadFileBytes(run.paths[i]) == SongBytes()) << "file " << i << " untouched";
    }
  }
}

}  // namespace
}  // namespace quorvel
