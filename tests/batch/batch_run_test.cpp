// SPDX-License-Identifier: MIT
#include "batch/batch_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/exit_status.h"
#include "batch/help_text.h"
#include "platform/io_error.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "support/working_directory.h"
#include "version.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The expected text is written out here in full, so a changed word or tab in the program's help
// fails the tests. It has no final newline: an error line goes before it with a blank line
// between, and the full help goes on after it.
const char* const kHelp =
    "Command line options:\n"
    "-b\tNo trimming at the file beginning.\n"
    "-B\tTrimming at the file beginning (default).\n"
    "\n"
    "-e\tNo trimming at the file end.\n"
    "-E\tTrimming at the file end (default).\n"
    "\n"
    "-c\tDon't compact the file (default).\n"
    "-C\tCompact the file.\n"
    "\n"
    "-t\tDon't truncate the file.\n"
    "-T\tTruncate the file (default).\n"
    "\n"
    "-n\tDon't normalize the file (default).\n"
    "-N\tNormalize the file.\n"
    "\n"
    "-x\tDon't exit after batch processing.\n"
    "-X\tExit after batch processing (default).\n"
    "\n"
    "Example of valid command line: \"quorvel -N -C *.wav\"";

// A file the job can work on with 2-second scan windows: a little silence at each end.
std::vector<uint8_t> SongBytes(size_t toneFrames = 180000) {
  // The silent ends give the trims known sizes: 100 frames at the beginning and 50 at the end. At
  // 4 bytes a frame that is 400 and 200 bytes, the figures the dry run test expects as 0.4Kb and
  // 0.2Kb.
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(100);
  test::Append(wav.frames, test::ToneFrames(toneFrames));
  test::Append(wav.frames, test::ZeroFrames(50));
  return wav.Bytes();
}

std::vector<std::string> Titles(const test::RecordingHost& host) {
  std::vector<std::string> titles;
  for (const auto& entry : host.entries) titles.push_back(entry.title);
  return titles;
}

// The recording host with what a console run makes of the structured results: the lines on the
// diagnostics stream and the exit status.
class VerdictHost : public test::RecordingHost {
 public:
  // The verdict is built from the parameter and not from diagnostics_, because diagnostics_ is
  // declared last and has no value yet when verdict is initialized.
  explicit VerdictHost(std::FILE* diagnostics) : verdict(diagnostics), diagnostics_(diagnostics) {}

  // Each of the three overrides calls the recording host first, so its records stay complete, and
  // then hands the same report to the verdict, which the exit status is later read from.
  void FileFinished(const FileReport& result) override {
    test::RecordingHost::FileFinished(result);
    verdict.FileFinished(result);
  }
  void BatchStarted(const BatchStart& start) override {
    test::RecordingHost::BatchStarted(start);
    starts.push_back(start);
    verdict.BatchStarted(start);
  }
  void BatchEnded(const BatchEnd& end) override {
    test::RecordingHost::BatchEnded(end);
    ends.push_back(end);
    verdict.BatchEnded(end);
  }
  // The next run is judged on its own.
  void NewRun() {
    // A fresh verdict forgets the failures of the run before, which would otherwise turn a later
    // good run's exit status into a failure. The log entries are not cleared here: a test that
    // runs several batches and looks at entries clears them itself.
    verdict = BatchVerdict(diagnostics_);
    results.clear();
    starts.clear();
    ends.clear();
  }

  BatchVerdict verdict;
  std::vector<BatchStart> starts;
  std::vector<BatchEnd> ends;

 private:
  std::FILE* diagnostics_;
};

// The fixture holds one job, one host and one set of settings for all the runs of a test. What a
// run does to live_ is still there for the next run, so tests take a copy or put the settings back
// where that matters.
class BatchRunTest : public ::testing::Test {
 protected:
  BatchRunTest() {
    // The five batch settings start opposite to what a plain batch sets, the others off default.
    live_.trimBegin = false;
    live_.trimEnd = false;
    live_.compactFile = true;
    live_.truncateFile = false;
    live_.normalize = true;
    // Two windows of 2 seconds are 176400 frames at 44100 Hz. The usual song has 180150 frames,
    // about 4.08 seconds, so it is a little longer than both windows together.
    live_.trimBeginLengthScan = 2;
    live_.trimEndLengthScan = 2;
    live_.silenceLevel = 7;
  }

  // The stream must be closed before its buffer is freed, as closing flushes into the buffer and
  // may still move it. The buffer of open_memstream belongs to the caller, so fclose alone would
  // leak it.
  ~BatchRunTest() override {
    std::fclose(diagnostics_);
    std::free(diagnosticsText_);
  }

  // Goes the way a real command line goes, from words to a parsed line to the batch, and clears
  // the results, starts and ends first. An IoError passes through to the caller.
  BatchOutcome Run(const std::vector<std::string>& words) {
    host_.NewRun();
    return RunBatch(ReadCommandLine(words), job_, host_, live_);
  }

  // What the batch wrote to its diagnostics stream so far.
  std::string Diagnostics() {
    // The text pointer and the size are only up to date after a flush or a close. Without this
    // line the string could miss the latest lines or use a buffer that has since been moved.
    std::fflush(diagnostics_);
    return std::string(diagnosticsText_, diagnosticsSize_);
  }

  // The declaration order of these members matters. open_memstream keeps the addresses of the text
  // and the size, so both need their initial values before the stream is opened; after it, their
  // initializers would overwrite what it stored.
  char* diagnosticsText_ = nullptr;
  size_t diagnosticsSize_ = 0;
  std::FILE* diagnostics_ = open_memstream(&diagnosticsText_, &diagnosticsSize_);
  test::TempDir dir_;
  // The host must come after the stream it reports to and before the job, which is bound to the
  // host.
  VerdictHost host_{diagnostics_};
  TrimSettings live_;
  TrimJob job_{host_};
};

