// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/preview_words.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "version.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

struct ExeRun {
  int status = -1;
  std::string out;
  std::string err;
};

[[noreturn]] void StartChild(const std::vector<std::string>& words, const std::string& cwd, int out,
                             int err, int64_t fileSizeLimit, const char* displayVariable) {
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  if (displayVariable != nullptr) ::setenv(displayVariable, "offscreen", 1);
  ::setenv("LC_ALL", "C", 1);  // a point as the decimal separator
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  if (fileSizeLimit > 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(QUORVEL_EXE));
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execv(QUORVEL_EXE, argv.data());
  ::_exit(127);
}

// Runs the built program with `words` in `cwd`, without any display variable. Its standard
// output is captured, or goes to `stdoutPath` when that is given (and is then not read).
ExeRun RunQuorvel(const std::vector<std::string>& words, const std::string& cwd,
                  int64_t fileSizeLimit = 0, const char* displayVariable = nullptr,
                  const char* stdoutPath = nullptr) {
  test::TempDir capture;
  const std::string outPath = stdoutPath != nullptr ? stdoutPath : capture.File("out");
  const std::string errPath = capture.File("err");
  const int out = stdoutPath != nullptr
                      ? ::open(stdoutPath, O_WRONLY)
                      : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t child = ::fork();
  if (child == 0) StartChild(words, cwd, out, err, fileSizeLimit, displayVariable);
  ::close(out);
  ::close(err);
  ExeRun run;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  if (stdoutPath == nullptr) run.out = test::ReadFileText(outPath);
  run.err = test::ReadFileText(errPath);
  return run;
}

const std::string kHelp =
    "Command line options:\n"
    "-b\tNo trimming at the file beginning.\n"
    "-B\tTrimming at the file beginning (default).\n\n"
    "-e\tNo trimming at the file end.\n"
    "-E\tTrimming at the file end (default).\n\n"
    "-c\tDon't compact the file (default).\n"
    "-C\tCompact the file.\n\n"
    "-t\tDon't truncate the file.\n"
    "-T\tTruncate the file (default).\n\n"
    "-n\tDon't normalize the file (default).\n"
    "-N\tNormalize the file.\n\n"
    "-x\tDon't exit after batch processing.\n"
    "-X\tExit after batch processing (default).\n\n"
    "Example of valid command line: \"quorvel -N -C *.wav\"\n";

std::vector<StereoFrame> SongFrames(size_t lead, size_t tone, size_t tail) {
  std::vector<StereoFrame> frames = test::ZeroFrames(lead);
  test::Append(frames, test::ToneFrames(tone));
  test::Append(frames, test::ZeroFrames(tail));
  return frames;
}

std::vector<uint8_t> SongBytes(size_t lead, size_t tone, size_t tail) {
  test::WavBuilder wav;
  wav.frames = SongFrames(lead, tone, tail);
  return wav.Bytes();
}

class QuorvelExeTest : public ::testing::Test {
 protected:
  // Each run starts without journals that an earlier test's run left.
  void SetUp() override { test::ClearJournals(); }
  test::TempDir dir_;
};

TEST_F(QuorvelExeTest, CleansEveryMatchingFile) {
  dir_.Write("a.wav", SongBytes(1000, 900000, 500));
  dir_.Write("B.WAV", SongBytes(1000, 900000, 500));
  dir_.Write("c.txt", SongBytes(1000, 900000, 500));
  const ExeRun run = RunQuorvel({"-C", "*.wav"}, dir_.Path());
  EXPECT_EQ(run.status, 0);
  const std::string details =
      "  0.02s (1000 samples) has been removed from the beginning.\n"
      "  0.01s (500 samples) has been removed from the end.\n"
      "  WAV has been compacted (3.9Kb recovered).\n"
      "  WAV has been truncated (2.0Kb recovered).\n";
  EXPECT_EQ(run.out,
            "Batch processing *.wav\n"
            "  options: trim begin - trim end - compact - truncate -  no normalize.\n"
            "B.WAV - Done.\n" +
                details + "a.wav - Done.\n" + details);
  EXPECT_EQ(run.err, "");
  test::WavBuilder cleaned;
  cleaned.frames = test::ToneFrames(900000);
  EXPECT_EQ(test::ReadFileBytes(dir_.File("a.wav")), cleaned.Bytes());
  EXPECT_EQ(test::ReadFileBytes(dir_.File("B.WAV")), cleaned.Bytes());
  EXPECT_EQ(test::ReadFileBytes(dir_.File("c.txt")), SongBytes(1000, 900000, 500));
  EXPECT_FALSE(fs::exists(dir_.File("Quorvel.ini"))) << "a batch never writes the settings";
}

