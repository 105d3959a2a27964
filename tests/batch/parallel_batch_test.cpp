// SPDX-License-Identifier: MIT
// Several files at a time tell the same as one at a time, also when one file is named three ways.

#include "batch/parallel_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace quorvel
