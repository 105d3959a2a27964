// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "platform/io_error.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::WavBuilder;

// Makes engine calls fail and checks the error raised, the state of the engine and the bytes left
// on disk. Failures come from bad paths, from files shortened after Open and from a limit on the
// file size; CaughtIoError turns the exception into a code and text to compare. An I/O error
// closes the engine, and ExpectReadyForTheNextFile shows that it can open another file. Misuse
// raises std::logic_error instead and leaves the engine open or closed as it was.
std::vector<uint8_t> CanonicalBytes(size_t frames) {
  WavBuilder w;
  w.frames = test::PatternFrames(frames);
  return w.Bytes();
}

// Runs `call`, which is to raise a IoError, and returns its code and text.
std::pair<int, std::string> CaughtIoError(const std::function<void()>& call) {
  // Another type of exception passes through and fails the test. If nothing is raised, the code 0
  // returned below matches none of the expected codes.
  try {
    call();
  } catch (const IoError& error) {
    return {error.Code(), error.what()};
  }
  ADD_FAILURE() << "no I/O error raised";
  return {0, ""};
}

// After an I/O error the engine is closed and takes the next file.
void ExpectReadyForTheNextFile(WavFile& wav, const test::TempDir& dir) {
  EXPECT_FALSE(wav.IsOpen());
  const std::string next = dir.Write("next.wav", CanonicalBytes(3));
  ASSERT_EQ(wav.Open(next), OpenResult::kOk);
  EXPECT_EQ(wav.Frames(), 3);
  // Here -1 means not measured: no peak is carried over from the file before.
  EXPECT_EQ(wav.Peak(), -1);
  wav.CloseUnchanged();
}

