// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/exit_status.h"
#include "job/journal_location.h"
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
  // The variable is set to "offscreen"; or the variables are set as given ("NAME=value ...").
  if (displayVariable != nullptr) {
    std::istringstream settings(displayVariable);
    std::string setting;
    while (settings >> setting) {
      const size_t equals = setting.find('=');
      if (equals == std::string::npos) {
        ::setenv(setting.c_str(), "offscreen", 1);
      } else {
        ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
      }
    }
  }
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
ExeRun RunOnce(const std::vector<std::string>& words, const std::string& cwd,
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

// Whether the words run a batch (and not only the help or the version).
bool IsBatch(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "-h" || word == "--help" || word == "--version" || word == "--json") return false;
  }
  return !words.empty();
}

// The lines of a text, without their line breaks.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The program's own lines on standard error ("quorvel: ..."), but the one that says the window
// could not be loaded.
std::vector<std::string> ProgramLines(const std::string& err) {
  std::vector<std::string> lines;
  for (const std::string& line : LinesOf(err)) {
    if (line.starts_with("quorvel: ") && !line.starts_with("quorvel: cannot load")) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The log's file entries: the titles of every entry but the batch's own.
std::vector<std::string> FileTitles(const std::string& out) {
  std::vector<std::string> titles;
  for (const std::string& line : LinesOf(out)) {
    if (line.starts_with("  ") || line.starts_with("Batch processing ") ||
        line == "No files matching - batch processing aborted.") {
      continue;
    }
    titles.push_back(line);
  }
  return titles;
}

// The outcome the JSON report gives a file whose log entry has this title ending.
std::string OutcomeOfTitle(const std::string& title) {
  const std::pair<const char*, const char*> endings[] = {
      {" - Done.", "cleaned"},
      {" - Preview - would be cleaned.", "previewed"},
      {" - Preview - No silence found.", "previewed"},
      {" - No silence found.", "nothing_to_do"},
      {" - Recovered.", "recovered"},
      {" - Not recovered!", "not_recovered"},
      {" - Disk full", "failed"},
  };
  for (const auto& [ending, outcome] : endings) {
    if (title.ends_with(ending)) return outcome;
  }
  return "refused";
}

// The log without the entries after the one that an I/O error ended. One file at a time has
// none there; several at a time tell there the files that were already being written when the
// error came, each with a line that says so, which is checked here.
std::string WithoutEntriesAfterError(const std::string& out) {
  std::string kept;
  std::vector<std::string> late;
  bool failedSeen = false;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const bool title = !line.starts_with("  ");
    if (title && failedSeen) late.emplace_back();
    if (!late.empty()) {
      late.back() += line + "\n";
      continue;
    }
    kept += line + "\n";
    if (title && OutcomeOfTitle(line) == "failed") failedSeen = true;
  }
  for (const std::string& entry : late) {
    EXPECT_NE(entry.find("\n  This file was already being written when the error at "),
              std::string::npos)
        << entry;
  }
  return kept;
}

// The lines of a --json report up to the first file that an I/O error ended (all of them when
// none did): the objects after it, and the summary that counts them, differ between one file at
// a time and several.
std::vector<std::string> JsonLinesThroughError(const std::string& out) {
  std::vector<std::string> kept;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    kept.push_back(line);
    if (line.find("\"outcome\":\"failed\"") != std::string::npos) break;
  }
  return kept;
}

// The regular files of a folder, by name.
std::map<std::string, std::vector<uint8_t>> FilesIn(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename()] = test::ReadFileBytes(entry.path().string());
    }
  }
  return files;
}

// The same batch with --json, in a copy of its folder, before the run itself: it must end with
// the same status and the same lines on standard error, write nothing but JSON objects (one per
// file entry of the log, with the entry's outcome, then the summary) and leave the files as the
// run leaves them.
struct JsonTwin {
  test::TempDir folder;
  ExeRun run;
};

void CheckJsonTwin(const JsonTwin& twin, const ExeRun& run, const std::string& cwd) {
  EXPECT_EQ(twin.run.status, run.status);
  EXPECT_EQ(ProgramLines(twin.run.err), ProgramLines(run.err));
  const std::vector<std::string> lines = LinesOf(twin.run.out);
  // A bad command line runs nothing and reports nothing.
  if (run.status == kExitUsage) {
    EXPECT_EQ(twin.run.out, "");
    return;
  }
  ASSERT_FALSE(lines.empty()) << "no summary";
  std::vector<nlohmann::json> objects;
  for (const std::string& line : lines) {
    ASSERT_TRUE(nlohmann::json::accept(line)) << line;
    objects.push_back(nlohmann::json::parse(line));
  }
  const nlohmann::json summary = objects.back();
  objects.pop_back();
  EXPECT_EQ(summary.at("type"), "summary");
  EXPECT_EQ(summary.at("exit_status"), run.status);
  EXPECT_EQ(summary.at("files"), objects.size());
  // After a file that an I/O error ended, the files told (several at a time) are the twin's own.
  const auto failed = std::find_if(objects.begin(), objects.end(), [](const nlohmann::json& file) {
    return file.at("outcome") == "failed";
  });
  const bool endedByError = failed != objects.end();
  if (endedByError) objects.erase(failed + 1, objects.end());
  const std::vector<std::string> titles = FileTitles(WithoutEntriesAfterError(run.out));
  ASSERT_EQ(objects.size(), titles.size()) << twin.run.out << run.out;
  for (size_t i = 0; i < titles.size(); ++i) {
    const nlohmann::json& file = objects[i];
    EXPECT_EQ(file.at("type"), "file");
    const std::string path = file.at("path");
    EXPECT_TRUE(titles[i].starts_with(fs::path(path).filename().string() + " - ")) << titles[i];
    EXPECT_EQ(file.at("outcome"), OutcomeOfTitle(titles[i])) << titles[i];
    EXPECT_EQ(file.at("reason").is_string(), file.at("outcome") == "refused") << titles[i];
    // A file that was analysed carries its plan; a refused one has none.
    if (file.at("outcome") != "failed") {
      EXPECT_EQ(file.at("frames_before").is_number(), file.at("outcome") != "refused") << titles[i];
    }
  }
  if (!endedByError) {
    EXPECT_EQ(FilesIn(twin.folder.Path()), FilesIn(cwd));
  }
}

