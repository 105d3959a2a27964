// SPDX-License-Identifier: MIT
// The head of AnalyzeFile: the file's entry, the refusals and the minimum length.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "job/refusal_detail.h"
#include "job/refusal_text.h"
#include "job/trim_job.h"
#include "platform/io_error.h"
#include "support/committed_wav.h"
#include "support/frame_pattern.h"
#include "support/open_descriptors.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;

// A file that the job must refuse without touching it: the title carries the reason, there are
// no detail lines, the progress bar is left alone and the file is closed unchanged.
struct RefusalCase {
  std::string name;
  std::function<std::vector<uint8_t>()> Bytes;
  std::string title;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

std::vector<uint8_t> Build(const std::function<void(test::WavBuilder&)>& change) {
  test::WavBuilder wav;
  wav.frames = Pattern({{200, kZero}, {2000, kTone}});
  change(wav);
  return wav.Bytes();
}

// The refusal's own title, then one line that says what the file is: the format named, or our
// own line for a file that is no WAV file of a format at all.
TEST_P(Refusal, TitleAndFormatLineFileUntouched) {
  test::TempDir dir;
  const std::vector<uint8_t> original = GetParam().Bytes();
  const std::string path = dir.Write("song.wav", original);
  test::RecordingHost host;
  TrimSettings settings;
  settings.trimBegin = false;  // no minimum length, so only the header decides
  settings.trimEnd = false;
  TrimJob job(host);
  const int descriptors = test::OpenDescriptorCount();

  EXPECT_FALSE(job.AnalyzeFile(path, settings));

  const std::string& expected = GetParam().title;
  EXPECT_EQ(host.EntryText(0).substr(0, expected.size() + 1), expected + "\n");
  ASSERT_EQ(host.entries.size(), 1u);
  ASSERT_EQ(host.entries[0].details.size(), 1u);
  EXPECT_FALSE(host.entries[0].details[0].empty());
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_EQ(host.completedTexts, std::vector<std::string>{host.EntryText(0)});
  EXPECT_TRUE(host.progress.empty());
  EXPECT_EQ(host.yields, 0);
  EXPECT_FALSE(job.Busy());
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
  EXPECT_TRUE(test::ReadFileBytes(path) == original);
}

std::vector<RefusalCase> OpenCases() {
  return {
      {"LowerCaseRiff", [] { return Build([](auto& w) { w.riffId = "riff"; }); },
       "song.wav - Bad header - probably not a WAV file!"},
      {"NoWaveId", [] { return Build([](auto& w) { w.waveId = "AVI "; }); },
       "song.wav - Bad header - probably not a WAV file!"},
      {"ShorterThanTheHeader", [] { return std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0}; },
       "song.wav - Bad header - probably not a WAV file!"},
      {"TwentyFourBitsInFourBytes", [] { return Build([](auto& w) { w.bitsPerSample = 24; }); },
       "song.wav - Unsuported WAV file!\n"
       "  Integer PCM of 24 bits, 2 channels, block align 4, 44100 Hz: the block align must be "
       "6."},
      {"BlockAlignSix", [] { return Build([](auto& w) { w.blockAlign = 6; }); },
       "song.wav - Unsuported WAV file!\n"
       "  Integer PCM of 16 bits, 2 channels, block align 6, 44100 Hz: the block align must be "
       "4."},
      {"TwelveBits", [] { return Build([](auto& w) { w.bitsPerSample = 12; }); },
       "song.wav - Unsuported WAV file!\n"
       "  Integer PCM of 12 bits, 2 channels, block align 4, 44100 Hz: 8, 16, 24 and 32 bits are "
       "taken."},
      {"FortyChannels", [] { return Build([](auto& w) { w.channels = 40; }); },
       "song.wav - Unsuported WAV file!\n"
       "  Integer PCM of 16 bits, 40 channels, block align 4, 44100 Hz: 1 to 32 channels are "
       "taken."},
      {"ChunkRunningPastTheEnd",
       [] {
         return Build([](auto& w) {
           w.chunksBeforeData.push_back({"LIST", {1, 2, 3, 4}, true, 1000000});
         });
       },
       "song.wav - Missing data chunck - Unsuported WAV file"},
      {"FloatOfSixteenBits", [] { return Build([](auto& w) { w.formatTag = 3; }); },
       "song.wav - Unsuported WAV file!\n"
       "  IEEE float of 16 bits, 2 channels, block align 4, 44100 Hz: floats of 32 and 64 bits "
       "are taken."},
      {"MpegLayer3", [] { return Build([](auto& w) { w.formatTag = 0x55; }); },
       "song.wav - Not a PCM WAV file!\n"
       "  Format tag 0x0055: not integer PCM or IEEE float, which are taken."},
      {"ExtensibleOfAnotherKind",
       [] {
         return Build([](auto& w) {
           w.formatTag = 0xFFFE;
           w.fmtExtra = test::ExtensibleFmtExtra();
           w.fmtExtra[8] = 0x92;
         });
       },
       "song.wav - Not a PCM WAV file!\n"
       "  Extensible format with sub-format 0x0092: not integer PCM or IEEE float, which are "
       "taken."},
  };
}

