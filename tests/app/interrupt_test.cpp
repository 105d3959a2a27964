// A real run of the program, interrupted by SIGINT, SIGTERM or SIGKILL at spread-out instants
// of its work on a file large enough to be caught in the middle of the rewrite pass.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Starts the program in `cwd`, without a display or with the offscreen one; its output goes to
// files in `cwd`.
pid_t Start(const std::vector<std::string>& words, const std::string& cwd, bool window = false) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  if (window) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("LC_ALL", "C", 1);
  // Whatever the test runner inherited (an ignored SIGHUP under nohup, a blocked signal), the
  // program starts with the signals as a shell would give them, so that its own handlers are
  // what a test of them sees.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(QUORVEL_EXE)};
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execv(QUORVEL_EXE, argv.data());
  ::_exit(127);
}

int Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Sends `signal` while an edit is under way, whatever the machine's speed: once a journal shows,
// the program is stopped, and when the journal is still there the signal goes out before it
// goes on. A program that ends first gets no signal. Leaves the program to be waited for.
void SignalDuringAnEdit(pid_t child, int signal) {
  for (;;) {
    siginfo_t state{};
    if (::waitid(P_PID, child, &state, WEXITED | WNOHANG | WNOWAIT) == 0 && state.si_pid == child) {
      return;
    }
    if (test::JournalNames().empty()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    ::kill(child, SIGSTOP);
    ::waitid(P_PID, child, &state, WSTOPPED | WEXITED | WNOWAIT);
    if (state.si_code != CLD_STOPPED) return;
    const bool editing = !test::JournalNames().empty();
    if (editing) ::kill(child, signal);
    ::kill(child, SIGCONT);
    if (editing) return;
  }
}

TEST(Interrupt, ASignalOrAKillNeverCostsAudio) {
  test::TempDir dir;
  test::ClearJournals();
  // About 40 MB: leading silence and a LIST chunk, so that the pass both moves and scales.
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(30000);
  test::Append(wav.frames, test::PatternFrames(10'000'000));
  wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
  const Bytes original = wav.Bytes();
  const std::string path = dir.File("song.wav");
  const std::vector<std::string> words = {"-N", "-C", "song.wav", "later.wav"};

  test::WriteFileBytes(path, original);
  test::WriteFileBytes(dir.File("later.wav"), original);
  test::WavBuilder idle;
  idle.frames = test::PatternFrames(1000);
  test::WriteFileBytes(dir.File("idle.wav"), idle.Bytes());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start(words, dir.Path())), 0);
  const auto clean = std::chrono::steady_clock::now() - start;
  const Bytes result = test::ReadFileBytes(path);
  ASSERT_TRUE(result != original);

  int caught = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    // Step 0 during an edit for sure, the others spread over the first file's share of the
    // clean run: each outcome is checked for what it is, wherever the signal landed.
    for (int step = 0; step <= 6; ++step) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " at step " + std::to_string(step));
      test::WriteFileBytes(path, original);
      test::WriteFileBytes(dir.File("later.wav"), original);
      const pid_t child = Start(words, dir.Path());
      if (step == 0) {
        SignalDuringAnEdit(child, signal);
      } else {
        std::this_thread::sleep_for(clean * step / 14);
        ::kill(child, signal);
      }
      if (signal == SIGINT) {
        // A second Ctrl-C changes nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::kill(child, signal);
      }
      const int status = Wait(child);
      if (signal == SIGKILL && WIFEXITED(status)) {
        // The kill came after the program had ended: a finished run.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(test::ReadFileBytes(dir.File("later.wav")) == result);
      } else if (signal == SIGKILL) {
        ASSERT_TRUE(WIFSIGNALED(status));
        if (!test::JournalNames().empty()) ++caught;
        // The next start that processes a file finishes what the kill interrupted.
        ASSERT_EQ(Wait(Start({"-b", "-e", "-t", "idle.wav"}, dir.Path())), 0);
      } else if (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) {
        ++caught;
        // Before the first file both are skipped, during the first file the second is, during
        // the second nothing is left.
        const std::string err = test::ReadFileText(dir.File("err.txt"));
        const Bytes later = test::ReadFileBytes(dir.File("later.wav"));
        if (err.find("2 files not processed") != std::string::npos) {
          EXPECT_TRUE(test::ReadFileBytes(path) == original) << "a skipped file was processed";
          EXPECT_TRUE(later == original) << "a skipped file was processed";
        } else if (err.find("1 file not processed") != std::string::npos) {
          EXPECT_TRUE(later == original) << "a file after the signal was processed";
        } else {
          EXPECT_NE(err.find("0 files not processed"), std::string::npos) << err;
          EXPECT_TRUE(later == result || later == original);
        }
      } else {
        // Before the handlers were in place the signal ends the program at once: nothing was
        // written yet. After the last file it exits as usual.
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
      }
      const Bytes after = test::ReadFileBytes(path);
      EXPECT_TRUE(after == result || after == original) << "the file is damaged";
      EXPECT_TRUE(test::JournalNames().empty()) << "a journal was left behind";
    }
  }
  EXPECT_GE(caught, 4) << "a signal sent during an edit was not taken for one";
  std::printf("%d of 28 signals came while a file was in progress\n", caught);
}

