// SPDX-License-Identifier: MIT
// A file whose audio fits in 16 MiB and whose edit reads all of it anyway is read once: the
// search, the peak and the rewrite take their frames from memory. Counted by the bytes this
// process reads (rchar of /proc/self/io), which nothing else of the test reads meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

int64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

constexpr int64_t kBound = int64_t{16} << 20;

struct ReadCase {
  const char* name;
  int64_t frames;  // of 16-bit stereo, between 1.5 s of silence at each end
  test::EditChoices edit;
  // The bytes read by the analysis and the edit, in audio bytes (at most `most`, at least `least`).
  double least;
  double most;
};

const ReadCase kCases[] = {
    {"SmallFileNormalizedAndCompacted", 1100000, {.compact = true, .normalize = true}, 1.0, 1.1},
    {"SmallFileCompacted", 1100000, {.compact = true}, 1.0, 1.1},
    // The audio (and its silence) of exactly 16 MiB, and one frame more: the peak pass and the
    // rewrite read it again.
    {"AtTheBound", kBound / 4, {.compact = true, .normalize = true}, 1.0, 1.1},
    {"OneFrameMore", kBound / 4 + 1, {.compact = true, .normalize = true}, 2.0, 2.4},
    // A trim reads its windows only (2 s at each end).
    {"TrimOnly", 1100000, {}, 0.0, 0.5},
};

TEST(ReadOnce, ASmallFileIsReadOnceForTheWholeEdit) {
  for (const ReadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WavBuilder wav;
    wav.frames = test::ZeroFrames(66150);
    test::Append(wav.frames, test::PatternFrames(static_cast<size_t>(c.frames - 2 * 66150)));
    test::Append(wav.frames, test::ZeroFrames(66150));
    const std::string path = dir.Write("song.wav", wav.Bytes());
    const int64_t audioBytes = c.frames * 4;
    test::RecordingHost host;
    TrimJob job(host);
    const int64_t before = BytesReadSoFar();
    ASSERT_GE(before, 0) << "no /proc/self/io";
    ASSERT_TRUE(job.AnalyzeFile(path, test::EditSettings(c.edit)));
    job.ApplyPlan();
    const double read = static_cast<double>(BytesReadSoFar() - before) / audioBytes;
    EXPECT_GE(read, c.least);
    EXPECT_LE(read, c.most);
    EXPECT_EQ(host.results.at(0).outcome, FileOutcome::kCleaned);
  }
}

}  // namespace
}  // namespace quorvel
