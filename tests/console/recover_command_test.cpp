// SPDX-License-Identifier: MIT
#include "console/recover_command.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// A journal that is not there is not said to be kept; the file is left as it is.
TEST(RecoverCommand, WithoutAJournalSaysNothingIsWrittenAndKeepsNone) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::PatternFrames(1000);
  const std::string file = dir.Write("a.wav", wav.Bytes());
  const std::string journal = dir.File("none.journal");
  const CommandRun run = RunWords({"--recover", journal, file});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "a.wav - Not recovered!\n"
            "  An interrupted edit was not applied: the journal can't be opened (File not found). "
            "Nothing was written.\n");
  EXPECT_EQ(run.err, "quorvel: " + file + ": Not recovered!\n");
  EXPECT_TRUE(test::ReadFileBytes(file) == wav.Bytes());
}

}  // namespace
}  // namespace quorvel