TEST_F(QuorvelExeTest, SaysSoWhenNoFileMatches) {
  dir_.Write("a.wav", SongBytes(10, 10, 10));
  const ExeRun run = RunQuorvel({"-b", "-N", "*.mp3"}, dir_.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "Batch processing *.mp3\n"
            "  options:  no trim begin - trim end -  no compact - truncate - normalize.\n"
            "No files matching - batch processing aborted.\n");
  EXPECT_EQ(run.err, "quorvel: no file matches *.mp3\n");
}

TEST_F(QuorvelExeTest, BadCommandLinesShowTheHelpAndTouchNothing) {
  const std::string song = dir_.Write("a.wav", SongBytes(1000, 900000, 500));
  const struct {
    std::vector<std::string> words;
    std::string firstLine;
  } cases[] = {
      {{"-N", "-q", "*.wav"}, "****** Quorvel batch error: Unknown parameter \"q\""},
      {{"--frobnicate", "*.wav"}, "****** Quorvel batch error: Unknown parameter \"--frobnicate\""},
      {{"-N"}, "****** Quorvel batch error: invalid number of parameters."},
      {{"-N", "--"}, "****** Quorvel batch error: invalid number of parameters."},
  };
  for (const auto& c : cases) {
    const ExeRun run = RunQuorvel(c.words, dir_.Path());
    EXPECT_EQ(run.status, 2) << c.firstLine;
    EXPECT_EQ(run.out, "") << c.firstLine;
    EXPECT_EQ(run.err, c.firstLine + "\n\n" + kHelp);
  }
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes(1000, 900000, 500));
}