TEST_F(BatchRunTest, SwitchesSetTheFiveSettingsAndTheOptionsLine) {
  // The options column is the exact log line, with two spaces before each "no". The cases also
  // cover a slash in place of a dash, two letters behind one dash, and opposite switches together:
  // -b stands although -B follows, and -x stands although -X follows.
  const struct {
    std::vector<std::string> switches;
    const char* options;
    bool stayOpen;
  } cases[] = {
      {{}, "options: trim begin - trim end -  no compact - truncate -  no normalize.", false},
      {{"-N", "-C"}, "options: trim begin - trim end - compact - truncate - normalize.", false},
      {{"-b", "-e", "-C", "-t", "-N"},
       "options:  no trim begin -  no trim end - compact -  no truncate - normalize.",
       false},
      {{"-B", "-E", "-c", "-T", "-n", "-X"},
       "options: trim begin - trim end -  no compact - truncate -  no normalize.",
       false},
      {{"-b", "-B"},
       "options:  no trim begin - trim end -  no compact - truncate -  no normalize.",
       false},
      {{"/e", "-x", "-X"},
       "options: trim begin -  no trim end -  no compact - truncate -  no normalize.",
       true},
      {{"-NC"}, "options: trim begin - trim end -  no compact - truncate - normalize.", false},
  };
  // The patterns are relative, so the search must start in the empty temporary directory for
  // "none*.wav" to be sure to match nothing.
  test::WorkingDirectory cwd(dir_.Path());
  for (const auto& c : cases) {
    host_.entries.clear();
    const std::string pattern = "none*.wav";
    std::vector<std::string> words = c.switches;
    words.push_back(pattern);
    // The settings are not reset between cases, so each case starts from what the last one left. A
    // batch that set only the settings named by its switches would fail here: after "-N -C", for
    // example, a later case without -C still expects compacting to be off.
    const TrimSettings before = live_;
    const BatchOutcome outcome = Run(words);
    EXPECT_EQ(outcome.result, BatchOutcome::Kind::kNoFilesMatching) << c.options;
    EXPECT_EQ(outcome.stayOpen, c.stayOpen) << c.options;
    ASSERT_EQ(host_.entries.size(), 2u) << c.options;
    EXPECT_EQ(host_.entries[0].title, "Batch processing " + pattern);
    EXPECT_EQ(host_.entries[0].details, std::vector<std::string>{c.options});
    EXPECT_EQ(host_.EntryText(1), "No files matching - batch processing aborted.\n");
    // The expected settings are read back from the options line: "no trim begin" in it means
    // trimBegin is false, and its absence means true. Log line and settings are thus checked
    // against each other.
    const std::string options = c.options;
    EXPECT_EQ(live_.trimBegin, options.find("no trim begin") == std::string::npos);
    EXPECT_EQ(live_.trimEnd, options.find("no trim end") == std::string::npos);
    EXPECT_EQ(live_.compactFile, options.find("no compact") == std::string::npos);
    EXPECT_EQ(live_.truncateFile, options.find("no truncate") == std::string::npos);
    EXPECT_EQ(live_.normalize, options.find("no normalize") == std::string::npos);
    // The five batch settings are put back to their earlier values in a copy. If the copy then
    // equals the earlier settings, no other field was changed, and a field added to the settings
    // later is covered as far as their comparison covers it.
    TrimSettings others = live_;
    others.trimBegin = before.trimBegin;
    others.trimEnd = before.trimEnd;
    others.compactFile = before.compactFile;
    others.truncateFile = before.truncateFile;
    others.normalize = before.normalize;
    EXPECT_EQ(others, before) << "only the five batch settings change";
    // The batch tells its start with the settings it set, and that nothing matched.
    ASSERT_EQ(host_.starts.size(), 1u);
    EXPECT_EQ(host_.starts[0].settings, live_);
    // A pattern without a match is reported as the word that was typed, and the batch still tells
    // both its start, with zero files, and its end.
    EXPECT_EQ(host_.starts[0].unmatchedWords, std::vector<std::string>{pattern});
    EXPECT_EQ(host_.starts[0].files, 0u);
    ASSERT_EQ(host_.ends.size(), 1u);
    EXPECT_TRUE(host_.ends[0].noFilesMatching);
  }
  EXPECT_TRUE(host_.progress.empty()) << "no match: the progress bar is not touched";
}

TEST_F(BatchRunTest, BadCommandLinesGiveTheHelpTextAndChangeNothing) {
  const std::string unknown = "****** Quorvel batch error: Unknown parameter ";
  const std::string count = "****** Quorvel batch error: invalid number of parameters.";
  // An unknown single letter is quoted without its dash or slash, while a lone dash, a lone slash
  // and long words are quoted whole. Switches after a file word are still checked. A line with no
  // file word, even one that ends in "--", has the wrong number of parameters.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-q", "*.wav"}, unknown + "\"q\""},
      {{"-N", "-", "*.wav"}, unknown + "\"-\""},
      {{"/", "*.wav"}, unknown + "\"/\""},
      {{"*.wav", "-Q"}, unknown + "\"Q\""},
      {{"--frobnicate", "*.wav"}, unknown + "\"--frobnicate\""},
      {{"*.wav", "---"}, unknown + "\"---\""},
      {{}, count},
      {{"-N"}, count},
      {{"-N", "--"}, count},
  };
  const TrimSettings before = live_;
  for (const auto& [words, line] : cases) {
    const BatchOutcome outcome = Run(words);
    EXPECT_EQ(outcome.result, BatchOutcome::Kind::kUsageError) << line;
    // The error comes back as text in the outcome. The batch writes nothing to the log or to the
    // diagnostics stream, as the checks after the loop show.
    EXPECT_EQ(outcome.helpText, line + "\n\n" + kHelp);
    EXPECT_EQ(ExitStatusOf(outcome, host_.verdict), kExitUsage);
  }
  EXPECT_TRUE(host_.entries.empty());
  EXPECT_EQ(live_, before);
  EXPECT_EQ(Diagnostics(), "");
}