// Whether a file entry of the log says that an I/O error ended the run there.
bool EndedByIoError(const ExeRun& run) {
  const std::vector<std::string> titles = FileTitles(run.out);
  return std::any_of(titles.begin(), titles.end(),
                     [](const std::string& title) { return OutcomeOfTitle(title) == "failed"; });
}

// The same batch in a copy of `cwd`, with `extra` before its words; what the run left for the
// next start is cleared.
struct Twin {
  test::TempDir folder;
  ExeRun run;
};

// A copy of the folder `from` in `to`, its hard links kept as links.
void CopyFolder(const std::string& from, const std::string& to) {
  std::map<std::pair<dev_t, ino_t>, fs::path> copied;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = fs::path(to) / fs::relative(entry.path(), from);
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (const auto it = copied.find({status.st_dev, status.st_ino}); it != copied.end()) {
      fs::create_hard_link(it->second, target);
    } else {
      fs::copy(entry.path(), target, fs::copy_options::overwrite_existing);
      copied.emplace(std::make_pair(status.st_dev, status.st_ino), target);
    }
  }
}

void RunTwin(Twin& twin, const std::vector<std::string>& extra,
             const std::vector<std::string>& words, const std::string& cwd, int64_t fileSizeLimit,
             const char* displayVariable) {
  CopyFolder(cwd, twin.folder.Path());
  std::vector<std::string> twinWords = extra;
  twinWords.insert(twinWords.end(), words.begin(), words.end());
  twin.run = RunOnce(twinWords, twin.folder.Path(), fileSizeLimit, displayVariable);
  test::ClearJournals();
}

// A batch on several files at a time says and does byte for byte what the one-at-a-time run
// says and does; only the files after one that an I/O error ended may differ (those already
// being written are finished and told after it), which the test of that case looks at.
void CheckSameRun(const Twin& parallel, const Twin& serial, bool endedByIoError) {
  EXPECT_EQ(parallel.run.status, serial.run.status);
  EXPECT_EQ(parallel.run.err, serial.run.err);
  if (!endedByIoError) {
    EXPECT_EQ(parallel.run.out, serial.run.out);
    EXPECT_EQ(FilesIn(parallel.folder.Path()), FilesIn(serial.folder.Path()));
  } else if (serial.run.out.starts_with("{")) {
    EXPECT_EQ(JsonLinesThroughError(parallel.run.out), JsonLinesThroughError(serial.run.out));
  } else {
    EXPECT_EQ(WithoutEntriesAfterError(parallel.run.out), serial.run.out);
  }
}

// Every batch the tests run is also run, each in a copy of its folder before the run itself:
// with --json (CheckJsonTwin); one file at a time (-j 1), which must say and do what the run
// itself does; and four files at a time (-j 4), log and JSON, which must say and do what one at
// a time does. A run whose standard output goes elsewhere is run alone.
ExeRun RunQuorvel(const std::vector<std::string>& words, const std::string& cwd,
                  int64_t fileSizeLimit = 0, const char* displayVariable = nullptr,
                  const char* stdoutPath = nullptr) {
  if (!IsBatch(words) || stdoutPath != nullptr) {
    return RunOnce(words, cwd, fileSizeLimit, displayVariable, stdoutPath);
  }
  JsonTwin twin;
  Twin jsonSerial, jsonParallel, serial, parallel;
  RunTwin(jsonSerial, {"--json", "-j", "1"}, words, cwd, fileSizeLimit, displayVariable);
  RunTwin(jsonParallel, {"--json", "--jobs", "4"}, words, cwd, fileSizeLimit, displayVariable);
  RunTwin(serial, {"-j", "1"}, words, cwd, fileSizeLimit, displayVariable);
  RunTwin(parallel, {"-j4"}, words, cwd, fileSizeLimit, displayVariable);
  CopyFolder(cwd, twin.folder.Path());
  std::vector<std::string> jsonWords = {"--json"};
  jsonWords.insert(jsonWords.end(), words.begin(), words.end());
  twin.run = RunOnce(jsonWords, twin.folder.Path(), fileSizeLimit, displayVariable);
  // What the copy's run left for the next start is not this run's.
  test::ClearJournals();
  const ExeRun run = RunOnce(words, cwd, fileSizeLimit, displayVariable);
  {
    SCOPED_TRACE("the same batch with --json");
    CheckJsonTwin(twin, run, cwd);
  }
  {
    SCOPED_TRACE("the same batch one file at a time (-j 1)");
    const bool endedByError = EndedByIoError(serial.run);
    EXPECT_EQ(serial.run.status, run.status);
    EXPECT_EQ(serial.run.out, endedByError ? WithoutEntriesAfterError(run.out) : run.out);
    EXPECT_EQ(serial.run.err, run.err);
    if (!endedByError) {
      EXPECT_EQ(FilesIn(serial.folder.Path()), FilesIn(cwd));
    }
  }
  {
    SCOPED_TRACE("the same batch four files at a time (-j4)");
    CheckSameRun(parallel, serial, EndedByIoError(serial.run));
  }
  {
    SCOPED_TRACE("the same batch with --json four files at a time (--jobs 4)");
    CheckSameRun(jsonParallel, jsonSerial, EndedByIoError(serial.run));
  }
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
      {{"-j", "0", "*.wav"},
       "****** Quorvel batch error: -j and --jobs take a number of files at a time from 1 to 64 "
       "(\"0\")"},
      {{"*.wav", "--jobs"},
       "****** Quorvel batch error: -j and --jobs take a number of files at a time from 1 to 64 "
       "(\"--jobs\")"},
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
  const ExeRun run = RunQuorvel({"-j", "1", "*.wav"}, dir_.Path(), limit);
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
  const std::vector<uint8_t> cleanedA = test::ReadFileBytes(dir_.File("a.wav"));
  EXPECT_EQ(cleanedA.size(), SongBytes(100, 180000, 50).size() + 4 * (44100 - 50));
  EXPECT_EQ(test::ReadFileBytes(b), SongBytes(100, 300000, 50));
  // One file at a time leaves c, a's twin, alone.
  EXPECT_EQ(test::ReadFileBytes(c), SongBytes(100, 180000, 50));
  test::ClearJournals();

  test::TempDir parallel;
  fs::copy_file(dir_.File("Quorvel.ini"), parallel.File("Quorvel.ini"));
  parallel.Write("a.wav", SongBytes(100, 180000, 50));
  parallel.Write("b.wav", SongBytes(100, 300000, 50));
  parallel.Write("c.wav", SongBytes(100, 180000, 50));
  const ExeRun three = RunOnce({"-j", "3", "*.wav"}, parallel.Path(), limit);
  EXPECT_EQ(three.status, run.status);
  EXPECT_EQ(three.err, run.err);
  EXPECT_EQ(test::ReadFileBytes(parallel.File("a.wav")), cleanedA);
  EXPECT_EQ(test::ReadFileBytes(parallel.File("b.wav")), SongBytes(100, 300000, 50));
  // Several at a time may have had c being written when b failed: then it is finished and told
  // after b's entry, with a line that says so; else it is left alone and not told.
  const std::vector<uint8_t> parallelC = test::ReadFileBytes(parallel.File("c.wav"));
  if (parallelC == cleanedA) {
    EXPECT_EQ(three.out, run.out + "c.wav - Done.\n" + details +
                             "  This file was already being written when the error at b.wav "
                             "ended the batch, so its edit was not broken off.\n");
  } else {
    EXPECT_EQ(parallelC, SongBytes(100, 180000, 50));
    EXPECT_EQ(three.out, run.out);
  }
}

