// SPDX-License-Identifier: MIT
#include "platform/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Pins down which names a wildcard pattern matches and which directory entries a search returns.
// The first two tests call the name matcher alone, on plain names and then on names with
// multi-byte characters. The remaining ones search a small directory tree that the fixture builds
// anew for each test, and compare complete result lists, so order and the spelling of the paths
// count as well.
TEST(NameMatchesPattern, FollowsTheWildcardRules) {
  // Ten a's between stars can be laid over 200 letters in a vast number of ways. A matcher that
  // tried them all before giving up on the final b would not finish in reasonable time.
  const std::string longName(200, 'a');
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"a.wav", "*.wav", true},
      {"A.WAV", "*.wav", true},
      {"Song.Wav", "song.wav", true},
      {".hidden.wav", "*.wav", true},
      {".wav", "*.wav", true},
      {"a.wav", "?.wav", true},
      {"ab.wav", "?.wav", false},
      {".wav", "?.wav", false},
      {"a.wav.bak", "*.wav", false},
      {"a.wave", "*.wav", false},
      {"abc", "a*b*c", true},
      {"aXbYc", "a*b*c", true},
      {"acb", "a*b*c", false},
      {"a", "a*", true},
      {"a", "*a*", true},
      {"x", "*", true},
      {"[a].wav", "[a].wav", true},
      {"a.wav", "[a].wav", false},
      {"a.wav", "[ab].wav", false},
      {"a\\b.wav", "a\\b.wav", true},
      {"a*b.wav", "a\\*b.wav", false},
      {"a\\xb.wav", "a\\*b.wav", true},
      {"[x].wav", "[*].wav", true},
      {"a]b.wav", "a]b.wav", true},
      {"[!a].wav", "[!a].wav", true},
      {"x.wav\\", "*\\", true},
      {"x", "", false},
      {longName.c_str(), "*a*a*a*a*a*a*a*a*a*a*b", false},
  };
  // The whole name must match, without regard to case. A leading dot is an ordinary character, ?
  // takes exactly one character, and brackets and backslashes stand for themselves: a\*b.wav needs
  // a backslash in the name, and its star is still a wildcard.
  for (const auto& c : cases) {
    EXPECT_EQ(NameMatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST(NameMatchesPattern, ComparesCharactersOfTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // Each accented letter is two bytes in UTF-8, yet a single ? must cover it.
  EXPECT_TRUE(NameMatchesPattern("\xc3\xa9t\xc3\xa9.wav", "?t?.wav"));                // été
  EXPECT_TRUE(NameMatchesPattern("\xc3\x89T\xc3\x89.WAV", "\xc3\xa9t\xc3\xa9.wav"));  // ÉTÉ
  // Not valid UTF-8: compared byte by byte.
  EXPECT_TRUE(NameMatchesPattern("\xff.wav", "?.wav"));
  // The locale belongs to the whole process, so later tests would inherit it.
  std::setlocale(LC_CTYPE, saved.c_str());
}

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"b.wav", "A.WAV", ".h.wav", "c.txt", "r.wav", "sub/s.wav"}) {
      fs::create_directories(fs::path(dir_.File(name)).parent_path());
      dir_.Write(name, {1, 2, 3});
    }
    ::chmod(dir_.File("r.wav").c_str(), 0444);
    // From here on come entries that match *.wav by name but are no plain files: a directory, a
    // pipe and three links. Only l.wav, which leads to a regular file, may be found.
    fs::create_directory(dir_.File("d.wav"));
    ASSERT_EQ(::mkfifo(dir_.File("f.wav").c_str(), 0644), 0);
    // A relative link target is resolved from the link's own directory, so the working directory
    // does not matter.
    fs::create_symlink("b.wav", dir_.File("l.wav"));
    fs::create_symlink("missing", dir_.File("x.wav"));
    fs::create_symlink("sub", dir_.File("z.wav"));
  }

  test::TempDir dir_;
};

TEST_F(FileSearchTest, FindsRegularFilesInByteOrderWhereTheyAre) {
  const std::string d = dir_.Path() + "/";
  // In byte order the dot comes before capitals and capitals before small letters. The link is
  // listed under its own name, not its target's.
  EXPECT_EQ(
      FindMatchingFiles(d + "*.wav"),
      (std::vector<std::string>{d + ".h.wav", d + "A.WAV", d + "b.wav", d + "l.wav", d + "r.wav"}));
  // The result carries the name as it is on disk, not as the pattern spells it.
  EXPECT_EQ(FindMatchingFiles(d + "B.WAV"), std::vector<std::string>{d + "b.wav"});
  EXPECT_EQ(FindMatchingFiles(d + "sub/?.wav"), std::vector<std::string>{d + "sub/s.wav"});
}

TEST_F(FileSearchTest, ARelativePatternGivesRelativePaths) {
  test::WorkingDirectory cwd(dir_.Path());
  EXPECT_EQ(FindMatchingFiles("*.txt"), std::vector<std::string>{"c.txt"});
  EXPECT_EQ(FindMatchingFiles("sub/*"), std::vector<std::string>{"sub/s.wav"});
  // The directory part is handed back as written, including a leading ./ or a doubled slash.
  EXPECT_EQ(FindMatchingFiles("./sub/*"), std::vector<std::string>{"./sub/s.wav"});
  EXPECT_EQ(FindMatchingFiles("sub//*"), std::vector<std::string>{"sub//s.wav"});
}

TEST_F(FileSearchTest, WildcardsOnlyCountInTheLastComponent) {
  // If the star in the directory part were expanded, s* would also reach sub and bring in
  // sub/s.wav.
  fs::create_directory(dir_.File("s*"));
  dir_.Write("s*/a.wav", {1});
  const std::string d = dir_.Path() + "/";
  EXPECT_EQ(FindMatchingFiles(d + "s*/*.wav"), std::vector<std::string>{d + "s*/a.wav"});
  EXPECT_TRUE(FindMatchingFiles(d + "su?/*.wav").empty());
}

TEST_F(FileSearchTest, FindsNothingWhereNothingCanMatch) {
  const std::string d = dir_.Path() + "/";
  // A missing directory or an empty pattern gives an empty list, just like a pattern without
  // matches; none of them raises an error.
  EXPECT_TRUE(FindMatchingFiles(d + "*.mp3").empty());
  EXPECT_TRUE(FindMatchingFiles(d + "sub").empty());   // a directory
  EXPECT_TRUE(FindMatchingFiles(d + "sub/").empty());  // no name part
  EXPECT_TRUE(FindMatchingFiles(d + "nowhere/*").empty());
  EXPECT_TRUE(FindMatchingFiles(d + "c.txt/*").empty());  // a file as the directory
  EXPECT_TRUE(FindMatchingFiles("").empty());
}

}  // namespace
}  // namespace quorvel