TEST(CommandLineHelpText, IsTheSwitchListAfterTheErrorLine) {
  // Without an error line the blank line goes too, so the text begins directly with the switch
  // list.
  EXPECT_EQ(CommandLineHelpText(""), kHelp);
  EXPECT_EQ(CommandLineHelpText("oops"), std::string("oops\n\n") + kHelp);
}

// The command of the file manager's entry ("Desktop Entry") or of one of its actions, as the
// words after the program's name, with the files in place of %F.
std::vector<std::string> DesktopCommand(const std::string& group,
                                        const std::vector<std::string>& files) {
  // The desktop file is read from the source tree, so the tests run the very commands it holds and
  // follow any change made to them.
  std::istringstream entry(test::ReadFileText(std::string(QUORVEL_SOURCE_DIR) +
                                              "/src/gui/data/org.example.quorvel.open.desktop"));
  bool inGroup = false;
  for (std::string line; std::getline(entry, line);) {
    // Each header line decides anew whether the wanted group is open, so an Exec line of another
    // group is passed over. The name is compared with its brackets, which keeps "Desktop Entry"
    // from matching a longer group name.
    if (line.starts_with('[')) inGroup = line == "[" + group + "]";
    if (!inGroup || !line.starts_with("Exec=")) continue;
    // The 5 is the length of "Exec=". The rest is split at white space only, so this reader does
    // not understand quoted arguments in the command.
    std::istringstream exec(line.substr(5));
    std::vector<std::string> words;
    for (std::string word; exec >> word;) {
      if (word == "%F") {
        // Each file becomes a word of its own, as %F asks. The paths are put in after the
        // splitting, so a path with a space in it stays in one piece.
        words.insert(words.end(), files.begin(), files.end());
      } else {
        words.push_back(word);
      }
    }
    EXPECT_EQ(words.front(), "quorvel");
    // The command line reader takes only the words after the program's name, so the name is
    // checked and then removed.
    words.erase(words.begin());
    return words;
  }
  ADD_FAILURE() << "no Exec line in [" << group << "]";
  return {};
}

// The file manager's entry cleans the files as a drop would, and its action "Preview with
// Quorvel" previews them the same way, writing nothing; the window stays open after either.
TEST_F(BatchRunTest, TheFileManagersEntryOpensOrPreviewsTheFiles) {
  const std::string song = dir_.Write("song.wav", SongBytes());
  const std::string other = dir_.Write("other.wav", SongBytes(190000));
  const std::vector<uint8_t> before = test::ReadFileBytes(song);

  // The preview comes first and the real run second, on the same file: the bytes must be unchanged
  // after the one and different after the other. Neither run logs a "Batch processing" entry, so
  // the titles are those of the files alone.
  const BatchOutcome preview = Run(DesktopCommand("Desktop Action preview", {song, other}));
  EXPECT_TRUE(preview.stayOpen);
  EXPECT_EQ(Titles(host_), (std::vector<std::string>{"song.wav - Preview - would be cleaned.",
                                                     "other.wav - Preview - would be cleaned."}));
  EXPECT_TRUE(test::ReadFileBytes(song) == before) << "a preview wrote the file";
  ASSERT_EQ(host_.starts.size(), 1u);
  EXPECT_TRUE(host_.starts[0].open && host_.starts[0].preview);

  host_.entries.clear();
  const BatchOutcome open = Run(DesktopCommand("Desktop Entry", {song}));
  EXPECT_TRUE(open.stayOpen);
  EXPECT_EQ(Titles(host_), (std::vector<std::string>{"song.wav - Done."}));
  EXPECT_FALSE(test::ReadFileBytes(song) == before);
  ASSERT_EQ(host_.starts.size(), 1u);
  EXPECT_TRUE(host_.starts[0].open && !host_.starts[0].preview);
}

TEST_F(BatchRunTest, APatternFromTheRootIsAPatternNotASwitch) {
  // The desktop entry starts the program with an absolute path (quorvel -x %f).
  const std::string song = dir_.Write("song.wav", SongBytes());
  // The path begins with a slash, which also introduces a switch as in "/e". It must be taken as a
  // file word, or the run would end with an unknown parameter.
  const BatchOutcome outcome = Run({"-x", song});
  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kProcessed);
  EXPECT_TRUE(outcome.stayOpen);
  EXPECT_EQ(Titles(host_),
            (std::vector<std::string>{"Batch processing " + song, "song.wav - Done."}));
  // No -C is given, so compacting is off, and it is the truncation set by every plain batch that
  // makes the file shorter.
  EXPECT_LT(test::ReadFileBytes(song).size(), SongBytes().size());
}