TEST_F(QuorvelExeTest, WithoutWordsOrDisplayExplainsAndShowsTheHelp) {
  const ExeRun run = RunQuorvel({}, dir_.Path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("quorvel: no display found", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("\n\n" + kHelp), std::string::npos) << run.err;
}

TEST_F(QuorvelExeTest, AnIoErrorEndsTheRunAndLeavesTheFilesAfterItAlone) {
  // Short scan windows and a second of end silence: every file grows when it is processed.
  test::WriteFileText(
      dir_.File("Quorvel.ini"),
      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n[Norm]\nEndSilenceLength=10\n");
  dir_.Write("a.wav", SongBytes(100, 180000, 50));
  const std::string b = dir_.Write("b.wav", SongBytes(100, 300000, 50));
  const std::string c = dir_.Write("c.wav", SongBytes(100, 180000, 50));
  // No file may grow beyond b's size: a grows below it, b can't get its end silence.
  const int64_t limit = static_cast<int64_t>(SongBytes(100, 300000, 50).size());
  const ExeRun run = RunQuorvel({"*.wav"}, dir_.Path(), limit);
  EXPECT_EQ(run.status, 1);
  const std::string details =
      "  0.00s (100 samples) has been removed from the beginning.\n"
      "  0.00s (50 samples) has been removed from the end.\n"
      "  WAV has been truncated (0.2Kb recovered).\n"
      "  WAV size has been increased (44100 zero-samples added).\n";
  EXPECT_EQ(run.out,
            "Batch processing *.wav\n"
            "  options: trim begin - trim end -  no compact - truncate -  no normalize.\n"
            "a.wav - Done.\n" +
                details + "b.wav - Disk full\n" + details +
                "  An interrupted edit could not be completed (Disk full); it is tried again at "
                "the next start.\n");
  EXPECT_EQ(run.err, "quorvel: b.wav: Disk full\n");
  // a lost its 50 silent frames at the end and gained 44100.
  EXPECT_EQ(test::ReadFileBytes(dir_.File("a.wav")).size(),
            SongBytes(100, 180000, 50).size() + 4 * (44100 - 50));
  EXPECT_EQ(test::ReadFileBytes(b), SongBytes(100, 300000, 50));
  EXPECT_EQ(test::ReadFileBytes(c), SongBytes(100, 180000, 50));
}

TEST_F(QuorvelExeTest, WithADisplayButNoWindowModuleRunsTheBatchOnTheConsole) {
  const fs::path module = fs::path(QUORVEL_EXE).parent_path() / "libquorvel_gui.so";
  if (fs::exists(module)) GTEST_SKIP() << "the window front end is built";
  const ExeRun run = RunQuorvel({"*.none"}, dir_.Path(), 0, "QT_QPA_PLATFORM");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("quorvel: cannot load the window front end: ", 0), 0u) << run.err;
  EXPECT_NE(run.out.find("No files matching - batch processing aborted.\n"), std::string::npos);
}

// What a script sees: the files processed (in order), the lines on standard error, the status.
TEST_F(QuorvelExeTest, ScriptsCanTrustTheStatusAndTheErrorLines) {
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> titles;  // the log's entries after the batch entry
    std::string err;
    int status;
  } cases[] = {
      {"several words, as a shell expands *.wav",
       {"b.wav", "a.wav"},
       {"b.wav - Done.", "a.wav - Done."},
       "",
       0},
      {"a file reached twice is processed once",
       {"a.wav", "*.wav", "a.wav"},
       {"a.wav - Done.", "-odd.wav - Done.", "b.wav - Done.",
        "bad.wav - Bad header - probably not a WAV file!", "odd*.wav - Done.", "x1.wav - Done.",
        "x?.wav - Done."},
       "quorvel: bad.wav: Bad header - probably not a WAV file!\n",
       1},
      {"a name with * or ? that exists is that file",
       {"odd*.wav", "x?.wav"},
       {"odd*.wav - Done.", "x?.wav - Done."},
       "",
       0},
      {"a word that names nothing is a pattern",
       {"x?.WAV"},
       {"x1.wav - Done.", "x?.wav - Done."},
       "",
       0},
      {"-- lets a name start with a dash", {"-N", "--", "-odd.wav"}, {"-odd.wav - Done."}, "", 0},
      {"a word that matches nothing while others match",
       {"a.wav", "*.mp3", "none.wav"},
       {"a.wav - Done."},
       "quorvel: no file matches *.mp3\nquorvel: no file matches none.wav\n",
       1},
      {"a refused file",
       {"bad.wav", "b.wav"},
       {"bad.wav - Bad header - probably not a WAV file!", "b.wav - Done."},
       "quorvel: bad.wav: Bad header - probably not a WAV file!\n",
       1},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    for (const char* name : {"a.wav", "b.wav", "odd*.wav", "x?.wav", "x1.wav", "-odd.wav"}) {
      dir.Write(name, SongBytes(1000, 900000, 500));
    }
    dir.Write("bad.wav", {'n', 'o', 't', ' ', 'w', 'a', 'v'});
    const ExeRun run = RunQuorvel(c.words, dir.Path());
    std::vector<std::string> titles;
    size_t start = 0;
    while (start < run.out.size()) {
      const size_t end = run.out.find('\n', start);
      const std::string line = run.out.substr(start, end - start);
      if (!line.starts_with("  ")) titles.push_back(line);
      start = end + 1;
    }
    ASSERT_FALSE(titles.empty()) << c.name;
    EXPECT_EQ(titles.front().rfind("Batch processing ", 0), 0u) << c.name;
    titles.erase(titles.begin());
    EXPECT_EQ(titles, c.titles) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

TEST_F(QuorvelExeTest, HelpAndVersionGoToStandardOutputWithoutAWindow) {
  const std::string song = dir_.Write("a.wav", SongBytes(1000, 900000, 500));
  const char* const displays[] = {nullptr, "QT_QPA_PLATFORM"};
  for (const char* display : displays) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"-N", "--help", "a.wav"}}) {
      const ExeRun run = RunQuorvel(words, dir_.Path(), 0, display);
      EXPECT_EQ(run.status, 0) << words.front();
      EXPECT_EQ(run.out.rfind(kHelp + "\nOther options:\n", 0), 0u) << run.out;
      EXPECT_NE(run.out.find("--open FILE..."), std::string::npos);
      EXPECT_EQ(run.err, "");
    }
    const ExeRun run = RunQuorvel({"--version"}, dir_.Path(), 0, display);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("quorvel ") + kVersion + "\n");
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes(1000, 900000, 500));
}