TEST(WavIoError, OpenFailuresAreRaisedAndLeaveTheEngineClosed) {
  test::TempDir dir;
  dir.Write("plain.wav", CanonicalBytes(2));
  struct Case {
    std::string path;
    int code;
    const char* text;
  };
  // The second path treats a regular file as a directory, the third is a directory itself, and the
  // last has a name of 300 characters, beyond the 255 that common Linux file systems allow.
  const Case cases[] = {
      {dir.File("missing.wav"), 2, "File not found"},
      {dir.File("plain.wav/x.wav"), 2, "File not found"},
      {dir.Path(), 5, "File access denied"},
      {dir.File(std::string(300, 'x')), 3, "Invalid filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WavFile wav;
    EXPECT_EQ(CaughtIoError([&] { wav.Open(c.path); }),
              std::make_pair(c.code, std::string(c.text)));
    ExpectReadyForTheNextFile(wav, dir);
  }
  // A failed Open must not create the file.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.wav")));
}

// On Linux this device reads as endless zeros, so the RIFF id is missing. A bad header is a result
// and not an exception, and the engine stays open until the caller closes it.
TEST(WavIoError, ADeviceThatReadsZerosIsABadHeader) {
  WavFile wav;
  EXPECT_EQ(wav.Open("/dev/full"), OpenResult::kBadHeader);
  EXPECT_TRUE(wav.IsOpen());
  wav.CloseUnchanged();
}

TEST(WavIoError, ReadFramesBeyondTheFile) {
  test::TempDir dir;
  const std::vector<uint8_t> bytes = CanonicalBytes(10);
  const std::string path = dir.Write("a.wav", bytes);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  std::vector<StereoFrame> buffer(5);
  // Asks for 5 frames from frame 8 on, in a file that ends with frame 9.
  EXPECT_EQ(CaughtIoError([&] { wav.ReadFrames(buffer, 0, 8, 5); }),
            std::make_pair(100, std::string("Read beyond end of file")));
  ExpectReadyForTheNextFile(wav, dir);
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
}

// The engine still goes by the 40000 frames found at Open, and the data runs out halfway. A peak
// taken from part of the audio must not be kept, so it stays -1.
TEST(WavIoError, MeasurePeakOnAFileCutShortMeanwhile) {
  test::TempDir dir;
  const std::string path = dir.Write("a.wav", CanonicalBytes(40000));
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  std::filesystem::resize_file(path, 44 + 4 * 20000);
  EXPECT_EQ(CaughtIoError([&] { wav.MeasurePeak(); }).first, 100);
  EXPECT_EQ(wav.Peak(), -1);
  ExpectReadyForTheNextFile(wav, dir);
}

TEST(WavIoError, RewriteOnAFileCutShortMeanwhileCommitsNoHeader) {
  test::TempDir dir;
  const std::vector<uint8_t> bytes = CanonicalBytes(300001);
  const std::string path = dir.Write("a.wav", bytes);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.SkipStart(1);
  std::filesystem::resize_file(path, 44 + 4 * 280000);
  EXPECT_EQ(CaughtIoError([&] { wav.RewriteData(false, 1.0); }).first, 100);
  ExpectReadyForTheNextFile(wav, dir);
  const std::vector<uint8_t> after = test::ReadFileBytes(path);
  // Only the header is compared, since the rewrite may have moved part of the audio before it
  // failed.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 44, bytes.begin()))
      << "the old header must stay";
}

TEST(WavIoError, AppendSilenceOnAFullDisk) {
  test::TempDir dir;
  const std::vector<uint8_t> bytes = CanonicalBytes(10);
  const std::string path = dir.Write("a.wav", bytes);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  // Declared outside the block so that the checks run once the limit is lifted.
  std::pair<int, std::string> error;
  {
    // Room for 100 more bytes: the first block of zero frames is written only in part.
    test::ScopedFileSizeLimit limit(static_cast<int64_t>(bytes.size()) + 100);
    error = CaughtIoError([&] { wav.AppendSilence(10000); });
  }
  EXPECT_EQ(error, std::make_pair(101, std::string("Disk full")));
  ExpectReadyForTheNextFile(wav, dir);
  const std::vector<uint8_t> after = test::ReadFileBytes(path);
  // The file may have grown by the partial write, so the comparison covers just the original
  // bytes.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin())) << "nothing committed";
}

// With no room at all the write fails outright and the system's own code 27 comes through. In the
// full disk test some bytes still fit, and that partial write is reported as 101.
TEST(WavIoError, AppendSilenceBeyondTheFileSizeLimit) {
  test::TempDir dir;
  const std::vector<uint8_t> bytes = CanonicalBytes(10);
  const std::string path = dir.Write("a.wav", bytes);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  std::pair<int, std::string> error;
  {
    test::ScopedFileSizeLimit limit(static_cast<int64_t>(bytes.size()));
    error = CaughtIoError([&] { wav.AppendSilence(1); });
  }
  EXPECT_EQ(error, std::make_pair(27, std::string("I/O error 27")));  // EFBIG
  ExpectReadyForTheNextFile(wav, dir);
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
}

// The data would start at 44 + 80 = 124 in a file of 84 bytes, so setting the length and writing
// the header both need the file to grow. With truncate set, the error comes from TruncateAfterData
// and Commit is not reached.
TEST(WavIoError, TruncateAndCommitThatWouldGrowThePastTheLimit) {
  test::TempDir dir;
  const std::vector<uint8_t> bytes = CanonicalBytes(10);
  for (bool truncate : {true, false}) {
    SCOPED_TRACE(truncate);
    const std::string path = dir.Write("a.wav", bytes);
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    wav.SkipStart(20);  // the data start now lies 40 bytes past the end of the file
    int code = 0;
    {
      test::ScopedFileSizeLimit limit(static_cast<int64_t>(bytes.size()));
      code = CaughtIoError([&] {
               if (truncate) wav.TruncateAfterData();
               wav.Commit();
             }).first;
    }
    EXPECT_EQ(code, 27);
    ExpectReadyForTheNextFile(wav, dir);
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
  }
}

// A call that needs an open file is a mistake of the caller, so it raises std::logic_error and not
// IoError, and it must not leave the engine open.
TEST(WavProgrammingError, OperationsOnAClosedEngine) {
  WavFile wav;
  std::vector<StereoFrame> buffer(4);
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"CloseUnchanged", [&] { wav.CloseUnchanged(); }},
      {"ReadFrames", [&] { wav.ReadFrames(buffer, 0, 0, 1); }},
      {"SkipStart", [&] { wav.SkipStart(1); }},
      {"CutEnd", [&] { wav.CutEnd(1); }},
      {"AppendSilence", [&] { wav.AppendSilence(1); }},
      {"TruncateAfterData", [&] { wav.TruncateAfterData(); }},
      {"Commit", [&] { wav.Commit(); }},
      {"MeasurePeak", [&] { wav.MeasurePeak(); }},
      {"NeedsNormalization", [&] { wav.NeedsNormalization(1.0); }},
      {"RewriteData", [&] { wav.RewriteData(true, 1.0); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_THROW(call(), std::logic_error) << name;
    EXPECT_FALSE(wav.IsOpen()) << name;
  }
  // Any type of exception will do here, while CanCompact answers false without raising one.
  EXPECT_ANY_THROW(wav.BytesAfterData());
  EXPECT_FALSE(wav.CanCompact());
}

TEST(WavProgrammingError, OpenWhileOpen) {
  test::TempDir dir;
  const std::string path = dir.Write("a.wav", CanonicalBytes(4));
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  // The refusal must come before any state changes: the first file stays open with its 4 frames.
  EXPECT_THROW(wav.Open(path), std::logic_error);
  EXPECT_TRUE(wav.IsOpen());
  EXPECT_EQ(wav.Frames(), 4);
  wav.CloseUnchanged();
}

}  // namespace
}  // namespace quorvel