TEST_F(BatchRunTest, ProcessesEachMatchWhereItWasFoundAndYieldsAfterEachFile) {
  test::WorkingDirectory cwd(dir_.Path());
  const std::string music = "music";
  fs::create_directories(dir_.File("music/d.wav"));  // a directory that matches
  // The pattern ends in ".WAV" and the files in ".wav", so the match must ignore case. The
  // directory d.wav fits the pattern too but gets no entry, and c.txt doesn't fit it.
  dir_.Write("music/b.wav", SongBytes());
  dir_.Write("music/A.wav", SongBytes());
  dir_.Write("music/c.txt", SongBytes());
  // A file of the same name in the working directory must not be touched.
  const std::string decoy = dir_.Write("b.wav", SongBytes());

  std::vector<std::pair<size_t, int>> yields;  // entries and completed files at each yield
  // The callback runs while the batch is working and notes how far the log and the count of
  // completed files have come at that moment. Looking at them after the run would not show when
  // the batch yielded.
  host_.onYield = [&] { yields.emplace_back(host_.entries.size(), host_.completed); };
  const BatchOutcome outcome = Run({"-N", "-C", music + "/*.WAV"});

  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kProcessed);
  EXPECT_FALSE(outcome.stayOpen);
  EXPECT_EQ(ExitStatusOf(outcome, host_.verdict), kExitProcessed);
  EXPECT_EQ(Diagnostics(), "");
  EXPECT_EQ(Titles(host_), (std::vector<std::string>{"Batch processing " + music + "/*.WAV",
                                                     "A.wav - Done.", "b.wav - Done."}));
  EXPECT_EQ(test::ReadFileBytes(decoy), SongBytes());
  EXPECT_LT(test::ReadFileBytes(music + "/b.wav").size(), SongBytes().size());
  EXPECT_EQ(test::ReadFileBytes(music + "/c.txt"), SongBytes());
  // The batch yields once after each file, when that file's entry is complete.
  EXPECT_NE(std::find(yields.begin(), yields.end(), std::make_pair(size_t{2}, 1)), yields.end());
  ASSERT_FALSE(yields.empty());
  // The last yield sees three entries, the heading and the two files, with two files completed.
  // The pair of 2 and 1 looked for above is the state right after A.wav. Other yields may lie
  // between, so the test does not count them.
  EXPECT_EQ(yields.back(), std::make_pair(size_t{3}, 2));
  ASSERT_FALSE(host_.progress.empty());
  EXPECT_EQ(host_.progress.back().kind, 'P');
  // The last progress report sets the value back to 0, so a finished batch leaves no full bar
  // behind.
  EXPECT_EQ(host_.progress.back().value, 0);
}

TEST_F(BatchRunTest, RefusedMatchesDoNotStopTheBatch) {
  test::WorkingDirectory cwd(dir_.Path());
  dir_.Write("g.wav", SongBytes());
  dir_.Write("n.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
  dir_.Write("r.wav", SongBytes());
  ::chmod(dir_.File("r.wav").c_str(), 0444);
  // With its silent ends this file has 1150 frames. Divided by 44100 that is 0.026 seconds, which
  // the message rounds to 0.03s.
  dir_.Write("s.wav", SongBytes(1000));
  const BatchOutcome outcome = Run({"-x", "*.wav"});
  // The batch counts as processed although three of its four files were refused. The refusals show
  // only in the exit status, which comes from the verdict, and in one diagnostics line for each
  // refused file.
  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kProcessed);
  EXPECT_TRUE(outcome.stayOpen);
  EXPECT_EQ(ExitStatusOf(outcome, host_.verdict), kExitFailed);
  EXPECT_EQ(Diagnostics(),
            "quorvel: n.wav: Bad header - probably not a WAV file!\n"
            "quorvel: r.wav: Can't process read-only files!.\n"
            "quorvel: s.wav: File too small to be processed (0.03s) !\n");
  EXPECT_EQ(Titles(host_),
            (std::vector<std::string>{"Batch processing *.wav", "g.wav - Done.",
                                      "n.wav - Bad header - probably not a WAV file!",
                                      "r.wav - Can't process read-only files!.",
                                      "s.wav - File too small to be processed (0.03s) !"}));
  EXPECT_EQ(test::ReadFileBytes(dir_.File("r.wav")), SongBytes());
}

TEST_F(BatchRunTest, AnIoErrorEndsTheBatchAtThatFile) {
  test::WorkingDirectory cwd(dir_.Path());
  // The setting counts in tenths of a second: 10 gives the 44100 frames that the plan of a.wav is
  // checked for below.
  live_.endSilenceLength = 10;  // every file grows by a second
  dir_.Write("a.wav", SongBytes(180000));
  const std::string b = dir_.Write("b.wav", SongBytes(300000));
  const std::string c = dir_.Write("c.wav", SongBytes(180000));
  try {
    // b can't grow: its end silence fails to be written.
    test::ScopedFileSizeLimit limit(static_cast<int64_t>(SongBytes(300000).size()));
    // The limit is the size b.wav has before the run. The first file fits even after it has grown,
    // with at most 180150 + 44100 = 224250 frames against 300150. The second needs at least 300000
    // + 44100 frames, so only its added silence goes over the limit.
    Run({"*.wav"});
    ADD_FAILURE() << "no I/O error";
  } catch (const IoError& error) {
    // The limit is already lifted here, as the objects of the try block are destroyed before the
    // handler runs. The checks that follow work without it.
    EXPECT_EQ(error.Code(), kIoDiskFull);
  }
  EXPECT_EQ(Titles(host_), (std::vector<std::string>{"Batch processing *.wav", "a.wav - Done.",
                                                     "b.wav - Disk full"}));
  EXPECT_EQ(Diagnostics(), "quorvel: b.wav: Disk full\n");
  // The results say the same without a word of the log: a cleaned with its plan, b failed with
  // its error and the plan it was carrying out, and the batch ended by the error.
  ASSERT_EQ(host_.results.size(), 2u);
  EXPECT_EQ(host_.results[0].outcome, FileOutcome::kCleaned);
  EXPECT_EQ(host_.results[0].path, "a.wav");
  ASSERT_TRUE(host_.results[0].plan);
  EXPECT_EQ(host_.results[0].plan->padFrames, 44100);
  EXPECT_EQ(host_.results[1].outcome, FileOutcome::kFailed);
  EXPECT_EQ(host_.results[1].errorCode, kIoDiskFull);
  EXPECT_EQ(host_.results[1].errorText, "Disk full");
  // A failed file keeps its plan, because the error came while the plan was being carried out. A
  // refused file has none, as the dry run test shows.
  EXPECT_TRUE(host_.results[1].plan);
  ASSERT_EQ(host_.ends.size(), 1u);
  // The host is told that the batch ended by an error even though the exception leaves the run, so
  // a host that waits for the end of the batch still gets it.
  EXPECT_TRUE(host_.ends[0].endedByError);
  // The failed file has its old bytes again, with neither the trim nor part of the silence left in
  // it, and c.wav was not reached. The job must also be idle, or it could not take another file
  // after the error.
  EXPECT_EQ(test::ReadFileBytes(b), SongBytes(300000));
  EXPECT_EQ(test::ReadFileBytes(c), SongBytes(180000));
  EXPECT_FALSE(job_.Busy());
}

