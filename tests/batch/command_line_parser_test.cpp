// SPDX-License-Identifier: MIT
#include "batch/command_line_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Tests compare the set as a string built in ascending code order, so the order in which switches
// were typed is lost: after "-N" and "-C" the result is "CN". Code 0 is not looked at.
std::string Letters(const CharSet& set) {
  std::string letters;
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int c = 1; c < 256; ++c) {
    if (set.Contains(static_cast<char>(c))) letters += static_cast<char>(c);
  }
  return letters;
}

// The letters h and j are absent, yet the tests below expect -h and -j to be taken, so the parser
// handles those two apart from this set. The letters q and a and the digit 1 are absent too, which
// lets the tests use them as refused switches.
const CharSet kAllowed("BCENTXbcentx");

TEST(ParseCommandLine, SplitsSwitchesAndFileWords) {
  const std::string longName(70, 'a');
  const struct {
    const char* name;
    std::vector<std::string> words;
    // Empty when the line is accepted. For a refused short switch it is the letter alone ("q" for
    // "-q"), for a refused long option the whole word, for a bare dash or slash that character.
    const char* refused;
    const char* seen;  // letters of SwitchesSeen, in code order
    std::vector<std::string> files;
  } cases[] = {
      {"no words", {}, "", "", {}},
      {"the usual line", {"-N", "-C", "*.wav"}, "", "CN", {"*.wav"}},
      {"only the second character is the letter", {"-NC", "x.wav"}, "", "N", {"x.wav"}},
      {"slash is a switch too", {"/N"}, "", "N", {}},
      {"letters are case-sensitive", {"-b", "-B"}, "", "Bb", {}},
      {"a letter given twice", {"-x", "-x"}, "", "x", {}},
      {"a blank stays in its word", {"my song.wav"}, "", "", {"my song.wav"}},
      {"long words are kept whole", {longName}, "", "", {longName}},
      {"several file words in order",
       {"b.wav", "-t", "a.wav", "b.wav"},
       "",
       "t",
       {"b.wav", "a.wav", "b.wav"}},
      {"a path from the root is a file word", {"/tmp/x.wav"}, "", "", {"/tmp/x.wav"}},
      {"slash and two letters is a path", {"/NC"}, "", "", {"/NC"}},
      {"slash and an unknown letter", {"/q"}, "q", "", {}},
      {"an empty word is a file word", {""}, "", "", {""}},
      {"bare dash", {"-"}, "-", "", {}},
      {"bare slash", {"/", "-N"}, "/", "", {}},
      {"unknown letter ends the parse", {"-N", "-q", "-C", "a.wav"}, "q", "N", {}},
      {"a file word before the refusal stays", {"a.wav", "-1"}, "1", "", {"a.wav"}},
      {"an unknown long option is refused whole", {"-N", "--N", "a.wav"}, "--N", "N", {}},
      {"long options are compared whole", {"--help-me"}, "--help-me", "", {}},
      {"-- ends the switches",
       {"-N", "--", "-odd.wav", "--help", "/x"},
       "",
       "N",
       {"-odd.wav", "--help", "/x"}},
      {"a second -- is a file word", {"--", "--"}, "", "", {"--"}},
      {"--dry-run and --open are taken", {"--dry-run", "--open", "a.wav"}, "", "", {"a.wav"}},
  };
  // Each row also checks what was gathered before a refusal: "-N -q -C a.wav" keeps N, but neither
  // C nor a.wav, because the parse stops at q.
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.words, kAllowed);
    EXPECT_EQ(line.refused, c.refused) << c.name;
    EXPECT_EQ(Letters(line.switchesSeen), c.seen) << c.name;
    EXPECT_EQ(line.fileArgs, c.files) << c.name;
  }
}

TEST(ParseCommandLine, ReadsTheLongOptions) {
  const struct {
    std::vector<std::string> words;
    bool help, version, dryRun, open;
    std::vector<std::string> files;
  } cases[] = {
      {{"-h"}, true, false, false, false, {}},
      {{"--help", "-q"}, true, false, false, false, {}},  // the parse ends at the help
      {{"a.wav", "-N", "-h", "b.wav"}, true, false, false, false, {"a.wav"}},
      {{"--version"}, false, true, false, false, {}},
      {{"--dry-run", "-C", "*.wav"}, false, false, true, false, {"*.wav"}},
      {{"--open", "a.wav", "b dir"}, false, false, false, true, {"a.wav", "b dir"}},
      {{"--", "-h", "--version"}, false, false, false, false, {"-h", "--version"}},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.words, kAllowed);
    // Names a row by its first word, so a row must hold at least one word: front() on an empty
    // vector is undefined.
    const std::string name = c.words.front() + " ...";
    EXPECT_EQ(line.refused, "") << name;
    EXPECT_EQ(line.help, c.help) << name;
    EXPECT_EQ(line.version, c.version) << name;
    EXPECT_EQ(line.dryRun, c.dryRun) << name;
    EXPECT_EQ(line.open, c.open) << name;
    EXPECT_EQ(line.fileArgs, c.files) << name;
  }
  // The mirror of the "--help", "-q" row: whichever word comes first ends the parse, so here the
  // refusal stands and the help is not seen.
  EXPECT_EQ(ParseCommandLine({"-q", "--help"}, kAllowed).refused, "q");
  EXPECT_FALSE(ParseCommandLine({"-q", "--help"}, kAllowed).help);
}