// What `quorvel --dry-run -C -N '*.wav'` reports for each file is what the real run then does:
// the same entries in the words of what would be done, the same refusals and the same status; the
// dry run leaves every file as it was.
TEST_F(QuorvelExeTest, DryRunReportsWhatTheRealRunThenDoes) {
  struct FileCase {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  test::WavBuilder listChunk;
  listChunk.chunksBeforeData.push_back({"LIST", std::vector<uint8_t>(248, 0x4C)});
  listChunk.frames = test::ToneFrames(900000, 16383, -16383);
  test::WavBuilder trailing;
  trailing.frames = test::ToneFrames(900000, 32767, -32767);
  trailing.trailing = std::vector<uint8_t>(2048, 0xAB);
  test::WavBuilder silent;
  silent.frames = test::ZeroFrames(900000);
  test::WavBuilder mono;
  mono.channels = 1;
  mono.frames = test::ToneFrames(900000);
  const std::vector<FileCase> files = {
      {"a.wav", SongBytes(1000, 900000, 500)},  // cuts at both ends
      {"b.wav", listChunk.Bytes()},             // compaction, gain +6.0 dB
      {"c.wav", trailing.Bytes()},              // only bytes after the audio
      {"d.wav", silent.Bytes()},                // silence beyond both scan windows
      {"e.wav", mono.Bytes()},                  // refused
  };
  for (const FileCase& file : files) dir_.Write(file.name, file.bytes);

  const ExeRun dry = RunQuorvel({"--dry-run", "-C", "-N", "*.wav"}, dir_.Path());

  for (const FileCase& file : files) {
    EXPECT_EQ(test::ReadFileBytes(dir_.File(file.name)), file.bytes) << file.name;
  }
  EXPECT_EQ(dry.status, 1);
  EXPECT_NE(dry.out.find("a.wav - Preview - would be cleaned.\n"
                         "  0.02s (1000 samples) would be removed from the beginning.\n"
                         "  0.01s (500 samples) would be removed from the end.\n"
                         "  WAV would be compacted (3.9Kb would be recovered).\n"
                         "  WAV would be truncated (2.0Kb would be recovered).\n"
                         "  WAV would be normalized (volume would change by +30.3dB).\n"
                         "b.wav - Preview - would be cleaned.\n"
                         "  WAV would be compacted (0.3Kb would be recovered).\n"
                         "  WAV would be normalized (volume would change by +6.0dB).\n"
                         "c.wav - Preview - No silence found.\n"
                         "  WAV is already compacted.\n"
                         "  WAV would be truncated (2.0Kb would be recovered).\n"
                         "  WAV is already normalized.\n"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(dry.err, "quorvel: e.wav: Not a Stereo WAV file!\n");

  const ExeRun real = RunQuorvel({"-C", "-N", "*.wav"}, dir_.Path());

  EXPECT_EQ(real.status, dry.status);
  EXPECT_EQ(real.out, test::InRunWords(dry.out));
  EXPECT_EQ(real.err, dry.err);
  test::WavBuilder cleaned;
  cleaned.frames = test::ToneFrames(900000, 32767, -32767);
  EXPECT_EQ(test::ReadFileBytes(dir_.File("c.wav")), cleaned.Bytes());
}

// A log, help or version that can't be written (a full disk, a closed pipe) fails the run, with
// a window or without, even when every file went well.
TEST_F(QuorvelExeTest, AStandardOutputThatFailsMakesTheRunFail) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const bool haveWindow = fs::exists(fs::path(QUORVEL_EXE).parent_path() / "libquorvel_gui.so");
  const std::string song = dir_.Write("a.wav", SongBytes(1000, 900000, 500));
  for (const char* display : {static_cast<const char*>(nullptr), "QT_QPA_PLATFORM"}) {
    if (display != nullptr && !haveWindow) continue;
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"-C", "a.wav"}, {"--help"}, {"--version"}}) {
      const ExeRun run = RunQuorvel(words, dir_.Path(), 0, display, "/dev/full");
      EXPECT_EQ(run.status, 1) << words.front() << (display != nullptr ? " with a window" : "");
    }
  }
  test::WavBuilder cleaned;
  cleaned.frames = test::ToneFrames(900000);
  EXPECT_EQ(test::ReadFileBytes(song), cleaned.Bytes()) << "the file itself was cleaned";
}