TEST_F(BatchRunTest, TakesTheFilesOfEveryWordInWordOrderEachOnce) {
  test::WorkingDirectory cwd(dir_.Path());
  // An asterisk and a question mark are legal in file names here. The names are chosen so that
  // "x*.wav" and "y?.wav" are both real files and patterns that would match their neighbours.
  for (const char* name : {"a.wav", "b.wav", "c.wav", "x*.wav", "x1.wav", "y?.wav", "y1.wav"}) {
    dir_.Write(name, SongBytes());
  }
  // In the second case b.wav comes first because its word does, the pattern adds the rest without
  // repeating it, and the last word adds nothing new. Duplicates are found by the text of the
  // path, so "a.wav" and "./a.wav" both run. "A.WAV" names no file and so becomes a pattern, which
  // ignores case.
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> files;  // in the order they are processed
    std::string diagnostics;
  } cases[] = {
      {{"c.wav", "a.wav", "b.wav"}, {"c.wav", "a.wav", "b.wav"}, ""},
      {{"b.wav", "*.wav", "a.wav"},
       {"b.wav", "a.wav", "c.wav", "x*.wav", "x1.wav", "y1.wav", "y?.wav"},
       ""},
      // A word that names an existing file is that file, wildcards and all.
      {{"x*.wav"}, {"x*.wav"}, ""},
      {{"y?.wav"}, {"y?.wav"}, ""},
      // One that names no file is a pattern.
      {{"x?.wav"}, {"x*.wav", "x1.wav"}, ""},
      {{"A.WAV"}, {"a.wav"}, ""},
      {{"a.wav", "./a.wav"}, {"a.wav", "./a.wav"}, ""},  // not the same path text
      {{"none.wav", "c.wav", "*.mp3"},
       {"c.wav"},
       "quorvel: no file matches none.wav\nquorvel: no file matches *.mp3\n"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"a.wav", "b.wav", "c.wav", "x*.wav", "x1.wav", "y?.wav", "y1.wav"}) {
      // The run before has changed the files it processed, so each case gets them back in their
      // first state.
      dir_.Write(name, SongBytes());
    }
    host_.entries.clear();
    host_.NewRun();
    // The diagnostics stream is never emptied, so the length before the run marks where this
    // case's own lines begin.
    const size_t before = Diagnostics().size();
    std::vector<std::string> words = {"-x"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const BatchOutcome outcome = Run(words);
    std::string joined;
    for (const std::string& word : c.words) joined += (joined.empty() ? "" : " ") + word;
    ASSERT_EQ(host_.starts.size(), 1u);
    EXPECT_EQ(host_.starts[0].fileWords, c.words);
    std::vector<std::string> paths;
    for (const FileReport& report : host_.results) paths.push_back(report.path);
    EXPECT_EQ(paths, c.files) << joined;  // each where the search found it
    EXPECT_EQ(Diagnostics().substr(before), c.diagnostics) << joined;
    // One word without a match is enough for the failed status, even if the files of the other
    // words were all processed.
    EXPECT_EQ(ExitStatusOf(outcome, host_.verdict),
              c.diagnostics.empty() ? kExitProcessed : kExitFailed)
        << joined;
  }
}

// The log says so as the batch always has, and standard error names every word.
TEST_F(BatchRunTest, WordsThatAllMatchNothingEndTheBatchAndEachIsNamed) {
  test::WorkingDirectory cwd(dir_.Path());
  const BatchOutcome outcome = Run({"a.wav", "*.mp3"});
  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kNoFilesMatching);
  EXPECT_EQ(ExitStatusOf(outcome, host_.verdict), kExitFailed);
  // The heading joins the words with a space, and the log has a single entry for the whole
  // failure. Only the diagnostics stream has a line for each word.
  EXPECT_EQ(Titles(host_),
            (std::vector<std::string>{"Batch processing a.wav *.mp3",
                                      "No files matching - batch processing aborted."}));
  EXPECT_EQ(Diagnostics(), "quorvel: no file matches a.wav\nquorvel: no file matches *.mp3\n");
}

TEST_F(BatchRunTest, OpenTakesTheFilesAsADropWithTheSettingsAsTheyAre) {
  test::WorkingDirectory cwd(dir_.Path());
  fs::create_directories(dir_.File("album"));
  dir_.Write("album/B.WAV", SongBytes());
  dir_.Write("album/a.wav", SongBytes());
  dir_.Write("album/notes.txt", SongBytes());
  dir_.Write("t?.wav", SongBytes());
  dir_.Write("t1.wav", SongBytes());
  const TrimSettings before = live_;
  // The words cover a file whose name looks like a pattern, a folder with a slash at its end, and
  // a file that doesn't exist. The -N is accepted but has no effect: a plain batch would have
  // turned trimming on, and live_ must still have it off.
  const BatchOutcome outcome = Run({"-N", "--open", "t?.wav", "album/", "gone.wav"});
  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kProcessed);
  EXPECT_TRUE(outcome.stayOpen);
  EXPECT_EQ(live_, before) << "no switch sets the batch settings";
  // There is no heading entry with --open. The folder gives its WAV files in either case of the
  // extension and leaves out notes.txt, and the missing file is refused with the same message as a
  // read-only one.
  EXPECT_EQ(Titles(host_),
            (std::vector<std::string>{"t?.wav - Done.", "B.WAV - Done.", "a.wav - Done.",
                                      "gone.wav - Can't process read-only files!."}));
  EXPECT_EQ(host_.entries[0].details.at(0), "WAV has been normalized (volume changed by +30.3dB).")
      << "normalized with the settings as they were";
  EXPECT_EQ(test::ReadFileBytes("t1.wav"), SongBytes()) << "a name is no pattern here";
  EXPECT_EQ(Diagnostics(), "quorvel: gone.wav: Can't process read-only files!.\n");
  EXPECT_EQ(ExitStatusOf(outcome, host_.verdict), kExitFailed);
  const std::optional<std::vector<std::string>> files =
      FilesToOpen(ReadCommandLine({"--open", "t?.wav", "album"}));
  ASSERT_TRUE(files.has_value());
  // A folder's files come in byte order, where a capital B stands before a small a. The paths are
  // built from the folder's name as it was typed, with a slash put in between where the word has
  // none.
  EXPECT_EQ(*files, (std::vector<std::string>{"t?.wav", "album/B.WAV", "album/a.wav"}));
  // There is no list, which is different from an empty one, when the line has no --open or has an
  // unknown switch. A caller must test the optional before using it.
  EXPECT_FALSE(FilesToOpen(ReadCommandLine({"-N", "a.wav"})).has_value());
  EXPECT_FALSE(FilesToOpen(ReadCommandLine({"--open", "-q"})).has_value());
}