// Several files at a time: a signal lets every file under way finish, and each of them is
// reported; a file not yet started stays as it was and is counted as not processed.
TEST(Interrupt, ASignalLetsEveryFileUnderWayFinish) {
  test::TempDir dir;
  test::ClearJournals();
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(30000);
  test::Append(wav.frames, test::PatternFrames(6'000'000));
  wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
  const Bytes original = wav.Bytes();
  const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav"};
  std::vector<std::string> words = {"-N", "-C", "-j", "3"};
  words.insert(words.end(), names.begin(), names.end());
  for (const std::string& name : names) test::WriteFileBytes(dir.File(name), original);
  ASSERT_EQ(Wait(Start(words, dir.Path())), 0);
  const Bytes result = test::ReadFileBytes(dir.File("a.wav"));
  ASSERT_TRUE(result != original);

  int caught = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    for (const std::string& name : names) test::WriteFileBytes(dir.File(name), original);
    const pid_t child = Start(words, dir.Path());
    SignalDuringAnEdit(child, signal);
    const int status = Wait(child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 128 + signal) {
      // The run was over before the signal: each file was cleaned.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      continue;
    }
    ++caught;
    size_t untouched = 0;
    const std::string out = test::ReadFileText(dir.File("out.txt"));
    for (const std::string& name : names) {
      const Bytes after = test::ReadFileBytes(dir.File(name));
      if (after == original) {
        ++untouched;
        EXPECT_EQ(out.find("\n" + name + " - "), std::string::npos) << name << " was reported";
      } else {
        EXPECT_TRUE(after == result) << name << " is damaged";
        EXPECT_NE(out.find(name + " - Done."), std::string::npos) << out;
      }
    }
    // The one-at-a-time order holds: only the last files may be left.
    const std::string err = test::ReadFileText(dir.File("err.txt"));
    EXPECT_NE(err.find(std::to_string(untouched) + (untouched == 1 ? " file" : " files") +
                       " not processed"),
              std::string::npos)
        << err;
    EXPECT_LT(untouched, names.size()) << "the file whose journal showed was not finished";
    EXPECT_TRUE(test::JournalNames().empty()) << "a journal was left behind";
  }
  EXPECT_GE(caught, 1) << "no signal came while the files were in progress";
  std::printf("%d of 3 signals came while files were in progress\n", caught);
}

// In the window the same signals act like closing it: the file in progress is finished, the
// program ends with 128 + the signal.
TEST(Interrupt, ASignalClosesTheWindowAfterTheFileInProgress) {
  if (!fs::exists(fs::path(QUORVEL_EXE).parent_path() / "libquorvel_gui.so")) {
    GTEST_SKIP() << "the window front end is not built";
  }
  test::TempDir dir;
  test::ClearJournals();
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(30000);
  test::Append(wav.frames, test::PatternFrames(5'000'000));
  const Bytes original = wav.Bytes();
  const std::string path = dir.File("song.wav");
  test::WriteFileBytes(path, original);
  ASSERT_EQ(Wait(Start({"-N", "-C", "song.wav"}, dir.Path())), 0);
  const Bytes result = test::ReadFileBytes(path);

  // During the file, a little later, and once the window idles after the batch.
  const struct {
    int signal;
    int delayMs;
  } cases[] = {{SIGTERM, 150}, {SIGHUP, 400}, {SIGINT, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal));
    test::WriteFileBytes(path, original);
    // -x keeps the window open after the batch, so only the signal ends the program.
    const pid_t child = Start({"-x", "-N", "-C", "song.wav"}, dir.Path(), true);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    ::kill(child, c.signal);
    const int status = Wait(child);
    const Bytes after = test::ReadFileBytes(path);
    if (WIFSIGNALED(status)) {
      // On a slow machine the signal came before the handlers were set: nothing was written.
      EXPECT_TRUE(after == original);
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the signal ended the program at once";
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    EXPECT_TRUE(after == result || after == original) << "the file is damaged";
  }
  EXPECT_TRUE(test::JournalNames().empty());
}