INSTANTIATE_TEST_SUITE_P(OpenResults, Refusal, testing::ValuesIn(OpenCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// No write bit for anyone: refused by the attribute, also for root, who could open it.
TEST(Intake, ReadOnlyFileIsRefusedByItsAttribute) {
  for (const mode_t mode : {0444, 0400, 0000, 0555}) {
    SCOPED_TRACE(mode);
    test::TempDir dir;
    test::WavBuilder wav;
    wav.frames = Pattern({{1000, kZero}, {900000, kTone}});
    const std::vector<uint8_t> original = wav.Bytes();
    const std::string path = dir.Write("song.wav", original);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    test::RecordingHost host;
    TrimSettings settings;
    TrimJob job(host);

    EXPECT_FALSE(job.AnalyzeFile(path, settings));

    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mode));
    EXPECT_EQ(host.EntryText(0),
              "song.wav - Can't process read-only files!.\n  The file is read-only "
              "for everyone (mode 0" +
                  std::string(octal) + "): make it writable (chmod u+w) to clean it.\n");
    EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
    EXPECT_TRUE(host.progress.empty());
    EXPECT_FALSE(job.Busy());
    ::chmod(path.c_str(), 0644);
    EXPECT_TRUE(test::ReadFileBytes(path) == original);
  }
}

TEST(Intake, OneWriteBitIsEnough) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kTone}});
  const std::string path = dir.Write("song.wav", wav.Bytes());
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  test::RecordingHost host;
  TrimSettings settings;
  settings.trimBegin = false;
  settings.trimEnd = false;
  TrimJob job(host);
  EXPECT_TRUE(test::RunJob(job, path, settings).accepted);
  EXPECT_EQ(host.EntryText(0), "song.wav - No silence found.\n");
}

// A file that this user may not write (mode 0644, owned by someone else) is refused by the
// read-only test instead of failing to open, and the run goes on with the next file. Root may
// write every such file, so as root a batch runs in a child process that has given up root for
// the user nobody; as any other user the job runs on a file of root's and then on one of its own.
std::vector<std::string> BatchTitles(const std::vector<std::string>& words) {
  test::RecordingHost host;
  TrimJob job(host);
  TrimSettings live;
  RunBatch(ReadCommandLine(words), job, host, live);
  std::vector<std::string> titles;
  for (const auto& entry : host.entries) titles.push_back(entry.title);
  return titles;
}