TEST_F(BatchRunTest, HelpAndVersionRunNothing) {
  test::WorkingDirectory cwd(dir_.Path());
  const std::string song = dir_.Write("a.wav", SongBytes());
  const TrimSettings before = live_;
  // A request for information wins over everything else on the line, including switches, file
  // words and a settings file that doesn't exist. It ends with the status of a successful run.
  const struct {
    std::vector<std::string> words;
    BatchOutcome::Kind kind;
    std::string text;
    int status;
  } cases[] = {
      {{"-h"}, BatchOutcome::Kind::kInformation, FullHelpText(), kExitProcessed},
      {{"-N", "--help", "a.wav"}, BatchOutcome::Kind::kInformation, FullHelpText(), kExitProcessed},
      {{"--version"}, BatchOutcome::Kind::kInformation, VersionText(), kExitProcessed},
      // The help asked for is given without reading the settings file it names.
      {{"--settings", "gone.ini", "--help"},
       BatchOutcome::Kind::kInformation,
       FullHelpText(),
       kExitProcessed},
  };
  for (const auto& c : cases) {
    const BatchOutcome outcome = Run(c.words);
    EXPECT_EQ(outcome.result, c.kind) << c.words.front();
    EXPECT_EQ(outcome.helpText, c.text) << c.words.front();
    EXPECT_EQ(ExitStatusOf(outcome, host_.verdict), c.status) << c.words.front();
  }
  EXPECT_TRUE(host_.entries.empty());
  EXPECT_EQ(live_, before);
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes());
  EXPECT_TRUE(RunsWithoutWindow(ReadCommandLine({"-N", "-h"})));
  // A bad switch makes the line a usage error, so its -h no longer counts. After "--" the words
  // are files, so "-h" and "--json" there ask for nothing.
  EXPECT_FALSE(RunsWithoutWindow(ReadCommandLine({"-q", "-h"})));
  EXPECT_FALSE(RunsWithoutWindow(ReadCommandLine({"--", "-h"})));
  EXPECT_TRUE(RunsWithoutWindow(ReadCommandLine({"--json", "-N", "*.wav"})));
  EXPECT_FALSE(RunsWithoutWindow(ReadCommandLine({"--", "--json"})));
}

// --dry-run previews every file with the switches set: the same entries, refusals
// and status as a real run, in the words of what would be done, and no file touched.
TEST_F(BatchRunTest, DryRunPreviewsEveryFileAndWritesNothing) {
  test::WorkingDirectory cwd(dir_.Path());
  const std::string song = dir_.Write("a.wav", SongBytes());
  test::WavBuilder mono;
  mono.channels = 1;  // with the block align of stereo
  mono.frames = test::ToneFrames(200000);
  // One channel of 16 bits needs a block align of 2, but the header says 4. The file is therefore
  // refused for its format, although it is long enough.
  const std::string monoPath = dir_.Write("b.wav", mono.Bytes());
  const std::vector<uint8_t> monoBytes = mono.Bytes();
  const BatchOutcome outcome = Run({"--dry-run", "-C", "*.wav"});

  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kProcessed);
  EXPECT_EQ(ExitStatusOf(outcome, host_.verdict),
            kExitFailed);  // b.wav is refused, as in a real run
  ASSERT_EQ(host_.entries.size(), 3u);
  EXPECT_EQ(host_.entries[0].title, "Batch processing *.wav");
  // The 100 silent frames at the beginning last about 0.002 seconds, hence the 0.00s. Compacting
  // recovers those 400 bytes and truncating the 200 bytes of the 50 frames at the end.
  EXPECT_EQ(host_.EntryText(1),
            "a.wav - Preview - would be cleaned.\n"
            "  0.00s (100 samples) would be removed from the beginning.\n"
            "  0.00s (50 samples) would be removed from the end.\n"
            "  WAV would be compacted (0.4Kb would be recovered).\n"
            "  WAV would be truncated (0.2Kb would be recovered).\n");
  EXPECT_EQ(host_.EntryText(2),
            "b.wav - Unsuported WAV file!\n"
            "  Integer PCM of 16 bits, 1 channel, block align 4, 44100 Hz: the block align must "
            "be 2.\n");
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes());
  EXPECT_EQ(test::ReadFileBytes(monoPath), monoBytes);
  // Only the title's message goes to the diagnostics stream. The explanation of the block align
  // stays in the log entry.
  EXPECT_EQ(Diagnostics(), "quorvel: b.wav: Unsuported WAV file!\n");
  ASSERT_EQ(host_.starts.size(), 1u);
  EXPECT_TRUE(host_.starts[0].preview);
  EXPECT_EQ(host_.starts[0].files, 2u);
  EXPECT_TRUE(host_.starts[0].settings.compactFile);
  ASSERT_EQ(host_.results.size(), 2u);
  EXPECT_EQ(host_.results[0].outcome, FileOutcome::kPreviewed);
  EXPECT_TRUE(host_.results[0].preview);
  ASSERT_TRUE(host_.results[0].plan);
  EXPECT_TRUE(host_.results[0].plan->compaction.due);
  EXPECT_EQ(host_.results[1].outcome, FileOutcome::kRefused);
  EXPECT_TRUE(host_.results[1].preview);
  // The reason is taken from the structured result and must be the same wording as in the log and
  // on the diagnostics stream.
  EXPECT_EQ(ReasonOf(host_.results[1]), "Unsuported WAV file!");
  EXPECT_FALSE(host_.results[1].plan);
}