// A journal folder as an interrupted run leaves it: an unfinished journal whose maker is gone
// and a journal that can't be used. Returns their paths.
std::vector<std::string> LeaveJournals() {
  test::ClearJournals();
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  Wait(gone);
  const fs::path folder = fs::path(std::getenv("XDG_STATE_HOME")) / "quorvel";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const std::string unfinished = folder / ("0000000000000002-0000000000000003-0000000000000004." +
                                           std::to_string(gone) + ".journal.new");
  const std::string damaged = folder / "0000000000000002-0000000000000003-0000000000000005.journal";
  test::WriteFileBytes(unfinished, Bytes(100, 1));
  test::WriteFileBytes(damaged, Bytes(100, 2));
  fs::permissions(unfinished, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(damaged, fs::perms::owner_read | fs::perms::owner_write);
  return {unfinished, damaged};
}

// Only a start that processes files looks at the journals: the help, the version, a bad command
// line and a command line without files leave them alone and print only what they are for.
TEST(StartUp, OnlyRunsThatProcessFilesRecover) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::PatternFrames(1000);
  test::WriteFileBytes(dir.File("a.wav"), wav.Bytes());
  const std::vector<std::string> journals = LeaveJournals();
  const std::vector<std::vector<std::string>> idle = {
      {"--help"}, {"-h"}, {"--version"}, {"--bogus", "a.wav"}, {"-N"}, {"--recover", "x"}};
  for (const std::vector<std::string>& words : idle) {
    SCOPED_TRACE(words.front());
    const int status = Wait(Start(words, dir.Path()));
    EXPECT_TRUE(WIFEXITED(status));
    for (const std::string& journal : journals) {
      EXPECT_TRUE(fs::exists(journal)) << journal << " was removed";
    }
    EXPECT_EQ(test::ReadFileText(dir.File("out.txt")).find("recovered"), std::string::npos);
    EXPECT_EQ(test::ReadFileText(dir.File("out.txt")).find("journal"), std::string::npos);
  }
  // A run that processes a file: the unfinished journal of a process that is gone goes, the
  // damaged one is reported and kept, and fails the run although its file went through.
  EXPECT_EQ(WEXITSTATUS(Wait(Start({"-b", "-e", "a.wav"}, dir.Path()))), 1);
  EXPECT_FALSE(fs::exists(journals[0]));
  EXPECT_TRUE(fs::exists(journals[1]));
  const std::string out = test::ReadFileText(dir.File("out.txt"));
  EXPECT_NE(out.find("Not recovered!"), std::string::npos) << out;
  EXPECT_NE(out.find("the journal is damaged"), std::string::npos) << out;
  test::ClearJournals();
}

// In the window too the journals come first: their entries stand before the batch's in the log,
// though the batch begins before the window is there.
TEST(StartUp, TheWindowRecoversBeforeItsBatch) {
  if (!fs::exists(fs::path(QUORVEL_EXE).parent_path() / "libquorvel_gui.so")) {
    GTEST_SKIP() << "the window front end is not built";
  }
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::PatternFrames(1000);
  test::WriteFileBytes(dir.File("a.wav"), wav.Bytes());
  const std::vector<std::string> journals = LeaveJournals();
  // The damaged journal fails the batch after it, as without a window.
  EXPECT_EQ(WEXITSTATUS(Wait(Start({"-b", "-e", "a.wav"}, dir.Path(), true))), 1);
  EXPECT_FALSE(fs::exists(journals[0]));
  EXPECT_TRUE(fs::exists(journals[1]));
  const std::string out = test::ReadFileText(dir.File("out.txt"));
  const size_t recovery = out.find("Not recovered!");
  const size_t batch = out.find("Batch processing a.wav");
  ASSERT_NE(recovery, std::string::npos) << out;
  ASSERT_NE(batch, std::string::npos) << out;
  EXPECT_LT(recovery, batch) << out;
  test::ClearJournals();
}