// -j and --jobs take a count from 1 to kMaxJobs, joined to them or in the next word; anything
// else is a bad command line that names what it got.
TEST(ParseCommandLine, ReadsTheNumberOfFilesAtATime) {
  const struct {
    std::vector<std::string> words;
    // 0 means that no count was given. In the refused rows it is only a filler, as the loop does
    // not compare it there.
    int jobs;
    // The offending value where there is one ("65", "4x"), otherwise the option word as typed
    // ("-j", "--jobs="). A separate -j takes the next word whatever it is, so "-j a.wav" refuses
    // a.wav instead of keeping it as a file.
    std::string refused;
    std::vector<std::string> files;
  } cases[] = {
      {{"-j", "4", "a.wav"}, 4, "", {"a.wav"}},
      {{"-j4", "a.wav"}, 4, "", {"a.wav"}},
      {{"--jobs", "64", "a.wav"}, 64, "", {"a.wav"}},
      {{"--jobs=1", "a.wav"}, 1, "", {"a.wav"}},
      {{"-j", "2", "-j", "3", "a.wav"}, 3, "", {"a.wav"}},  // the last one counts
      {{"a.wav"}, 0, "", {"a.wav"}},
      {{"--", "-j", "2"}, 0, "", {"-j", "2"}},
      {{"-j", "0", "a.wav"}, 0, "0", {}},
      {{"-j", "65", "a.wav"}, 0, "65", {}},
      {{"-j", "a.wav"}, 0, "a.wav", {}},
      {{"-j4x", "a.wav"}, 0, "4x", {}},
      {{"--jobs=", "a.wav"}, 0, "--jobs=", {}},
      {{"a.wav", "-j"}, 0, "-j", {"a.wav"}},
      {{"a.wav", "--jobs"}, 0, "--jobs", {"a.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const CommandLine line = ParseCommandLine(c.words, kAllowed);
    EXPECT_EQ(line.fileArgs, c.files);
    EXPECT_EQ(line.refused, c.refused);
    // The message and the refused word go together: either both are empty or neither is.
    EXPECT_EQ(line.refusal.empty(), c.refused.empty());
    if (c.refused.empty()) {
      EXPECT_EQ(line.jobs, c.jobs);
    }
    // A count is not a switch letter, so j stays out of the set on accepted and refused lines
    // alike.
    EXPECT_FALSE(line.switchesSeen.Contains('j'));
  }
}

TEST(ParseCommandLine, KeepsEveryFileWord) {
  std::vector<std::string> words;
  for (int i = 0; i < 1000; ++i) words.push_back(std::to_string(i) + ".wav");
  EXPECT_EQ(ParseCommandLine(words, kAllowed).fileArgs, words);
}

TEST(ParseCommandLine, TakesTheLettersOfEverySwitchWord) {
  const std::vector<std::string> words = {"-b", "-B", "-c", "-C", "-e", "-E",
                                          "-n", "-N", "-t", "-T", "-x", "a.wav"};
  const CommandLine line = ParseCommandLine(words, kAllowed);
  EXPECT_EQ(line.refused, "");
  // Letters sorts by code, so the capitals come first although the words alternate between the
  // cases. X is allowed but not given, hence missing here.
  EXPECT_EQ(Letters(line.switchesSeen), "BCENTbcentx");
  EXPECT_EQ(line.fileArgs, std::vector<std::string>{"a.wav"});
}

TEST(ParseCommandLine, AcceptsOnlyTheLettersAllowed) {
  EXPECT_EQ(ParseCommandLine({"-x"}, CharSet("X")).refused, "x");
  // A byte above 127 is negative where char is signed. It must still be refused as that one byte,
  // and accepted on the next line once the set holds it.
  EXPECT_EQ(ParseCommandLine({"-\xe9"}, kAllowed).refused, "\xe9");
  EXPECT_EQ(ParseCommandLine({"-\xe9"}, CharSet("\xe9")).refused, "");
  // A default set holds no letters, so it refuses the switch.
  EXPECT_EQ(ParseCommandLine({"-a"}, CharSet()).refused, "a");
}

}  // namespace
}  // namespace quorvel
