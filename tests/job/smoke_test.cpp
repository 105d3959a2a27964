// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// Sends a WAV file with silence at both ends through the whole trim job and checks the log entry
// against the bytes left on disk.
TEST(TrimJobSmoke, TrimsSilenceAtBothEnds) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(1000);
  test::Append(wav.frames, test::ToneFrames(900000));
  test::Append(wav.frames, test::ZeroFrames(500));
  const std::string path = dir.Write("song.wav", wav.Bytes());
  test::RecordingHost host;
  TrimSettings settings;
  TrimJob job(host);
  job.ProcessFile(path, settings);
  EXPECT_EQ(host.EntryText(0),
            "song.wav - Done.\n"
            "  0.02s (1000 samples) has been removed from the beginning.\n"
            "  0.01s (500 samples) has been removed from the end.\n"
            "  WAV has been truncated (2.0Kb recovered).\n");
  auto bytes = test::ReadFileBytes(path);
  // The 500 end frames (2000 bytes) leave the file, but the 4000 bytes cut at the beginning stay
  // in it, taken over by the fmt chunk, whose size grows to 16 + 4000.
  EXPECT_EQ(bytes.size(), 44u + 4000 + 3600000);
  EXPECT_EQ(test::ReadInt32(bytes, 16), 4016);
}

}  // namespace
}  // namespace quorvel