TEST_F(QuorvelExeTest, OpenWithoutADisplayUsesTheSavedSettings) {
  test::WriteFileText(dir_.File("Quorvel.ini"), "[Trim]\nTrimBegin=0\nTrimEnd=0\n");
  const std::string song = dir_.Write("a?.wav", SongBytes(1000, 900000, 500));
  const std::string other = dir_.Write("a1.wav", SongBytes(1000, 900000, 500));
  const ExeRun run = RunQuorvel({"-N", "--open", "a?.wav", "gone.wav"}, dir_.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quorvel: gone.wav: Can't process read-only files!.\n");
  // No batch entry, and -N does not count: the saved settings change nothing in this file.
  EXPECT_EQ(run.out.rfind("a?.wav - No silence found.\n", 0), 0u) << run.out;
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes(1000, 900000, 500));
  EXPECT_EQ(test::ReadFileBytes(other), SongBytes(1000, 900000, 500));
}

TEST_F(QuorvelExeTest, TheWindowsBatchEndsWithTheSameStatus) {
  const fs::path module = fs::path(QUORVEL_EXE).parent_path() / "libquorvel_gui.so";
  if (!fs::exists(module)) GTEST_SKIP() << "the window front end is not built";
  dir_.Write("a.wav", SongBytes(1000, 900000, 500));
  dir_.Write("bad.wav", {'n', 'o', 't', ' ', 'w', 'a', 'v'});
  const ExeRun good = RunQuorvel({"a.wav"}, dir_.Path(), 0, "QT_QPA_PLATFORM");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.err.find("quorvel: "), std::string::npos) << good.err;
  const ExeRun bad = RunQuorvel({"bad.wav", "a.wav"}, dir_.Path(), 0, "QT_QPA_PLATFORM");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("quorvel: bad.wav: Bad header - probably not a WAV file!\n"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.out.find("a.wav - No silence found.\n"), std::string::npos) << bad.out;
}

TEST_F(QuorvelExeTest, ReadsTheSettingsOfTheUsersConfigurationFolder) {
  test::TempDir home;
  fs::create_directories(home.File(".config/quorvel"));
  test::WriteFileText(
      home.File(".config/quorvel/Quorvel.ini"),
      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n[Norm]\nEndSilenceLength=10\n");
  const std::string song = dir_.Write("a.wav", SongBytes(100, 180000, 50));
  const std::string previous = test::TestConfigHome();
  ::unsetenv("XDG_CONFIG_HOME");
  const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::setenv("HOME", home.Path().c_str(), 1);
  const ExeRun run = RunQuorvel({"a.wav"}, dir_.Path());
  ::setenv("HOME", oldHome.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("WAV size has been increased (44100 zero-samples added)."),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(dir_.File("Quorvel.ini")));
}

}  // namespace
}  // namespace quorvel