// The setting options apply after the switches, whatever their order, so that the five batch
// settings follow the switches' rules and --level normalizes without -N.
TEST_F(BatchRunTest, SettingOptionsApplyAfterTheSwitches) {
  test::WorkingDirectory cwd(dir_.Path());
  // What every batch sets from no switch at all.
  const auto plain = [](TrimSettings s) {
    s.trimBegin = s.trimEnd = s.truncateFile = true;
    s.compactFile = s.normalize = false;
    return s;
  };
  // The levels are stored in other units than they are typed in: --level counts half decibels, so
  // -1 becomes 2 and -3 becomes 6, and --analog=-48 becomes silence level 3. The first two cases
  // swap -n and --level to show that the order makes no difference.
  const struct {
    std::vector<std::string> words;
    std::function<void(TrimSettings&)> change;  // to the settings of a batch without switches
    const char* options;
  } cases[] = {
      {{"-n", "--level=-1"},
       [](TrimSettings& s) {
         s.normalize = true;
         s.normalizeLevel = 2;
       },
       "options: trim begin - trim end -  no compact - truncate - normalize."},
      {{"--level=-1", "-n"},
       [](TrimSettings& s) {
         s.normalize = true;
         s.normalizeLevel = 2;
       },
       "options: trim begin - trim end -  no compact - truncate - normalize."},
      {{"-N", "--level=-3"},
       [](TrimSettings& s) {
         s.normalize = true;
         s.normalizeLevel = 6;
       },
       "options: trim begin - trim end -  no compact - truncate - normalize."},
      {{"-b", "--scan=4"},
       [](TrimSettings& s) {
         s.trimBegin = false;
         s.trimBeginLengthScan = s.trimEndLengthScan = 4;
       },
       "options:  no trim begin - trim end -  no compact - truncate -  no normalize."},
      {{"-NC", "--analog=-48"},
       [](TrimSettings& s) {
         s.normalize = true;
         s.silenceIsDigital = false;
         s.silenceLevel = 3;
       },
       "options: trim begin - trim end -  no compact - truncate - normalize."},
      {{"-b", "-B", "--cd-sectors", "-C"},
       [](TrimSettings& s) {
         s.trimBegin = false;
         s.compactFile = true;
         s.track2352 = true;
       },
       "options:  no trim begin - trim end - compact - truncate -  no normalize."},
  };
  const TrimSettings before = live_;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // A batch without switches resets only the five batch settings. Without this line the
    // normalize level or the scan length of one case would carry over into the next and spoil its
    // comparison.
    live_ = before;
    host_.entries.clear();
    std::vector<std::string> words = c.words;
    words.push_back("none*.wav");
    const BatchOutcome outcome = Run(words);
    EXPECT_EQ(outcome.result, BatchOutcome::Kind::kNoFilesMatching);
    TrimSettings expected = plain(before);
    c.change(expected);
    EXPECT_EQ(live_, expected);
    ASSERT_EQ(host_.starts.size(), 1u);
    EXPECT_EQ(host_.starts[0].settings, expected) << "the batch tells the settings it set";
    ASSERT_FALSE(host_.entries.empty());
    EXPECT_EQ(host_.entries[0].details, std::vector<std::string>{c.options});
  }
}

// --open takes no switch but the setting options, so a window runs such a command line as a batch
// (which applies them) rather than as a drop.
TEST_F(BatchRunTest, OpenTakesTheSettingOptionsButNoSwitch) {
  test::WorkingDirectory cwd(dir_.Path());
  dir_.Write("t.wav", SongBytes());
  const TrimSettings before = live_;
  const BatchOutcome outcome = Run({"-C", "-b", "--open", "--end-silence=1", "t.wav"});
  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kProcessed);
  TrimSettings expected = before;
  // One second on the command line is 10 in the settings, which count tenths. Nothing else differs
  // from the settings before the run, so neither the switches nor the batch defaults were applied.
  expected.endSilenceLength = 10;
  EXPECT_EQ(live_, expected);
  ASSERT_EQ(host_.entries.size(), 1u);
  EXPECT_EQ(host_.entries[0].details.back(),
            "WAV size has been increased (44100 zero-samples added).");
  // A setting option rules out the plain list of files, since a caller that only opened the files
  // would lose the setting. In the next line the first "t.wav" belongs to --settings and only the
  // second is a file. After "--", even "--digital" is a file name.
  EXPECT_FALSE(FilesToOpen(ReadCommandLine({"--open", "--digital", "t.wav"})).has_value());
  EXPECT_FALSE(FilesToOpen(ReadCommandLine({"--open", "--settings", "t.wav", "t.wav"})));
  EXPECT_TRUE(FilesToOpen(ReadCommandLine({"--open", "--", "--digital"})).has_value());
}

// The bytes alone would not show a file that was written again with the same content, so the
// modification time is compared as well, down to the nanosecond.
struct FileTimes {
  timespec modified{};
  std::vector<uint8_t> bytes;
  bool operator==(const FileTimes& other) const {
    return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           bytes == other.bytes;
  }
};