// Twenty files of every outcome, a hard link beside one of them and a file named twice; once with
// an I/O error at the last file, once with nothing to do at the hard link: four files at a time
// say and leave what one at a time does.
TEST_F(QuorvelExeTest, SeveralFilesAtATimeSayAndDoWhatOneAtATimeDoes) {
  const struct {
    const char* settings;
    int64_t limit;  // 0: none
    std::map<std::string, int> outcomes;
  } cases[] = {
      // A second of end silence: every file that is cleaned grows, and the last one, whose size
      // is the file size limit, can't.
      {"[Norm]\nEndSilenceLength=10\n",
       static_cast<int64_t>(SongBytes(100, 300000, 50).size()),
       {{"cleaned", 11}, {"refused", 10}, {"failed", 1}}},
      // No end silence: the hard link finds its file cleaned.
      {"[Norm]\nEndSilenceLength=0\n", 0, {{"cleaned", 11}, {"nothing_to_do", 1}, {"refused", 10}}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.settings);
    test::TempDir dir;
    test::WriteFileText(dir.File("Quorvel.ini"),
                        std::string("[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n")
                            .append(testCase.settings));
    for (size_t i = 0; i < 20; ++i) {
      const std::string number = std::to_string(10 + i);
      const std::string name = std::string("f").append(number).append(".wav");
      switch (i % 4) {
        case 0:
          dir.Write(name, SongBytes(100 + i, 180000 + 7 * i, 50 + i));
          break;
        case 1:
          dir.Write(name, SongBytes(0, 180000 + i, 4410));
          break;
        case 2:  // no WAV file
          test::WriteFileText(dir.File(name), std::string("not a WAV file ").append(number));
          break;
        default:  // too short for the scan windows
          dir.Write(name, SongBytes(10, 1000 + i, 10));
          break;
      }
    }
    fs::create_hard_link(dir.File("f11.wav"), dir.File("f11b.wav"));
    dir.Write("z.wav", SongBytes(100, 300000, 50));
    const std::vector<std::string> words = {"*.wav", "f10.wav"};

    Twin parallel;
    RunTwin(parallel, {"--jobs=4"}, words, dir.Path(), testCase.limit, nullptr);
    const ExeRun run = RunQuorvel({"-j", "1", "*.wav", "f10.wav"}, dir.Path(), testCase.limit);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(parallel.run.status, run.status);
    EXPECT_EQ(parallel.run.out, run.out);
    EXPECT_EQ(parallel.run.err, run.err);
    EXPECT_EQ(FilesIn(parallel.folder.Path()), FilesIn(dir.Path()));

    std::map<std::string, int> outcomes;
    for (const std::string& title : FileTitles(run.out)) ++outcomes[OutcomeOfTitle(title)];
    EXPECT_EQ(outcomes, testCase.outcomes);
    test::ClearJournals();
  }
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
// the same plans (the --json objects of both runs), the same refusals and the same status; the
// dry run leaves every file as it was, and its log says it all in the words of what would be
// done.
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
  mono.channels = 1;  // with the block align of stereo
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
                         // The steps from silence to the tone at full scale ring over 0 dBTP.
                         "  The true peak after normalization would be +1.02 dBTP: an MP3 or AAC "
                         "encoder may clip it; choose a level of -1.5dB or lower, or the loudness "
                         "mode.\n"
                         "b.wav - Preview - would be cleaned.\n"
                         "  WAV would be compacted (0.3Kb would be recovered).\n"
                         "  WAV would be normalized (volume would change by +6.0dB).\n"
                         "  The true peak after normalization would be +1.03 dBTP: an MP3 or AAC "
                         "encoder may clip it; choose a level of -1.5dB or lower, or the loudness "
                         "mode.\n"
                         "  Tags and markers would be kept (1 chunk).\n"
                         "c.wav - Preview - No silence found.\n"
                         "  WAV is already compacted.\n"
                         "  WAV would be truncated (2.0Kb would be recovered).\n"
                         "  WAV is already normalized.\n"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(dry.err, "quorvel: e.wav: Unsuported WAV file!\n");

  const ExeRun dryJson = RunQuorvel({"--json", "--dry-run", "-C", "-N", "*.wav"}, dir_.Path());
  const ExeRun real = RunQuorvel({"--json", "-C", "-N", "*.wav"}, dir_.Path());

  EXPECT_EQ(real.status, dry.status);
  EXPECT_EQ(real.err, dry.err);
  EXPECT_EQ(dryJson.err, dry.err);
  const std::vector<std::string> previewed = LinesOf(dryJson.out);
  const std::vector<std::string> done = LinesOf(real.out);
  ASSERT_EQ(previewed.size(), files.size() + 1);  // and the summary
  ASSERT_EQ(done.size(), previewed.size());
  for (size_t i = 0; i < files.size(); ++i) {
    nlohmann::json preview = nlohmann::json::parse(previewed[i]);
    nlohmann::json run = nlohmann::json::parse(done[i]);
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(preview.at("outcome"), i + 1 == files.size() ? "refused" : "previewed");
    EXPECT_EQ(run.at("outcome") == "refused", i + 1 == files.size());
    // The same file and plan; only what says whether it was done (and kept for an undo) differs.
    for (const char* key : {"outcome", "preview", "lines", "undo_kept"}) {
      preview.erase(key);
      run.erase(key);
    }
    EXPECT_EQ(run, preview);
  }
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

// The batch begins before the window is there. When the window then can't be opened, the files
// in progress are finished, and every file that was cleaned is in the log; the others are
// untouched, and no journal is left.
TEST_F(QuorvelExeTest, AWindowThatCantBeOpenedLeavesNoCleanedFileUnlogged) {
  const fs::path module = fs::path(QUORVEL_EXE).parent_path() / "libquorvel_gui.so";
  if (!fs::exists(module)) GTEST_SKIP() << "the window front end is not built";
  test::ClearJournals();
  const std::vector<uint8_t> song = SongBytes(1000, 900000, 500);
  const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav",
                                          "e.wav", "f.wav", "g.wav", "h.wav"};
  for (const std::string& name : names) dir_.Write(name, song);
  // No --json twin: that one would run without a window.
  const ExeRun run =
      RunOnce({"-N", "-C", "*.wav"}, dir_.Path(), 0, "QT_QPA_PLATFORM=xcb DISPLAY=:7919");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("quorvel: the window can't be opened on this display\n"),
            std::string::npos)
      << run.err;
  for (const std::string& name : names) {
    const bool logged = run.out.find("\n" + name + " - Done.\n") != std::string::npos;
    EXPECT_EQ(test::ReadFileBytes(dir_.File(name)) != song, logged) << name << "\n" << run.out;
  }
  EXPECT_TRUE(test::JournalNames().empty());
}