// Runs the batch as the user nobody; true when its entries are `expected`. `dropped` tells
// whether the child could give up root at all (a container may forbid it).
testing::AssertionResult BatchAsNobody(const std::vector<std::string>& words,
                                       const std::vector<std::string>& expected, bool& dropped) {
  constexpr uid_t kNobody = 65534;
  // The user nobody keeps its journals in a state folder of its own, as every user does.
  const test::TempDir state;
  if (::chown(state.Path().c_str(), kNobody, kNobody) != 0) {
    return testing::AssertionFailure() << "chown failed";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const std::vector<std::string> titles = BatchTitles(words);
    for (const std::string& title : titles) std::fprintf(stderr, "entry: %s\n", title.c_str());
    ::_exit(titles == expected ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return testing::AssertionFailure() << "the child did not run";
  }
  dropped = WEXITSTATUS(status) != 2;
  if (!dropped) return testing::AssertionFailure() << "setuid failed";
  if (WEXITSTATUS(status) != 0) return testing::AssertionFailure() << "other entries";
  return testing::AssertionSuccess();
}

TEST(Intake, FileThisUserMayNotWriteIsRefusedAndTheBatchGoesOn) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kTone}});
  const std::string mine = dir.Write("mine.wav", wav.Bytes());
  ASSERT_EQ(::chmod(mine.c_str(), 0644), 0);
  if (::geteuid() == 0) {
    const std::string locked = dir.Write("locked.wav", wav.Bytes());
    ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
    const std::vector<uint8_t> before = test::ReadFileBytes(locked);
    const std::string pattern = dir.File("*.wav");
    bool dropped = true;
    const testing::AssertionResult batch = BatchAsNobody(
        {"-b", "-e", pattern},
        {"Batch processing " + pattern, "locked.wav - Can't process read-only files!.",
         "mine.wav - No silence found."},
        dropped);
    if (!dropped) GTEST_SKIP() << "root may not become the user nobody here";
    EXPECT_TRUE(batch);
    EXPECT_TRUE(test::ReadFileBytes(locked) == before);
    return;
  }
  struct stat info {};
  const std::string locked = "/etc/passwd";
  if (::stat(locked.c_str(), &info) != 0 || info.st_uid == ::geteuid() ||
      (info.st_mode & 0222) == 0 || ::access(locked.c_str(), W_OK) == 0) {
    GTEST_SKIP() << "no file of another user with a write bit to try";
  }
  test::RecordingHost host;
  TrimJob job(host);
  TrimSettings settings;
  settings.trimBegin = false;
  settings.trimEnd = false;
  for (const std::string& path : {locked, mine}) job.ProcessFile(path, settings);
  EXPECT_EQ(host.entries.at(0).title, "passwd - Can't process read-only files!.");
  EXPECT_EQ(host.entries.at(1).title, "mine.wav - No silence found.");
}

