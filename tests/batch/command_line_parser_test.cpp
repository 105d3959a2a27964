#include "batch/command_line_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

std::string Letters(const CharSet& set) {
  std::string letters;
  for (int c = 1; c < 256; ++c) {
    if (set.Contains(static_cast<char>(c))) letters += static_cast<char>(c);
  }
  return letters;
}

std::string Switches(const std::vector<SwitchArg>& args) {
  std::string text;
  for (const SwitchArg& arg : args) text += std::string(1, arg.letter) + "=" + arg.value + ";";
  return text;
}

const CharSet kAllowed("BCENTXbcentx");

TEST(ParseCommandLine, SplitsSwitchesAndFileWords) {
  const std::string longName(70, 'a');
  const struct {
    const char* name;
    std::vector<std::string> words;
    char refused;
    const char* seen;      // letters of SwitchesSeen, in code order
    const char* switches;  // the SwitchArgs table
    std::vector<std::string> files;
    int32_t fileCount;
  } cases[] = {
      {"no words", {}, 0, "", "", {}, 0},
      {"the usual line", {"-N", "-C", "*.wav"}, 0, "CN", "N=;C=;", {"*.wav"}, 1},
      {"only the second character is the letter", {"-NC", "x.wav"}, 0, "N", "N=C;", {"x.wav"}, 1},
      {"slash is a switch too", {"/N"}, 0, "N", "N=;", {}, 0},
      {"letters are case-sensitive", {"-b", "-B"}, 0, "Bb", "b=;B=;", {}, 0},
      {"a letter given twice", {"-x", "-x"}, 0, "x", "x=;x=;", {}, 0},
      {"a blank stays in its word", {"my song.wav"}, 0, "", "", {"my song.wav"}, 1},
      {"long words are kept whole", {longName}, 0, "", "", {longName}, 1},
      {"two file words", {"a.wav", "-t", "b.wav"}, 0, "t", "t=;", {"a.wav", "b.wav"}, 2},
      {"a path from the root is a file word", {"/tmp/x.wav"}, 0, "", "", {"/tmp/x.wav"}, 1},
      {"slash and two letters is a path", {"/NC"}, 0, "", "", {"/NC"}, 1},
      {"slash and an unknown letter", {"/q"}, 'q', "", "", {}, 0},
      {"an empty word is a file word", {""}, 0, "", "", {""}, 1},
      {"bare dash", {"-"}, '-', "", "", {}, 0},
      {"bare slash", {"/", "-N"}, '/', "", "", {}, 0},
      {"unknown letter ends the parse", {"-N", "-q", "-C", "a.wav"}, 'q', "N", "N=;", {}, 0},
      {"a file word before the refusal stays", {"a.wav", "-1"}, '1', "", "", {"a.wav"}, 1},
      {"double dash", {"--N"}, '-', "", "", {}, 0},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.words, kAllowed);
    EXPECT_EQ(line.refused, c.refused) << c.name;
    EXPECT_EQ(Letters(line.switchesSeen), c.seen) << c.name;
    EXPECT_EQ(Switches(line.switchArgs), c.switches) << c.name;
    EXPECT_EQ(line.switchArgCount, static_cast<int32_t>(line.switchArgs.size())) << c.name;
    EXPECT_EQ(line.fileArgs, c.files) << c.name;
    EXPECT_EQ(line.fileArgCount, c.fileCount) << c.name;
  }
}

TEST(ParseCommandLine, CountsSurplusFileWordsWithoutStoringThem) {
  const std::vector<std::string> words = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  const CommandLine line = ParseCommandLine(words, kAllowed);
  EXPECT_EQ(line.fileArgCount, 10);
  EXPECT_EQ(line.fileArgs, std::vector<std::string>(words.begin(), words.begin() + kMaxFileArgs));
}

TEST(ParseCommandLine, TakesTheLettersOfSurplusSwitchWordsWithoutATableEntry) {
  const std::vector<std::string> words = {"-b", "-B", "-c", "-C", "-e", "-E",
                                          "-n", "-N", "-t", "-T", "-x", "a.wav"};
  const CommandLine line = ParseCommandLine(words, kAllowed);
  EXPECT_EQ(line.refused, 0);
  EXPECT_EQ(Letters(line.switchesSeen), "BCENTbcentx");
  EXPECT_EQ(line.switchArgCount, kMaxSwitchArgs);
  EXPECT_EQ(Switches(line.switchArgs), "b=;B=;c=;C=;e=;E=;n=;N=;");
  EXPECT_EQ(line.fileArgCount, 1);
}

TEST(ParseCommandLine, AcceptsOnlyTheLettersAllowed) {
  EXPECT_EQ(ParseCommandLine({"-x"}, CharSet("X")).refused, 'x');
  EXPECT_EQ(ParseCommandLine({"-\xe9"}, kAllowed).refused, '\xe9');
  EXPECT_EQ(ParseCommandLine({"-\xe9"}, CharSet("\xe9")).refused, 0);
  EXPECT_EQ(ParseCommandLine({"-a"}, CharSet()).refused, 'a');
}

}  // namespace
}  // namespace quorvel