// A preview start removes nothing, not even the unfinished journal of a process that is gone,
// and writes no file (also with --open).
TEST(StartUp, APreviewRemovesNoJournal) {
  test::TempDir dir;
  // Long enough for the default 10-second windows, with silence a real run would cut.
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(5000);
  test::Append(wav.frames, test::PatternFrames(900000));
  test::WriteFileBytes(dir.File("a.wav"), wav.Bytes());
  const std::vector<std::string> journals = LeaveJournals();
  const Bytes before = test::ReadFileBytes(dir.File("a.wav"));
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"--dry-run", "-N", "a.wav"},
                                             {"--open", "--dry-run", "a.wav"},
                                             {"--dry-run", "--open", "a.wav"}}) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    EXPECT_TRUE(WIFEXITED(Wait(Start(words, dir.Path()))));
    EXPECT_TRUE(test::ReadFileBytes(dir.File("a.wav")) == before) << "a preview wrote the file";
  }
  for (const std::string& journal : journals) EXPECT_TRUE(fs::exists(journal)) << journal;
  EXPECT_NE(test::ReadFileText(dir.File("out.txt")).find("Not recovered!"), std::string::npos);
  test::ClearJournals();
}

// Two Quorvels started on one file a moment apart, by its path or by a hard link: the file is
// either as it was or as one finished run leaves it, and a second one that found it busy says
// so. Whichever way the timing falls, that outcome is accepted for what it is.
TEST(TwoQuorvels, OnOneFileByAnyNameOneEditAtATime) {
  test::TempDir dir;
  test::ClearJournals();
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(30000);
  test::Append(wav.frames, test::PatternFrames(5'000'000));
  wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
  const Bytes original = wav.Bytes();
  const std::string path = dir.File("d.wav");
  test::WriteFileBytes(path, original);
  ASSERT_EQ(Wait(Start({"-N", "-C", "d.wav"}, dir.Path())), 0);
  const Bytes result = test::ReadFileBytes(path);
  ASSERT_TRUE(result != original);

  test::TempDir second;
  int refused = 0;
  for (const bool hardLink : {true, false}) {
    for (const int delayMs : {0, 2, 5, 10, 20, 35, 50}) {
      SCOPED_TRACE(std::string(hardLink ? "hard link" : "same path") + ", " +
                   std::to_string(delayMs) + " ms apart");
      test::WriteFileBytes(path, original);
      fs::remove(dir.File("link.wav"));
      if (hardLink) fs::create_hard_link(path, dir.File("link.wav"));
      const std::string otherName = hardLink ? dir.File("link.wav") : path;
      const pid_t first = Start({"-N", "-C", "d.wav"}, dir.Path());
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      // The second runs in a folder of its own, so that the two outputs stay apart.
      const pid_t other = Start({"-N", "-C", otherName}, second.Path());
      const int firstStatus = Wait(first);
      const int otherStatus = Wait(other);
      ASSERT_TRUE(WIFEXITED(firstStatus) && WIFEXITED(otherStatus));
      const std::string otherOut = test::ReadFileText(second.File("out.txt"));
      const bool otherBusy =
          otherOut.find("another Quorvel is cleaning this file") != std::string::npos;
      const bool firstBusy =
          test::ReadFileText(dir.File("out.txt")).find("another Quorvel is cleaning this file") !=
          std::string::npos;
      EXPECT_FALSE(firstBusy && otherBusy) << "both were refused";
      if (otherBusy || firstBusy) ++refused;
      EXPECT_EQ(WEXITSTATUS(otherStatus), otherBusy ? 1 : 0) << otherOut;
      EXPECT_TRUE(test::ReadFileBytes(path) == result)
          << "the file is not what one finished run leaves";
      EXPECT_TRUE(test::JournalNames().empty());
    }
  }
  std::printf("%d of 14 second starts found the file busy\n", refused);
}

}  // namespace
}  // namespace quorvel
