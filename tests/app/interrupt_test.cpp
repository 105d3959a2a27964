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
        // The next start finishes what the kill interrupted.
        ASSERT_EQ(Wait(Start({"--version"}, dir.Path())), 0);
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

}  // namespace
}  // namespace quorvel