// A path that can't be queried reads as all attribute bits set, so as read-only. The entry's name
// is the part after the last "/", or the whole path without one; "\" and ":" are ordinary.
TEST(Intake, MissingPathGetsTheReadOnlyMessage) {
  test::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.File("gone.wav"), "gone.wav"},
      {dir.File("no-such-dir/x.wav"), "x.wav"},
      {"quorvel-no-such-file.wav", "quorvel-no-such-file.wav"},
      {dir.Path() + "/C:\\music\\a b.wav", "C:\\music\\a b.wav"},
      {"", ""},
  };
  test::RecordingHost host;
  TrimSettings settings;
  TrimJob job(host);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_FALSE(job.AnalyzeFile(cases[i].first, settings));
    EXPECT_EQ(host.EntryText(i),
              cases[i].second +
                  " - Can't process read-only files!.\n  The file does not exist "
                  "(any more): check its path; it may have been moved, renamed "
                  "or deleted.\n");
  }
  EXPECT_EQ(host.completedEntries, (std::vector<size_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(host.progress.empty());
}

// A path that passes the attribute test but can't be opened for writing: the I/O error travels
// out, the entry keeps just the name, is complete, and nothing stays open.
TEST(Intake, UnopenablePathRaisesTheIoError) {
  test::TempDir dir;
  test::RecordingHost host;
  TrimSettings settings;
  TrimJob job(host);
  const int descriptors = test::OpenDescriptorCount();
  try {
    job.AnalyzeFile(dir.Path(), settings);  // a directory: EISDIR
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Code(), 5);
    EXPECT_STREQ(error.what(), "File access denied");
  }
  EXPECT_EQ(host.EntryText(0),
            dir.Path().substr(dir.Path().rfind('/') + 1) + " - File access denied\n");
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_FALSE(job.Busy());
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

// Minimum length: the scan lengths of the trims that are on, in seconds, times 44 100. The
// message gives the file's own length.
struct LengthCase {
  std::string name;
  bool trimBegin;
  bool trimEnd;
  int32_t beginSeconds;
  int32_t endSeconds;
  size_t frames;
  std::string refusal;  // empty: accepted
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

class MinimumLength : public testing::TestWithParam<LengthCase> {};

TEST_P(MinimumLength, RefusesOnlyShorterFiles) {
  const LengthCase& c = GetParam();
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{c.frames, kTone}});
  const std::vector<uint8_t> original = wav.Bytes();
  const std::string path = dir.Write("song.wav", original);
  test::RecordingHost host;
  TrimSettings settings;
  settings.trimBegin = c.trimBegin;
  settings.trimEnd = c.trimEnd;
  settings.trimBeginLengthScan = c.beginSeconds;
  settings.trimEndLengthScan = c.endSeconds;
  TrimJob job(host);

  const test::JobOutcome outcome = test::RunJob(job, path, settings);

  EXPECT_EQ(outcome.accepted, c.refusal.empty());
  EXPECT_EQ(outcome.accepted, c.refusal.empty());
  EXPECT_EQ(host.EntryText(0),
            c.refusal.empty() ? "song.wav - No silence found.\n"
                              : "song.wav - " + c.refusal + "\n  " +
                                    DetailLine(TooShortDetail(c.frames, 44100, settings)) + "\n");
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_EQ(host.completedTexts, std::vector<std::string>{host.EntryText(0)});
  EXPECT_FALSE(job.Busy());
  EXPECT_TRUE(test::ReadFileBytes(path) == original);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinimumLength,
    testing::Values(LengthCase{"BothAt10sOneFrameShort", true, true, 10, 10, 881999,
                               "File too small to be processed (20.00s) !"},
                    LengthCase{"BothAt10sExactlyLongEnough", true, true, 10, 10, 882000, ""},
                    LengthCase{"StartOnlyAt10sOneFrameShort", true, false, 10, 2, 440999,
                               "File too small to be processed (10.00s) !"},
                    LengthCase{"StartOnlyAt10sExactlyLongEnough", true, false, 10, 2, 441000, ""},
                    LengthCase{"EndOnlyAt4s", false, true, 10, 4, 176399,
                               "File too small to be processed (4.00s) !"},
                    LengthCase{"TwoAndSixSeconds", true, true, 2, 6, 300000,
                               "File too small to be processed (6.80s) !"},
                    LengthCase{"TwoAndSixSecondsExactly", true, true, 2, 6, 352800, ""},
                    LengthCase{"BothOffOneFrame", false, false, 10, 10, 1, ""},
                    LengthCase{"BothOffNoFrames", false, false, 10, 10, 0, ""}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// The file of exactly 20 s with both windows at 10 s (440 992 frames each): all zero, it loses
// both windows; the windows meet at no overlap.
TEST(Intake, ExactlyLongEnoughSilentFileLosesBothWindows) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{882000, kZero}});
  const std::vector<uint8_t> original = wav.Bytes();
  const std::string path = dir.Write("song.wav", original);
  test::RecordingHost host;
  TrimSettings settings;
  TrimJob job(host);

  const test::JobOutcome outcome = test::RunJob(job, path, settings);

  ASSERT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.plan.startCut, 440992);
  EXPECT_EQ(outcome.plan.endPos, 441008);
  EXPECT_EQ(host.EntryText(0),
            "song.wav - Done.\n"
            "  10.00s (440992 samples) has been removed from the beginning.\n"
            "  Initial digital silence duration exceeds the scan length - run again to remove "
            "further silence.\n"
            "  10.00s (440992 samples) has been removed from the end.\n"
            "  Final digital silence duration exceeds the scan length - run again to remove "
            "further silence.\n"
            "  WAV has been truncated (1722.6Kb recovered).\n");
  EXPECT_TRUE(test::ReadFileBytes(path) ==
              test::CommittedWav(original, 44 + 4 * 440992, Pattern({{16, kZero}})));
}

}  // namespace
}  // namespace quorvel
