// SPDX-License-Identifier: MIT
#include "console/recover_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// What was written to a temporary stream.
std::string TextOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

struct CommandRun {
  std::optional<int> status;
  std::string out;
  std::string err;
};

CommandRun RunWords(const std::vector<std::string>& words) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  CommandRun run{RunRecoverCommand(words, out, err), TextOf(out), TextOf(err)};
  std::fclose(out);
  std::fclose(err);
  return run;
}

TEST(RecoverCommand, TakesAJournalAndAFileAndNothingElse) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--recover"}, {"--recover", "a.journal"}, {"--recover", "a.journal", "a.wav", "b.wav"}};
  for (const std::vector<std::string>& words : wrong) {
    SCOPED_TRACE(std::to_string(words.size()) + " words");
    const CommandRun run = RunWords(words);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "quorvel: --recover takes a journal and the file it is for: quorvel --recover "
              "JOURNAL FILE\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(RunWords({"-N", "--recover", "a.journal", "a.wav"}).status.has_value());
  EXPECT_FALSE(RunWords({}).status.has_value());
}

// A word that names no journal is a mistake of the command line (exit 2): it is not said to be
// kept, no entry is written and the file is not touched. A file that begins as a journal does
// (here one of another format) is a journal, whatever else is wrong with it: its entry says why
// it was not applied, and it is kept.
TEST(RecoverCommand, APathThatIsNoJournalIsABadCommandLine) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::PatternFrames(1000);
  const std::string file = dir.Write("a.wav", wav.Bytes());
  std::filesystem::create_directory(dir.File("folder"));
  test::WriteFileText(dir.File("text.journal"), "not a journal at all\n");
  test::WriteFileText(dir.File("short.journal"), "QVJ");
  std::filesystem::create_symlink(dir.File("text.journal"), dir.File("link.journal"));
  // The first bytes of every journal: "QVJRNL", a zero, and the journal format (1: long gone).
  test::WriteFileBytes(dir.File("old.journal"), {'Q', 'V', 'J', 'R', 'N', 'L', 0, 1});
  const struct {
    std::string journal;
    std::string why;  // empty: a journal
  } cases[] = {
      {dir.File("folder"), "it is a folder"},
      {dir.Path() + "/", "it is a folder"},
      {dir.File("none.journal"), "it can't be found (File not found)"},
      {dir.File("a.wav/none.journal"), "it can't be found (File not found)"},
      {file, "it does not begin as a journal of Quorvel does"},
      {dir.File("text.journal"), "it does not begin as a journal of Quorvel does"},
      {dir.File("short.journal"), "it does not begin as a journal of Quorvel does"},
      {dir.File("link.journal"), "it is a symbolic link"},
      {"/dev/null", "it is not a regular file"},
      {dir.File("old.journal"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    const CommandRun run = RunWords({"--recover", c.journal, file});
    if (c.why.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out.rfind("a.wav - Not recovered!\n  An interrupted edit was not applied: the "
                              "journal was written by another version of Quorvel (journal format "
                              "1;",
                              0),
                0u)
          << run.out;
      EXPECT_NE(run.out.find("its journal is kept as " + c.journal + "."), std::string::npos)
          << run.out;
      EXPECT_EQ(run.err, "quorvel: " + file + ": Not recovered!\n");
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quorvel: --recover: " + c.journal + " is not a journal: " + c.why +
                             "; nothing was written\n");
    }
    EXPECT_TRUE(test::ReadFileBytes(file) == wav.Bytes());
  }
}

}  // namespace
}  // namespace quorvel