FileTimes TimesOf(const std::string& path) {
  // The structure starts zeroed, so a path that can't be examined gives a time of zero rather than
  // a random one.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {info.st_mtim, test::ReadFileBytes(path)};
}

// --settings FILE: the run takes FILE's settings (read by the settings file's rules) in place of
// those it had, then the switches and the options over them; FILE is never written.
TEST_F(BatchRunTest, SettingsOfAnotherFileAreTheRunsOwn) {
  test::WorkingDirectory cwd(dir_.Path());
  // The file is first created empty to get its path and then filled with text. Its values test
  // each layer: some are kept, one is out of range, and some are overruled by the switches and the
  // options.
  const std::string other = dir_.Write("other.ini", {});
  test::WriteFileText(other,
                      "[Trim]\nTrimBeginLengthScan=4\nCompactFile=1\n[Norm]\nNormalizeLevel=99\n"
                      "Track2352=1\n[Silence]\nSilenceIsDigital=0\nSilenceLevel=1\n");
  const FileTimes times = TimesOf(other);
  const BatchOutcome outcome = Run({"--settings", other, "-N", "--analog=-60", "none*.wav"});
  EXPECT_EQ(outcome.result, BatchOutcome::Kind::kNoFilesMatching);
  // The expected values are built in the order in which they apply: the defaults, then the file,
  // then the switches, then the options. The file's CompactFile=1 loses to the switches, and its
  // SilenceLevel=1 loses to --analog=-60, which gives 5.
  TrimSettings expected = DefaultSettings();  // not the settings the run was handed
  expected.trimBeginLengthScan = 4;
  expected.normalizeLevel = 0;  // out of range: the default
  expected.track2352 = true;
  expected.silenceIsDigital = false;
  expected.compactFile = false;  // the switches set the five
  expected.normalize = true;
  expected.silenceLevel = 5;  // the option over the file
  EXPECT_EQ(live_, expected);
  EXPECT_EQ(TimesOf(other), times);
  // The run must not create a settings file of its own in the working directory either.
  EXPECT_FALSE(fs::exists(dir_.File("Quorvel.ini")));
  // --settings=FILE says the same, and of two the later counts.
  live_ = DefaultSettings();
  // The first file named doesn't exist, yet the run succeeds, so a --settings that is overruled by
  // a later one causes no error.
  Run({"--settings=gone.ini", "--settings=" + other, "-N", "--analog=-60", "none*.wav"});
  EXPECT_EQ(live_, expected);
}

// A settings file that can't be read is a bad command line: never the defaults, nothing run,
// nothing recovered.
TEST_F(BatchRunTest, ASettingsFileThatCantBeReadIsABadCommandLine) {
  test::WorkingDirectory cwd(dir_.Path());
  const std::string song = dir_.Write("a.wav", SongBytes());
  fs::create_directories(dir_.File("folder.ini"));
  // Opening a pipe for reading waits until somebody writes to it. The kind of file has to be
  // checked before such an open, or this case would hang instead of failing.
  ASSERT_EQ(::mkfifo(dir_.File("pipe.ini").c_str(), 0600), 0);
  const std::string error = "****** Quorvel batch error: the settings file ";
  // In the second case the path goes through a.wav, which is a file and not a folder. That is
  // reported as a file not found, the same as a missing name.
  const std::pair<std::string, std::string> cases[] = {
      {"gone.ini", error + "\"gone.ini\" can't be read: File not found"},
      {"a.wav/x.ini", error + "\"a.wav/x.ini\" can't be read: File not found"},
      {"folder.ini", error + "\"folder.ini\" can't be read: Not a regular file"},
      {"pipe.ini", error + "\"pipe.ini\" can't be read: Not a regular file"},
  };
  const TrimSettings before = live_;
  for (const auto& [file, line] : cases) {
    const CommandLine command = ReadCommandLine({"--settings", file, "-N", "a.wav"});
    // The parsed command line already carries the error, so a caller can learn before any run that
    // no file may be processed. Such a line also doesn't count as one that runs without a window.
    EXPECT_FALSE(MayProcessFiles(command, FrontEnd::kWindow)) << file;
    EXPECT_FALSE(RunsWithoutWindow(command)) << file;
    const BatchOutcome outcome = Run({"--settings", file, "-N", "a.wav"});
    EXPECT_EQ(outcome.result, BatchOutcome::Kind::kUsageError) << file;
    EXPECT_EQ(outcome.helpText, line + "\n\n" + kHelp);
    EXPECT_EQ(ExitStatusOf(outcome, host_.verdict), kExitUsage);
  }
  EXPECT_TRUE(host_.entries.empty());
  EXPECT_EQ(live_, before);
  EXPECT_EQ(test::ReadFileBytes(song), SongBytes());
}

TEST(FullHelpText, IsTheSwitchListThenTheLongOptions) {
  const std::string help = FullHelpText();
  // Searching backwards from position 0 can only match at the start, so this checks that the help
  // begins with the switch list, without searching the rest of the text.
  EXPECT_EQ(help.rfind(std::string(kHelp) + "\n\nOther options:\n", 0), 0u) << help;
  for (const char* option :
       {"--help", "--version", "--dry-run", "--json", "--open FILE...", "\n--  "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.back(), '\n');
  // Every exit status of the README, each on a line of its own.
  for (const char* status :
       {"\n  0 ", "\n  1 ", "\n  2 ", "no words and no display", "\n  128 + n "}) {
    // The statuses are looked for together with the line break and the indent before them, so a
    // digit somewhere else in the help can't satisfy the check.
    EXPECT_NE(help.find(status), std::string::npos) << status;
  }
  EXPECT_EQ(VersionText(), std::string("quorvel ") + kVersion + "\n");
}

}  // namespace
}  // namespace quorvel