// The objects of the JSON report of one run, parsed, the summary last.
std::vector<nlohmann::json> JsonObjects(const ExeRun& run) {
  std::vector<nlohmann::json> objects;
  for (const std::string& line : LinesOf(run.out)) {
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    if (nlohmann::json::accept(line)) objects.push_back(nlohmann::json::parse(line));
  }
  return objects;
}

// Ends of +-1 noise and no zero run: the report gives what analog silence would remove there.
TEST_F(QuorvelExeTest, JsonReportGivesTheDitherHint) {
  test::WriteFileText(dir_.File("Quorvel.ini"),
                      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n");
  test::WavBuilder dithered;
  dithered.frames = std::vector<StereoFrame>(30000, StereoFrame{1, -1});
  test::Append(dithered.frames, test::ToneFrames(200000, 12000, -12000));
  test::Append(dithered.frames, std::vector<StereoFrame>(20000, StereoFrame{-1, 1}));
  dir_.Write("a.wav", dithered.Bytes());
  dir_.Write("b.wav", SongBytes(100, 180000, 50));
  const ExeRun run = RunOnce({"--json", "--dry-run", "a.wav", "b.wav"}, dir_.Path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::json> objects = JsonObjects(run);
  ASSERT_EQ(objects.size(), 3u) << run.out;
  EXPECT_EQ(objects[0].at("dither_hint_start"), 30000);
  EXPECT_EQ(objects[0].at("dither_hint_end"), 20000);
  EXPECT_EQ(objects[1].at("dither_hint_start"), 0);
  EXPECT_EQ(objects[1].at("dither_hint_end"), 0);
}

// A song that begins with a second of music before a 5 ms zero gap: the run says what of the cut
// is audio, in its entry, in --json and in a line at the end of standard error, and
// --keep-remnants keeps the music.
TEST_F(QuorvelExeTest, AudioTakenForANeighbouringTrackIsSaid) {
  test::WriteFileText(dir_.File("Quorvel.ini"),
                      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n");
  test::WavBuilder song;
  song.frames = test::ToneFrames(44100);
  test::Append(song.frames, test::ZeroFrames(220));
  test::Append(song.frames, test::ToneFrames(200000, 12000, -12000));
  dir_.Write("song.wav", song.Bytes());
  dir_.Write("plain.wav", SongBytes(100, 180000, 0));
  const std::string remnantLine =
      "  Of it, 1.00s (44100 samples) would be audio before a 0.00s (220 samples) silent gap, "
      "taken "
      "for the end of another track.\n";

  const ExeRun dry = RunOnce({"--dry-run", "song.wav", "plain.wav"}, dir_.Path());
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(
      dry.out.find("  1.00s (44320 samples) would be removed from the beginning.\n" + remnantLine),
      std::string::npos)
      << dry.out;
  EXPECT_EQ(dry.err,
            "quorvel: 1 file would lose audio taken for another track (its entry says how much; "
            "--keep-remnants keeps it)\n");

  const ExeRun json = RunOnce({"--json", "song.wav", "plain.wav"}, dir_.Path());
  EXPECT_EQ(json.status, 0) << json.err;
  const std::vector<nlohmann::json> objects = JsonObjects(json);
  ASSERT_EQ(objects.size(), 3u) << json.out;
  EXPECT_EQ(objects[0].at("start_cut"), 44320);
  EXPECT_EQ(objects[0].at("remnant_start"), 44100);
  EXPECT_EQ(objects[0].at("remnant_end"), 0);
  EXPECT_EQ(objects[1].at("remnant_start"), 0);
  EXPECT_EQ(objects[2].at("remnant_files"), 1);
  EXPECT_EQ(json.err,
            "quorvel: 1 file lost audio taken for another track (its entry says how much; "
            "--keep-remnants keeps it)\n");

  // The music stays; only the silence at the edges goes.
  dir_.Write("song.wav", song.Bytes());
  const ExeRun kept = RunOnce({"--json", "--keep-remnants", "song.wav"}, dir_.Path());
  EXPECT_EQ(kept.status, 0) << kept.err;
  const std::vector<nlohmann::json> keptObjects = JsonObjects(kept);
  ASSERT_EQ(keptObjects.size(), 2u) << kept.out;
  EXPECT_EQ(keptObjects[0].at("start_cut"), 0);
  EXPECT_EQ(keptObjects[0].at("remnant_start"), 0);
  EXPECT_EQ(keptObjects[1].at("remnant_files"), 0);
  EXPECT_EQ(kept.err, "");
  EXPECT_TRUE(test::ReadFileBytes(dir_.File("song.wav")) == song.Bytes());
}

// Three runs give every kind of outcome: an I/O error leaves an edit for the next start, a dry
// run only names it, the next run completes it.
// A cue point after the audio is kept and moves with the start cut, in the log and in --json.
TEST_F(QuorvelExeTest, TagsAndMarkersAreKeptAndSaySo) {
  test::WriteFileText(dir_.File("Quorvel.ini"),
                      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n");
  std::vector<uint8_t> song = SongBytes(4410, 180000, 0);
  const std::vector<uint8_t> cue = {
      'c', 'u', 'e', ' ', 28,  0,   0, 0, 1, 0, 0, 0, 7, 0, 0,    0,    0x10, 0x27,
      0,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 0,    0};  // at frame 10000
  song.insert(song.end(), cue.begin(), cue.end());
  test::PutInt32(song, 4, static_cast<int32_t>(song.size() - 8));
  dir_.Write("a.wav", song);
  const ExeRun run = RunOnce({"--json", "*.wav"}, dir_.Path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::json> objects = JsonObjects(run);
  ASSERT_EQ(objects.size(), 2u) << run.out;
  EXPECT_EQ(objects[0].at("metadata_chunks_kept"), 1);
  EXPECT_EQ(objects[0].at("markers_moved"), 1);
  EXPECT_EQ(objects[0].at("markers_removed"), 0);
  const std::vector<uint8_t> after = test::ReadFileBytes(dir_.File("a.wav"));
  const std::string text(after.end() - 36, after.end());
  ASSERT_EQ(text.substr(0, 4), "cue ") << "the cue chunk ends the file";
  EXPECT_EQ(test::ReadInt32(after, after.size() - 36 + 8 + 8), 10000 - 4410);
  const ExeRun log = RunOnce({"--dry-run", "*.wav"}, dir_.Path());
  EXPECT_NE(log.out.find("Tags and markers would be kept (1 chunk)."), std::string::npos)
      << log.out;
}

TEST_F(QuorvelExeTest, JsonReportNamesEveryOutcome) {
  test::WriteFileText(
      dir_.File("Quorvel.ini"),
      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n[Norm]\nEndSilenceLength=10\n");
  dir_.Write("a.wav", SongBytes(100, 180000, 50));
  dir_.Write("b.wav", SongBytes(100, 300000, 50));
  dir_.Write("bad\xff.wav", {'n', 'o', 't', ' ', 'w', 'a', 'v'});
  const int64_t limit = static_cast<int64_t>(SongBytes(100, 300000, 50).size());
  const ExeRun first = RunOnce({"--json", "*.wav"}, dir_.Path(), limit);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err, "quorvel: b.wav: Disk full\n");
  const std::vector<nlohmann::json> failed = JsonObjects(first);
  ASSERT_EQ(failed.size(), 3u) << first.out;
  EXPECT_EQ(failed[0].at("outcome"), "cleaned");
  EXPECT_EQ(failed[0].at("path"), "a.wav");
  EXPECT_EQ(failed[0].at("preview"), false);
  EXPECT_EQ(failed[0].at("frames_before"), 180150);
  EXPECT_EQ(failed[0].at("channels"), 2);
  EXPECT_EQ(failed[0].at("bits_per_sample"), 16);
  EXPECT_EQ(failed[0].at("sample_kind"), "signed");
  EXPECT_EQ(failed[0].at("start_cut"), 100);
  EXPECT_EQ(failed[0].at("end_cut"), 50);
  EXPECT_EQ(failed[0].at("padding_frames"), 44100);
  EXPECT_EQ(failed[0].at("frames_after"), 180000 + 44100);
  EXPECT_DOUBLE_EQ(failed[0].at("seconds_before").get<double>(), 180150 / 44100.0);
  EXPECT_EQ(failed[0].at("compacted"), false);
  EXPECT_EQ(failed[0].at("bytes_compacted"), 0);
  EXPECT_EQ(failed[0].at("truncated"), true);
  EXPECT_EQ(failed[0].at("bytes_truncated"), 200);
  EXPECT_EQ(failed[0].at("normalized"), false);
  EXPECT_EQ(failed[0].at("gain_db"), 0.0);
  EXPECT_EQ(failed[0].at("metadata_chunks_kept"), 0);
  EXPECT_EQ(failed[1].at("outcome"), "failed");
  EXPECT_EQ(failed[1].at("error_code"), 101);
  EXPECT_EQ(failed[1].at("error_text"), "Disk full");
  EXPECT_EQ(failed[2].at("type"), "summary");
  EXPECT_EQ(failed[2].at("cleaned"), 1);
  EXPECT_EQ(failed[2].at("failed"), 1);
  EXPECT_EQ(failed[2].at("exit_status"), 1);

  const ExeRun dry = RunOnce({"--json", "--dry-run", "*.wav"}, dir_.Path());
  EXPECT_EQ(dry.status, 1);
  const std::vector<nlohmann::json> pending = JsonObjects(dry);
  ASSERT_EQ(pending.size(), 5u) << dry.out;
  EXPECT_EQ(pending[0].at("outcome"), "not_recovered");
  EXPECT_EQ(fs::path(pending[0].at("path").get<std::string>()).filename(), "b.wav");
  EXPECT_EQ(pending[1].at("outcome"), "previewed");
  EXPECT_EQ(pending[1].at("preview"), true);
  EXPECT_EQ(pending[2].at("outcome"), "refused");  // its edit is still pending
  EXPECT_EQ(pending[3].at("outcome"), "refused");
  // A name that is not UTF-8: U+FFFD in its place, its bytes beside it.
  EXPECT_EQ(pending[3].at("path"), "bad\xEF\xBF\xBD.wav");
  EXPECT_EQ(pending[3].at("path_bytes"), "626164ff2e776176");
  EXPECT_EQ(pending[3].at("reason"), "Bad header - probably not a WAV file!");
  EXPECT_TRUE(pending[3].at("frames_before").is_null());
  EXPECT_EQ(pending[4].at("preview"), true);
  EXPECT_EQ(pending[4].at("previewed"), 1);

  test::WriteFileText(dir_.File("Quorvel.ini"), "[Norm]\nEndSilenceLength=0\n");
  const ExeRun next = RunOnce({"--json", "-b", "-e", "a.wav", "none.wav"}, dir_.Path());
  EXPECT_EQ(next.status, 1);
  EXPECT_EQ(next.err, "quorvel: no file matches none.wav\n");
  const std::vector<nlohmann::json> done = JsonObjects(next);
  ASSERT_EQ(done.size(), 3u) << next.out;
  EXPECT_EQ(done[0].at("outcome"), "recovered");
  EXPECT_EQ(done[1].at("outcome"), "nothing_to_do");
  EXPECT_EQ(done[1].at("changes_file"), false);
  EXPECT_EQ(done[2].at("unmatched_words"), std::vector<std::string>{"none.wav"});
  EXPECT_EQ(done[2].at("recovered"), 1);
  EXPECT_EQ(done[2].at("exit_status"), 1);
}

// An edit left for the next start by a full disk; the file is then moved. The next start can't
// find it and says why, with the journal it keeps; the batch finds the journal by the file's
// identity, applies it, and reports the file as written although its plan changes nothing.
// A journal folder that can't be used is an object of its own, not a file.
TEST_F(QuorvelExeTest, JsonReportSaysWhatBecameOfAnInterruptedEdit) {
  test::WriteFileText(
      dir_.File("Quorvel.ini"),
      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n[Norm]\nEndSilenceLength=10\n");
  const std::vector<uint8_t> song = SongBytes(100, 180000, 50);
  dir_.Write("a.wav", song);
  const ExeRun full =
      RunOnce({"--json", "-b", "-e", "a.wav"}, dir_.Path(), static_cast<int64_t>(song.size()));
  EXPECT_EQ(full.status, 1);
  const std::vector<std::string> journals = test::JournalNames();
  ASSERT_EQ(journals.size(), 1u) << full.out;
  const std::string journal = JournalDirectory() + "/" + journals.front();
  fs::rename(dir_.File("a.wav"), dir_.File("moved.wav"));

  test::WriteFileText(dir_.File("Quorvel.ini"), "[Norm]\nEndSilenceLength=0\n");
  const ExeRun next = RunOnce({"--json", "-b", "-e", "moved.wav"}, dir_.Path());
  EXPECT_EQ(next.status, 0) << next.err;
  const std::vector<nlohmann::json> objects = JsonObjects(next);
  ASSERT_EQ(objects.size(), 3u) << next.out;
  const nlohmann::json& left = objects[0];
  EXPECT_EQ(left.at("outcome"), "not_recovered");
  EXPECT_EQ(fs::path(left.at("path").get<std::string>()).filename(), "a.wav");
  EXPECT_EQ(left.at("reason"), "the file is no longer there");
  EXPECT_EQ(left.at("refusal"), "journal_refused");
  EXPECT_EQ(left.at("interrupted_edit").at("applied"), false);
  EXPECT_EQ(left.at("interrupted_edit").at("journal"), journal);
  EXPECT_EQ(left.at("lines").at(0),
            "An interrupted edit was not applied: the file is no longer there. Nothing was "
            "written; its journal is kept as " +
                journal + ".");
  const nlohmann::json& moved = objects[1];
  EXPECT_EQ(moved.at("path"), "moved.wav");
  EXPECT_EQ(moved.at("outcome"), "recovered");
  EXPECT_EQ(moved.at("changes_file"), false) << "the plan itself changes nothing";
  EXPECT_EQ(moved.at("interrupted_edit").at("applied"), true);
  EXPECT_EQ(moved.at("interrupted_edit").at("journal"), journal);
  EXPECT_EQ(moved.at("lines"),
            std::vector<std::string>{"An interrupted edit was completed from its journal."});
  EXPECT_EQ(objects[2].at("recovered"), 1);
  EXPECT_EQ(objects[2].at("not_recovered"), 1);
  EXPECT_EQ(objects[2].at("nothing_to_do"), 0);
  EXPECT_EQ(objects[2].at("files"), 2);
  EXPECT_EQ(test::ReadFileBytes(dir_.File("moved.wav")).size(), song.size() + 44100 * 4);

  test::TempDir state;
  fs::create_directory(state.File("elsewhere"));
  fs::create_directory_symlink(state.File("elsewhere"), state.File("quorvel"));
  const std::string saved = ::getenv("XDG_STATE_HOME");
  ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  const ExeRun linked = RunOnce({"--json", "--dry-run", "-b", "-e", "moved.wav"}, dir_.Path());
  ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  const std::vector<nlohmann::json> withFolder = JsonObjects(linked);
  ASSERT_EQ(withFolder.size(), 3u) << linked.out;
  EXPECT_EQ(withFolder[0].at("type"), "state_folder");
  EXPECT_EQ(withFolder[0].at("path"), state.File("quorvel"));
  EXPECT_EQ(withFolder[0].at("refusal"), "state_folder_unusable");
  EXPECT_EQ(withFolder[0].at("reason"),
            "the journal folder " + state.File("quorvel") + " is a symbolic link");
  EXPECT_EQ(withFolder[1].at("outcome"), "previewed");
  EXPECT_EQ(withFolder[2].at("files"), 1);
  EXPECT_EQ(withFolder[2].at("not_recovered"), 0);
}

// An edit left for the next start by a full disk. Where its file changed since, the next start
// can't apply its journal, and the batch after it fails for that although its own file went
// through: exit 1, with the line that says so on standard error. A journal that applies fails
// nothing.
TEST_F(QuorvelExeTest, AnEditTheStartCantRecoverFailsTheBatchAfterIt) {
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed ? "the file changed since" : "the file as the edit left it");
    test::ClearJournals();
    test::TempDir dir;
    test::WriteFileText(
        dir.File("Quorvel.ini"),
        "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n[Norm]\nEndSilenceLength=10\n");
    const std::vector<uint8_t> song = SongBytes(100, 180000, 50);
    const std::string path = dir.Write("a.wav", song);
    const ExeRun full =
        RunOnce({"-b", "-e", "a.wav"}, dir.Path(), static_cast<int64_t>(song.size()));
    ASSERT_EQ(full.status, 1) << full.err;
    ASSERT_EQ(test::JournalNames().size(), 1u) << full.out;
    std::vector<uint8_t> left = test::ReadFileBytes(path);
    if (changed) {
      // Shorter than before the edit: no state of the edit can be.
      left.resize(song.size() / 2);
      test::WriteFileBytes(path, left);
    }
    dir.Write("good.wav", song);

    const ExeRun next = RunOnce({"-b", "-e", "good.wav"}, dir.Path());
    EXPECT_EQ(next.status, changed ? 1 : 0);
    EXPECT_EQ(next.err, changed ? "quorvel: " + path +
                                      ": Not recovered! The file has changed since (its size)\n"
                                : "");
    EXPECT_NE(next.out.find("good.wav - Done."), std::string::npos) << next.out;
    EXPECT_EQ(test::ReadFileBytes(path).size(), changed ? left.size() : song.size() + 44100 * 4);
    EXPECT_EQ(test::JournalNames().size(), changed ? 1u : 0u);
    const ExeRun json = RunOnce({"--json", "-b", "-e", "good.wav"}, dir.Path());
    EXPECT_EQ(json.status, changed ? 1 : 0) << "the journal is tried again at every start";
    EXPECT_EQ(JsonObjects(json).back().at("exit_status"), changed ? 1 : 0);
  }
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

// The setting options and --settings FILE set this run's settings only: the settings file, and
// FILE, keep their bytes and their times. With --json and several files at a time (the twins of
// RunQuorvel) the run says and does the same.
TEST_F(QuorvelExeTest, SettingOptionsAndAnotherSettingsFileChangeNoSettingsFile) {
  const std::string ini = dir_.File("Quorvel.ini");
  const std::string other = dir_.File("vinyl.ini");
  test::WriteFileText(ini, "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n");
  test::WriteFileText(other, "[Norm]\nEndSilenceLength=10\n");
  const auto times = [](const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return std::make_pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  };
  const auto iniTimes = times(ini);
  const auto otherTimes = times(other);
  dir_.Write("a.wav", SongBytes(1000, 900000, 500));
  dir_.Write("b.wav", SongBytes(1000, 900000, 500));
  const ExeRun run = RunQuorvel(
      {"--settings", "vinyl.ini", "--scan=2", "--cd-sectors", "--level=-6", "*.wav"}, dir_.Path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // 900000 frames, padded to whole sectors after a second of end silence: 944100 -> 944328.
  const std::string details =
      "  0.02s (1000 samples) has been removed from the beginning.\n"
      "  0.01s (500 samples) has been removed from the end.\n"
      "  WAV has been truncated (2.0Kb recovered).\n";
  EXPECT_NE(run.out.find("  options: trim begin - trim end -  no compact - truncate - normalize.\n"
                         "a.wav - Done.\n" +
                         details),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("WAV size has been increased (44328 zero-samples added)."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(test::ReadFileText(ini), "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n");
  EXPECT_EQ(test::ReadFileText(other), "[Norm]\nEndSilenceLength=10\n");
  EXPECT_EQ(times(ini), iniTimes);
  EXPECT_EQ(times(other), otherTimes);

  // A --settings file that can't be read: a bad command line that names it; nothing is run.
  const ExeRun missing = RunQuorvel({"--settings", "gone.ini", "a.wav"}, dir_.Path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "****** Quorvel batch error: the settings file \"gone.ini\" can't be read: File not "
            "found\n\n" +
                kHelp);
}

// Two files cleaned, their edits listed and undone; one changed since its edit is refused
// untouched; the JSON objects of an undo run; the command lines an undo refuses.
TEST_F(QuorvelExeTest, UndoGivesTheFilesBackAndRefusesOneChangedSince) {
  test::WriteFileText(dir_.File("Quorvel.ini"),
                      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n");
  const std::vector<uint8_t> a = SongBytes(1000, 180000, 500);
  const std::vector<uint8_t> b = SongBytes(300, 200000, 700);
  dir_.Write("a.wav", a);
  dir_.Write("b.wav", b);
  const ExeRun clean = RunOnce({"--json", "-N", "-C", "a.wav", "b.wav"}, dir_.Path());
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::vector<nlohmann::json> cleaned = JsonObjects(clean);
  ASSERT_EQ(cleaned.size(), 3u) << clean.out;
  EXPECT_EQ(cleaned[0].at("undo_kept"), true);
  EXPECT_TRUE(cleaned[0].at("undo_unavailable").is_null());

  const ExeRun list = RunOnce({"--undo-list"}, dir_.Path());
  EXPECT_EQ(list.status, 0);
  const std::vector<std::string> listed = LinesOf(list.out);
  ASSERT_EQ(listed.size(), 2u) << list.out;
  EXPECT_NE(
      listed[0].find(fs::canonical(dir_.File("a.wav")).string() +
                     ": Cut 0.02s at the start, 0.01s at the end, compacted, normalized by +"),
      std::string::npos)
      << listed[0];
  EXPECT_NE(listed[1].find("b.wav: Cut"), std::string::npos) << listed[1];
  const std::vector<nlohmann::json> undoable =
      JsonObjects(RunOnce({"--undo-list", "--json"}, dir_.Path()));
  ASSERT_EQ(undoable.size(), 2u);
  EXPECT_EQ(undoable[0].at("type"), "undoable");
  EXPECT_EQ(undoable[1].at("path"), fs::canonical(dir_.File("b.wav")).string());
  EXPECT_GT(undoable[0].at("bytes_kept").get<int64_t>(), 4096);

  // b.wav gets one byte more: it is no longer the file its edit left.
  std::vector<uint8_t> changed = test::ReadFileBytes(dir_.File("b.wav"));
  changed.push_back(0);
  test::WriteFileBytes(dir_.File("b.wav"), changed);
  const ExeRun undo = RunOnce({"--undo", "a.wav", "b.wav"}, dir_.Path());
  EXPECT_EQ(undo.status, 1);
  EXPECT_EQ(test::ReadFileBytes(dir_.File("a.wav")), a);
  EXPECT_EQ(test::ReadFileBytes(dir_.File("b.wav")), changed);
  const std::vector<std::string> lines = LinesOf(undo.out);
  ASSERT_EQ(lines.size(), 4u) << undo.out;
  EXPECT_EQ(lines[0], "a.wav - Undone.");
  EXPECT_TRUE(lines[1].starts_with("  Given back as it was before its edit of ")) << lines[1];
  EXPECT_EQ(lines[2], "b.wav - Not undone!");
  EXPECT_EQ(lines[3],
            "  Not given back: the file has changed since its edit (its size); nothing was "
            "written.");
  EXPECT_EQ(ProgramLines(undo.err),
            std::vector<std::string>{
                "quorvel: b.wav: Not undone: the file has changed since its edit (its size)"});

  // b.wav as its edit left it again: given back; a.wav has nothing more to undo.
  changed.pop_back();
  test::WriteFileBytes(dir_.File("b.wav"), changed);
  const ExeRun json = RunOnce({"--json", "--undo", "b.wav", "a.wav"}, dir_.Path());
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(test::ReadFileBytes(dir_.File("b.wav")), b);
  const std::vector<nlohmann::json> objects = JsonObjects(json);
  ASSERT_EQ(objects.size(), 3u) << json.out;
  EXPECT_EQ(objects[0].at("type"), "undo");
  EXPECT_EQ(objects[0].at("path"), "b.wav");
  EXPECT_EQ(objects[0].at("outcome"), "undone");
  EXPECT_TRUE(
      objects[0].at("edit").get<std::string>().starts_with("Cut 0.01s (300 samples) at the start"));
  EXPECT_TRUE(objects[0].at("reason").is_null());
  EXPECT_EQ(objects[1].at("outcome"), "nothing_kept");
  EXPECT_EQ(objects[1].at("reason"), "no edit of this file is kept to be undone");
  EXPECT_TRUE(objects[1].at("edit").is_null());
  EXPECT_EQ(objects[2].at("type"), "undo_summary");
  EXPECT_EQ(objects[2].at("undone"), 1);
  EXPECT_EQ(objects[2].at("not_undone"), 1);
  EXPECT_EQ(objects[2].at("exit_status"), 1);
  EXPECT_EQ(RunOnce({"--undo-list"}, dir_.Path()).out, "No edit is kept to be undone.\n");

  for (const std::vector<std::string>& words : {std::vector<std::string>{"--undo"},
                                                {"--undo-list", "a.wav"},
                                                {"--undo", "-N", "a.wav"},
                                                {"--undo", "--dry-run", "a.wav"},
                                                {"--undo", "--undo-list"}}) {
    const ExeRun bad = RunOnce(words, dir_.Path());
    EXPECT_EQ(bad.status, 2) << words.back();
    EXPECT_EQ(bad.out, "");
  }
  EXPECT_EQ(test::ReadFileBytes(dir_.File("a.wav")), a);
}

// With [Safety] UndoSpace=0 an edit keeps nothing and says so in its JSON object only.
TEST_F(QuorvelExeTest, UndoSpaceZeroKeepsNothing) {
  test::WriteFileText(
      dir_.File("Quorvel.ini"),
      "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n[Safety]\nUndoSpace=0\n");
  dir_.Write("a.wav", SongBytes(1000, 180000, 500));
  const ExeRun clean = RunOnce({"--json", "a.wav"}, dir_.Path());
  ASSERT_EQ(clean.status, 0);
  const std::vector<nlohmann::json> objects = JsonObjects(clean);
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(objects[0].at("undo_kept"), false);
  EXPECT_EQ(objects[0].at("undo_unavailable"), "undo is off ([Safety] UndoSpace is 0)");
  EXPECT_EQ(objects[0].at("lines").size(), 3u) << "no line of its own in the log";
  EXPECT_EQ(RunOnce({"--undo-list"}, dir_.Path()).out, "No edit is kept to be undone.\n");
}

}  // namespace
}  // namespace quorvel
