// SPDX-License-Identifier: MIT
#include "settings/settings_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A literal with NUL bytes in it, whole.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the literal's closing NUL, so N - 1 bytes are taken. A string built from the pointer
  // alone would end at the first NUL inside: "a\0b" has N = 4 and gives 3 bytes here, but would
  // give 1.
  return std::string(text, N - 1);
}

// The directory iterator gives names in no set order, so they are sorted before a test compares
// them with a whole list. A leftover file then shows up as an extra name.
std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Settings that differ from the defaults in every field.
TrimSettings Unusual() {
  // The values are also ones the loader accepts. The tests that save these settings and load them
  // again depend on that, as a value out of range would come back as its default.
  TrimSettings s;
  s.trimBegin = false;
  s.compactFile = true;
  s.trimEnd = false;
  s.truncateFile = false;
  s.normalize = true;
  s.track2352 = true;
  s.endSilenceLength = 20;
  s.trimBeginLengthScan = 2;
  s.trimEndLengthScan = 6;
  s.trimBeginLengthZSi = 0;
  s.trimEndLengthZSi = 9;
  s.removeRemnants = false;
  s.silenceIsDigital = false;
  s.silenceLevel = 10;
  s.normalizeLevel = 24;
  s.silenceDetection = kDetectionRms;
  s.detectionWindow = 100;
  s.fadeLength = 20;
  s.keepMargin = 500;
  s.safeAgainstPowerLoss = true;
  s.keepMetadata = false;
  s.undoSpace = 0;
  s.keepFileTime = true;
  s.normalizeMode = kNormalizeLoudness;
  s.loudnessTarget = -23;
  s.truePeakLimit = -30;
  s.albumGain = true;
  s.writeReplayGain = true;
  return s;
}

// Each test runs in a fresh working directory, with a fresh configuration folder of the user.
class SettingsFileTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so config_ has its folder by the time the variable
  // names it, and the working directory has been set too.
  SettingsFileTest() { ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }
  // This runs before the members are destroyed: the variable points at the shared test folder
  // again before config_ goes, so later tests don't inherit the path of a folder that belonged to
  // this one.
  ~SettingsFileTest() override { ::setenv("XDG_CONFIG_HOME", test::TestConfigHome().c_str(), 1); }

  // An absolute path, so a test can look at this file even while another working directory is in
  // force. The code under test finds the file by its relative name.
  std::string IniPath() const { return dir_.File("Quorvel.ini"); }
  // Where a save goes when the working directory has no settings file.
  std::string UserIniPath() const { return config_.File("quorvel/Quorvel.ini"); }
  // Once this file exists, loads and saves use it and not the user's file. A test that doesn't
  // call this exercises the user's configuration folder.
  void WriteIni(const std::string& text) const { test::WriteFileText(IniPath(), text); }
  std::string IniText() const { return test::ReadFileText(IniPath()); }

  test::TempDir dir_;
  test::TempDir config_;
  // Built from dir_, so it must be declared after it. Members are destroyed in reverse order, so
  // this one is gone before the folder is.
  test::WorkingDirectory cwd_{dir_.Path()};
};

// ---- Integer values ----

TEST(ParseSettingsInteger, FollowsTheValueForms) {
  // The fallback -99 is the expected value of no valid form, so a refused text can't pass for a
  // parsed one. A sign goes with decimal digits but not with hexadecimal ones. Hexadecimal past
  // INT32_MAX is refused, not wrapped: $FFFFFFFF is not -1. The digits of -2147483648 alone exceed
  // INT32_MAX, so the range check has to take the sign into account.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"0", 0},
      {"10", 10},
      {"-7", -7},
      {"+5", 5},
      {"007", 7},
      {"0x0A", 10},
      {"0X1f", 31},
      {"$1F", 31},
      {"$ff", 255},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"0x7FFFFFFF", INT32_MAX},
      // Everything below gives the fallback.
      {"", -99},
      {"0x", -99},
      {"0X", -99},
      {"$", -99},
      {"10s", -99},
      {"1.5", -99},
      {"yes", -99},
      {"1 2", -99},
      {"-", -99},
      {"+", -99},
      {"--1", -99},
      {"0x-5", -99},
      {"-0x5", -99},
      {"0xG", -99},
      {"2147483648", -99},
      {"-2147483649", -99},
      {"0x80000000", -99},
      {"$FFFFFFFF", -99},
      {"99999999999999999999999", -99},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSettingsInteger(c.text, -99), c.expected) << '"' << c.text << '"';
  }
}

// ---- Loading ----

TEST_F(SettingsFileTest, MissingFileGivesTheDefaultsAndCreatesNothing) {
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
  EXPECT_FALSE(fs::exists(IniPath()));
}

TEST_F(SettingsFileTest, ReadsEveryKeyFromItsSection) {
  // Each value differs from its default, so a key that is not read, or is looked up in another
  // section, leaves a field that fails the comparison with Unusual().
  WriteIni(
      "[Trim]\nTrimBegin=0\nCompactFile=1\nTrimEnd=0\nTruncateFile=0\nTrimBeginLengthScan=2\n"
      "TrimEndLengthScan=6\nTrimBeginLengthZSi=0\nTrimEndLengthZSi=9\nRemoveRemnants=0\n"
      "[Norm]\nNormalize=1\nNormalizeLevel=24\nTrack2352=1\nEndSilenceLength=20\n"
      "NormalizeMode=1\nLoudnessTarget=-23\nTruePeakLimit=-30\nAlbumGain=1\n"
      "[Silence]\nSilenceIsDigital=0\nSilenceLevel=10\nDetection=1\nDetectionWindow=100\n"
      "FadeLength=20\nKeepMargin=500\n"
      "[Safety]\nSafeAgainstPowerLoss=1\nUndoSpace=0\nKeepFileTime=1\n"
      "[Metadata]\nKeepMetadata=0\nWriteReplayGain=1\n");
  EXPECT_EQ(LoadSettingsFile(), Unusual());
}

TEST_F(SettingsFileTest, KeysInTheWrongSectionOrMissingTakeTheirDefaults) {
  // Both misplaced keys would change the result if they were taken: Normalize is off by default
  // and TrimBegin is on. TrimEnd=0 is in its own section and shows that the file was read at all.
  WriteIni("[Trim]\nNormalize=1\nTrimEnd=0\n[Norm]\nTrimBegin=0\n");
  TrimSettings expected;
  expected.trimEnd = false;
  EXPECT_EQ(LoadSettingsFile(), expected);
}

TEST_F(SettingsFileTest, IntegerValuesThatAreNoNumberOrOutOfRangeTakeTheDefault) {
  // SilenceLevel: default 5, valid 0..10.
  const struct {
    // Spaces around a value are dropped ("  4  " gives 4), but whatever else follows the digits
    // belongs to the value. "3 ;x" is therefore no number and gives 5, and quotes are not taken
    // off either.
    const char* value;
    int32_t expected;
  } cases[] = {
      {"0x0A", 10}, {"0x08", 8}, {"$9", 9},   {"+3", 3},    {"007", 7}, {"0", 0},
      {"0x", 5},    {"10s", 5},  {"1.5", 5},  {"", 5},      {"yes", 5}, {"11", 5},
      {"-1", 5},    {"0xB", 5},  {"3 ;x", 5}, {"\"3\"", 5}, {"1e1", 5}, {"  4  ", 4},
  };
  for (const auto& c : cases) {
    WriteIni(std::string("[Silence]\nSilenceLevel=") + c.value + "\n");
    EXPECT_EQ(LoadSettingsFile().silenceLevel, c.expected) << '"' << c.value << '"';
  }
}

TEST_F(SettingsFileTest, OutOfRangeValuesAreReplacedByTheKeysDefault) {
  // Some of these lie between accepted values, not past an end: a scan length of 5 is refused
  // although 4 and the default 10 are valid, and a loudness target of -17 although -16 and -23
  // are. A plain check of minimum and maximum would let them through.
  WriteIni(
      "[Trim]\nTrimBeginLengthScan=5\nTrimEndLengthScan=12\nTrimBeginLengthZSi=10\n"
      "TrimEndLengthZSi=-1\n[Norm]\nNormalizeLevel=25\nEndSilenceLength=21\n"
      "NormalizeMode=2\nLoudnessTarget=-17\nTruePeakLimit=0\n"
      "[Silence]\nSilenceLevel=11\nDetection=2\nDetectionWindow=15\nFadeLength=3\n"
      "KeepMargin=-10\n[Safety]\nUndoSpace=1048577\n");
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
  // Values at the edge of what is accepted: 24 is kept where 25 was replaced above, and 4 where 5
  // was.
  WriteIni("[Trim]\nTrimBeginLengthScan=4\n[Norm]\nNormalizeLevel=24\nEndSilenceLength=0\n");
  const TrimSettings s = LoadSettingsFile();
  EXPECT_EQ(s.trimBeginLengthScan, 4);
  EXPECT_EQ(s.normalizeLevel, 24);
  EXPECT_TRUE(IsInRange(s));
}

TEST_F(SettingsFileTest, BooleansAreNumbersWithTheirDefault) {
  // TrimBegin defaults to true, Normalize to false.
  const struct {
    // The same text goes to two keys with opposite defaults, which tells a value read as true from
    // one that fell back. "yes" gives true for TrimBegin and false for Normalize, so it was not
    // read; "2" gives true for both, so it was.
    const char* value;
    bool trimBegin;
    bool normalize;
  } cases[] = {
      {"1", true, true},    {"0", false, false},  {"2", true, true},    {"-1", true, true},
      {"0x1", true, true},  {"yes", true, false}, {"", true, false},    {"true", true, false},
      {"0.0", true, false}, {"$0", false, false}, {"00", false, false},
  };
  for (const auto& c : cases) {
    WriteIni(std::string("[Trim]\nTrimBegin=") + c.value + "\n[Norm]\nNormalize=" + c.value + "\n");
    const TrimSettings s = LoadSettingsFile();
    EXPECT_EQ(s.trimBegin, c.trimBegin) << '"' << c.value << '"';
    EXPECT_EQ(s.normalize, c.normalize) << '"' << c.value << '"';
  }
}

TEST_F(SettingsFileTest, SectionsAndKeysIgnoreCaseAndSpacing) {
  // Both values are the opposite of their defaults, so a name that isn't matched shows. The file
  // mixes spaces inside the brackets, tabs around the equals sign and CRLF line ends, none of
  // which may become part of a name or a value.
  WriteIni("  [ trim ]  \r\n   trimbegin   =   0   \r\n[NORM]\r\nNORMALIZE\t=\t1\r\n");
  const TrimSettings s = LoadSettingsFile();
  EXPECT_FALSE(s.trimBegin);
  EXPECT_TRUE(s.normalize);
}

TEST_F(SettingsFileTest, OddFilesStillGiveTheirReadableKeys) {
  // Normalize=1 is the key to be found in each text. In the case with NUL bytes, one stands
  // directly before the key's name and the key must still count. In the old Mac case TrimEnd=1
  // equals its default; what is tested there is that a lone CR ends a line, as [Norm] would not be
  // found otherwise.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"duplicate key: the first counts", "[Norm]\nNormalize=1\nNormalize=0\n"},
      {"no trailing newline", "[Norm]\nNormalize=1"},
      {"old Mac line ends", "[Trim]\rTrimEnd=1\r[Norm]\rNormalize=1"},
      {"garbage lines", "garbage\n[Norm]\nnot a key\n=5\nNormalize=1\n]]\n"},
      {"binary bytes and NUL", Bytes("[Norm]\nX=\x01\xff\0\xfe\n\0Normalize=1\n")},
      {"UTF-8 signature", "\xEF\xBB\xBF[Norm]\nNormalize=1\n"},
      {"a broken section header keeps the section before it", "[Norm]\n[Silence\nNormalize=1\n"},
      {"duplicate section", "[Norm]\nX=1\n[Trim]\n[norm]\nNormalize=1\n"},
  };
  for (const auto& c : cases) {
    WriteIni(c.text);
    const TrimSettings s = LoadSettingsFile();
    EXPECT_TRUE(s.normalize) << c.name;
    // With the one expected change taken back, the rest must equal the defaults: nothing in the
    // damaged lines was read as another setting.
    TrimSettings others = s;
    others.normalize = false;
    EXPECT_EQ(others, DefaultSettings()) << c.name;
  }
}

TEST_F(SettingsFileTest, AnUnreadableFileGivesTheDefaults) {
  fs::create_directory(IniPath());  // a directory of that name
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
  // The directory has to go first, as mkfifo fails when the name is taken.
  fs::remove(IniPath());
  ASSERT_EQ(::mkfifo(IniPath().c_str(), 0644), 0);  // must not wait for a writer
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
}

// Another file (--settings FILE) is read by the same rules, but one that can't be read is an
// error that says why, never the defaults.
TEST_F(SettingsFileTest, AnotherFileIsReadByTheSameRulesOrNotAtAll) {
  const std::string other = dir_.File("other.ini");
  test::WriteFileText(other, "[Norm]\nNormalize=1\nNormalizeLevel=25\n[Silence]\nSilenceLevel=0\n");
  TrimSettings expected;
  expected.normalize = true;
  expected.silenceLevel = 0;  // NormalizeLevel=25 is out of range: its default
  EXPECT_EQ(LoadSettingsFrom(other), expected);
  // The working directory's file now says the opposite, so the next load would differ if it looked
  // there or merged the two.
  WriteIni("[Norm]\nNormalize=0\n");
  EXPECT_EQ(LoadSettingsFrom(other), expected) << "not the settings file";
  test::WriteFileText(other, "");
  EXPECT_EQ(LoadSettingsFrom(other), DefaultSettings()) << "an empty file holds no key";

  fs::create_directory(dir_.File("folder.ini"));
  ASSERT_EQ(::mkfifo(dir_.File("pipe.ini").c_str(), 0644), 0);  // must not wait for a writer
  // other.ini still exists as a regular file, so the second path uses a file as if it were a
  // folder. That counts as not found, like a missing name. A folder and a pipe do exist, and give
  // the access code with a text of their own.
  const struct {
    std::string path;
    int code;
    const char* text;
  } cases[] = {
      {dir_.File("gone.ini"), kIoFileNotFound, "File not found"},
      {dir_.File("other.ini/x.ini"), kIoFileNotFound, "File not found"},
      {dir_.File("folder.ini"), kIoAccessDenied, "Not a regular file"},
      {dir_.File("pipe.ini"), kIoAccessDenied, "Not a regular file"},
  };
  for (const auto& c : cases) {
    try {
      LoadSettingsFrom(c.path);
      // Reached when the load returned: without this line a missing error would go unnoticed,
      // since the checks are in the handler.
      ADD_FAILURE() << c.path << " was read";
    } catch (const IoError& error) {
      EXPECT_EQ(error.Code(), c.code) << c.path;
      EXPECT_STREQ(error.what(), c.text) << c.path;
    }
  }
}

// A file this user may not read. Root reads it anyway, so as root the child process that reads
// it runs as the user "nobody".
TEST_F(SettingsFileTest, AnotherFileThisUserMayNotReadIsRefused) {
  const std::string other = dir_.File("private.ini");
  test::WriteFileText(other, "[Norm]\nNormalize=1\n");
  ASSERT_EQ(::chmod(other.c_str(), 0), 0);
  // Null has two meanings here: this user isn't root and has nothing to drop, or root has no such
  // account to change to. The next line skips the test in the second case, so from there on null
  // means that no change of user is needed.
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (::geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "no user nobody to drop root to";
  // The change of user happens in a child because root can't be taken back after setuid; in this
  // process it would affect the tests that follow.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: groups and group id go first, because after setuid the process no longer
    // has the right to change them. Exit code 99 marks a failed change, so it isn't taken for a
    // result of the load.
    if (nobody != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                              ::setuid(nobody->pw_uid) != 0)) {
      ::_exit(99);
    }
    // The child reports through its exit code: the error's code, or 0 when the file was read. It
    // leaves by _exit so that it doesn't run the fixture's destructors, which would work on the
    // parent's folders, or go on with the other tests.
    try {
      LoadSettingsFrom(other);
    } catch (const IoError& error) {
      ::_exit(error.Code());
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code to read, so this is checked before the code is
  // used.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kIoAccessDenied);
}

// 0 turns keeping tags and markers off; any other value, or none, keeps them (the default).
TEST_F(SettingsFileTest, KeepMetadataIsOnUnlessItSaysZero) {
  // "no" is not a number and so gives the default, which is on. In the last case the zero stands
  // in another section and has no effect.
  const struct {
    const char* text;
    bool keep;
  } cases[] = {{"[Metadata]\nKeepMetadata=0\n", false}, {"[Metadata]\nKeepMetadata=1\n", true},
               {"[Metadata]\nKeepMetadata=2\n", true},  {"[Metadata]\nKeepMetadata=-1\n", true},
               {"[Metadata]\nKeepMetadata=no\n", true}, {"[Metadata]\n", true},
               {"[Safety]\nKeepMetadata=0\n", true}};
  for (const auto& c : cases) {
    WriteIni(c.text);
    EXPECT_EQ(LoadSettingsFile().keepMetadata, c.keep) << c.text;
  }
}

// ---- Saving ----

TEST_F(SettingsFileTest, ANewFileHoldsTheFiveSectionsWithTheirKeysInOrder) {
  // Neither folder holds a settings file yet, so the save also has to make the quorvel folder in
  // the user's configuration folder.
  SaveSettingsFile(DefaultSettings());
  EXPECT_FALSE(fs::exists(IniPath())) << "a new file goes to the user's configuration folder";
  // Two empty lines separate the sections, and the last one ends with its last key's line.
  EXPECT_EQ(test::ReadFileText(UserIniPath()),
            "[Trim]\nTrimBegin=1\nCompactFile=0\nTrimEnd=1\nTruncateFile=1\n"
            "TrimBeginLengthScan=10\nTrimEndLengthScan=10\nTrimBeginLengthZSi=2\n"
            "TrimEndLengthZSi=2\nRemoveRemnants=1\n\n\n"
            "[Norm]\nNormalize=0\nNormalizeLevel=0\nTrack2352=0\nEndSilenceLength=0\n"
            "NormalizeMode=0\nLoudnessTarget=-16\nTruePeakLimit=-10\nAlbumGain=0\n\n\n"
            "[Silence]\nSilenceIsDigital=1\nSilenceLevel=5\nDetection=0\nDetectionWindow=20\n"
            "FadeLength=0\nKeepMargin=0\n\n\n"
            "[Safety]\nSafeAgainstPowerLoss=0\nUndoSpace=2048\nKeepFileTime=0\n\n\n"
            "[Metadata]\nKeepMetadata=1\nWriteReplayGain=0\n");
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
}

TEST_F(SettingsFileTest, SaveThenLoadGivesTheSameSettings) {
  SaveSettingsFile(Unusual());
  // The working directory has no settings file, so these values can only have come from the user's
  // file: a load that missed it would give the defaults.
  EXPECT_EQ(LoadSettingsFile(), Unusual());
  TrimSettings negative = DefaultSettings();
  negative.silenceLevel = -3;  // out of range: written as it is, replaced when read
  SaveSettingsFile(negative);
  // The text itself is searched, as loading can't show what was written: a value of -3 reads back
  // as the default.
  EXPECT_NE(test::ReadFileText(UserIniPath()).find("SilenceLevel=-3\n"), std::string::npos);
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
}

TEST_F(SettingsFileTest, SaveKeepsOtherSectionsKeysAndComments) {
  WriteIni(
      "; opening comment\n"
      "[Other]\n"
      "Colour=blue\n"
      "; about trimming\n"
      "[trim]\n"
      "Extra = kept as it is\n"
      "; the first one\n"
      "trimbegin=1\n"
      "TrimBegin=0\n"
      "[Norm]\n"
      "Normalize=1\n"
      "stray words\n"
      "Tail=1\n"
      "# closing comment\n");
  // The first trimbegin line is changed and its duplicate stays, in line with a load taking the
  // first. Missing keys go after the last key line of their section, so in [Norm] they follow
  // Tail=1 and come before the closing comment. [trim] serves as the Trim section in spite of its
  // case, and sections the file lacks are added at the end.
  SaveSettingsFile(Unusual());
  EXPECT_EQ(IniText(),
            "; opening comment\n"
            "[Other]\n"
            "Colour=blue\n"
            "; about trimming\n"
            "[trim]\n"
            "Extra = kept as it is\n"
            "; the first one\n"
            "trimbegin=0\n"
            "TrimBegin=0\n"
            "CompactFile=1\nTrimEnd=0\nTruncateFile=0\nTrimBeginLengthScan=2\n"
            "TrimEndLengthScan=6\nTrimBeginLengthZSi=0\nTrimEndLengthZSi=9\nRemoveRemnants=0\n"
            "[Norm]\n"
            "Normalize=1\n"
            "stray words\n"
            "Tail=1\n"
            "NormalizeLevel=24\nTrack2352=1\nEndSilenceLength=20\n"
            "NormalizeMode=1\nLoudnessTarget=-23\nTruePeakLimit=-30\nAlbumGain=1\n"
            "# closing comment\n\n\n"
            "[Silence]\nSilenceIsDigital=0\nSilenceLevel=10\nDetection=1\nDetectionWindow=100\n"
            "FadeLength=20\nKeepMargin=500\n\n\n"
            "[Safety]\nSafeAgainstPowerLoss=1\nUndoSpace=0\nKeepFileTime=1\n\n\n"
            "[Metadata]\nKeepMetadata=0\nWriteReplayGain=1\n");
  EXPECT_EQ(LoadSettingsFile(), Unusual());
}

// Each line of a file as it was and as a save of Unusual() is to leave it.
struct LineBeforeAfter {
  // With its own line end, or none, so that one file can mix CRLF, CR and LF.
  const char* before;
  // Null when the save has to leave the line byte for byte as it was.
  const char* after;
};

TEST_F(SettingsFileTest, ASaveChangesOnlyTheLinesOfTheKeysItWrites) {
  // Each key a save writes is present in its section, so no line may be added. A comment after a
  // value counts as part of the value and goes with it ("10 ; seconds" becomes "2"). The line
  // "[broken" opens no section, so the Trim keys after it are still found. The last line has no
  // line end and must not gain one.
  const LineBeforeAfter lines[] = {
      {"\xEF\xBB\xBF; a signature, then a comment\r\n", nullptr},
      {"Loose = before any section\r\n", nullptr},
      {"  [ Trim ]  ; the section\r\n", nullptr},
      {"   trimbegin   =   1   \r\n", "   trimbegin   =   0   \r\n"},
      {"TrimBegin=1\r\n", nullptr},  // a duplicate does not count and stays as it is
      {"Unknown  =  x  y \r\n", nullptr},
      {"; CompactFile=0\r\n", nullptr},
      {"CompactFile=\r\n", "CompactFile=1\r\n"},
      {"TrimEnd\t=\t1\r\n", "TrimEnd\t=\t0\r\n"},
      {"TruncateFile=0x1\r\n", "TruncateFile=0\r\n"},
      {"TrimBeginLengthScan=10 ; seconds\r\n", "TrimBeginLengthScan=2\r\n"},
      {"not a key\r\n", nullptr},
      {"[broken\r\n", nullptr},
      {"TrimEndLengthScan=10\r\n", "TrimEndLengthScan=6\r\n"},
      {"TrimBeginLengthZSi=2\r\n", "TrimBeginLengthZSi=0\r\n"},
      {"TrimEndLengthZSi=2\r\n", "TrimEndLengthZSi=9\r\n"},
      {"RemoveRemnants=1\r\n", "RemoveRemnants=0\r\n"},
      {"\r\n", nullptr},
      {"[Norm]\n", nullptr},
      {"Normalize=0\n", "Normalize=1\n"},
      {"NormalizeLevel=0\r", "NormalizeLevel=24\r"},
      {"Track2352=0\n", "Track2352=1\n"},
      {"EndSilenceLength=0\n", "EndSilenceLength=20\n"},
      {"normalizemode=0\n", "normalizemode=1\n"},
      {"LoudnessTarget=-16\n", "LoudnessTarget=-23\n"},
      {"TruePeakLimit=-1.0\n", "TruePeakLimit=-30\n"},
      {"AlbumGain=0\n", "AlbumGain=1\n"},
      {"[Other]\n", nullptr},
      {"SilenceLevel=5\n", nullptr},  // not in its section
      {"[SILENCE]\n", nullptr},
      {"silenceisdigital=1\n", "silenceisdigital=0\n"},
      {"silencelevel=5\n", "silencelevel=10\n"},
      {"Detection=0\n", "Detection=1\n"},
      {"DetectionWindow=20\n", "DetectionWindow=100\n"},
      {"FadeLength=0\n", "FadeLength=20\n"},
      {"KeepMargin=0\n", "KeepMargin=500\n"},
      {"[Safety]\n", nullptr},
      {"SafeAgainstPowerLoss=0\n", "SafeAgainstPowerLoss=1\n"},
      {"UndoSpace=2048\n", "UndoSpace=0\n"},
      {"KeepFileTime=0\n", "KeepFileTime=1\n"},
      {"[metadata]\n", nullptr},
      {"WriteReplayGain=0\n", "WriteReplayGain=1\n"},
      {"KeepMetadata=1", "KeepMetadata=0"},  // no line end
  };
  std::string before;
  std::string after;
  // Both texts grow in step from one table, so a line can't be listed in one and forgotten in the
  // other.
  for (const LineBeforeAfter& line : lines) {
    before += line.before;
    after += line.after != nullptr ? line.after : line.before;
  }
  WriteIni(before);
  SaveSettingsFile(Unusual());
  EXPECT_EQ(IniText(), after);
  EXPECT_EQ(LoadSettingsFile(), Unusual());
}

TEST_F(SettingsFileTest, AMissingKeyIsAddedAfterTheLastKeyOfItsSection) {
  // The last line has no line end, so one must be written before keys can follow Other=1. The
  // added lines take the CRLF of the file.
  WriteIni("[Norm]\r\nNormalize=0\r\n; after the keys\r\n\r\n[Silence]\r\nOther=1");
  SaveSettingsFile(Unusual());
  const std::string start =
      "[Norm]\r\nNormalize=1\r\nNormalizeLevel=24\r\nTrack2352=1\r\nEndSilenceLength=20\r\n"
      "NormalizeMode=1\r\nLoudnessTarget=-23\r\nTruePeakLimit=-30\r\nAlbumGain=1\r\n"
      "; after the keys\r\n\r\n[Silence]\r\nOther=1\r\nSilenceIsDigital=0\r\nSilenceLevel=10\r\n"
      "Detection=1\r\nDetectionWindow=100\r\nFadeLength=20\r\nKeepMargin=500\r\n"
      "\r\n\r\n[Trim]\r\n";
  // The comparison ends at the header of the first added section; the load below checks the values
  // of what follows.
  EXPECT_EQ(IniText().substr(0, start.size()), start);
  EXPECT_EQ(LoadSettingsFile(), Unusual());
}

TEST_F(SettingsFileTest, SaveKeepsTheFileModeAndWritesThroughALink) {
  WriteIni("[Other]\nA=1\n");
  ::chmod(IniPath().c_str(), 0640);
  SaveSettingsFile(Unusual());
  struct stat info {};
  ASSERT_EQ(::stat(IniPath().c_str(), &info), 0);
  // A save that puts a new file in the old one's place has to carry the mode over, or the file
  // would get that of a newly made one. The mask leaves out the bits for the file's type.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  fs::create_directory(dir_.File("real"));
  test::WriteFileText(dir_.File("real/settings.ini"), "[Other]\nB=2\n");
  fs::remove(IniPath());
  fs::create_symlink("real/settings.ini", IniPath());
  SaveSettingsFile(Unusual());
  // Replacing the name itself would have turned the link into a regular file and left its target
  // with the old text.
  EXPECT_TRUE(fs::is_symlink(IniPath()));
  // The old text is 12 bytes, the two empty lines make 14, and "[T" is the start of the first
  // added section: 16 in all.
  EXPECT_EQ(test::ReadFileText(dir_.File("real/settings.ini")).substr(0, 16),
            "[Other]\nB=2\n\n\n[T");
  // A temporary file would be left next to the link's target, so that folder is the one listed.
  EXPECT_EQ(DirectoryNames(dir_.File("real")), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsFileTest, SaveGoesToTheWorkingDirectoryFileOfThatMoment) {
  fs::create_directory(dir_.File("elsewhere"));
  // An empty file is enough for a save to choose this folder; without it the save would go to the
  // user's file.
  test::WriteFileText(dir_.File("elsewhere/Quorvel.ini"), "");
  {
    test::WorkingDirectory moved(dir_.File("elsewhere"));
    SaveSettingsFile(Unusual());
  }
  // The name is looked up when the save runs: neither the folder the test started in nor the
  // user's folder gets a file.
  EXPECT_FALSE(fs::exists(IniPath()));
  EXPECT_FALSE(fs::exists(UserIniPath()));
  // An empty file gets no empty lines before its first section: 7 bytes of header line and 11 of
  // the key make the 18 compared.
  EXPECT_EQ(test::ReadFileText(dir_.File("elsewhere/Quorvel.ini")).substr(0, 18),
            "[Trim]\nTrimBegin=0");
}

// Has to be called with the fixture's folders in place, since the save finds its file through the
// working directory and XDG_CONFIG_HOME. The path is the one the message must name, by default the
// working directory's file in its relative form. An error of another type isn't caught here and
// fails the test.
void ExpectWriteError(const std::string& why, const std::string& path = "./Quorvel.ini") {
  try {
    SaveSettingsFile(Unusual());
    ADD_FAILURE() << why << ": no error";
  } catch (const SettingsWriteError& error) {
    EXPECT_EQ(error.what(), "Unable to write to " + path) << why;
  }
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileAsItWasAndNoTemporaryFile) {
  const std::string old = "; mine\n[Trim]\nTrimBegin=1\n";
  WriteIni(old);
  {
    // 16 bytes is less than the 26 of the old text, and the new text is longer still, so the write
    // has to fail part of the way. The limit ends with this block, before the results are checked.
    test::ScopedFileSizeLimit limit(16);
    ExpectWriteError("file size limit");
  }
  // Writing straight into the old file would have cut or overwritten it by the time the error
  // came.
  EXPECT_EQ(IniText(), old);
  EXPECT_EQ(DirectoryNames(dir_.Path()), std::vector<std::string>{"Quorvel.ini"});
}

TEST_F(SettingsFileTest, WriteFailuresRaiseTheWriteError) {
  fs::create_directory(IniPath());
  ExpectWriteError("a directory of that name");
  fs::remove(IniPath());

  // The link's folder doesn't exist, so its target can't be made. The save must report this under
  // the link's name, and not replace the link or turn to the user's file.
  fs::create_symlink("nowhere/settings.ini", IniPath());
  ExpectWriteError("a link to nothing");
  // This removes the link itself. With no such name left in the working directory, the saves below
  // go to the user's folder.
  fs::remove(IniPath());

  // The user's folder: the file of that name is in the way of the folder.
  test::WriteFileText(config_.File("quorvel"), "");
  ExpectWriteError("no folder for the user's file", UserIniPath());
  fs::remove(config_.File("quorvel"));
  // Makes the quorvel folder and, inside it, a folder with the settings file's name.
  fs::create_directories(UserIniPath());
  ExpectWriteError("a directory of the user's file's name", UserIniPath());
}

TEST_F(SettingsFileTest, AFileThatNobodyMayWriteIsNotReplacedEvenByRoot) {
  // Root passes the system's permission checks, so the refusal can't be left to a failing open:
  // the mode has to be looked at. None of these three modes has a write bit for anyone.
  for (const mode_t mode : {0444, 0400, 0000}) {
    WriteIni("[Trim]\nTrimBegin=1\n");
    ::chmod(IniPath().c_str(), mode);
    ExpectWriteError("a read-only file");
    ::chmod(IniPath().c_str(), 0644);
    // The mode was set back just above, as an ordinary user couldn't read a file of mode 0000
    // here, nor could the next round write it.
    EXPECT_EQ(IniText(), "[Trim]\nTrimBegin=1\n");
    EXPECT_EQ(DirectoryNames(dir_.Path()), std::vector<std::string>{"Quorvel.ini"});
  }
}

TEST_F(SettingsFileTest, AReadOnlyFolderIsNotWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only folders";
  // The working directory's file, in a folder where no file can be made next to it.
  WriteIni("[Trim]\nTrimBegin=1\n");
  ::chmod(dir_.Path().c_str(), 0555);
  // The file itself is still writable, yet the save has to fail and not fall back on writing in
  // place. The folder is opened again right after, since removing the file below needs write
  // permission on the folder.
  ExpectWriteError("a read-only folder");
  ::chmod(dir_.Path().c_str(), 0755);
  EXPECT_EQ(IniText(), "[Trim]\nTrimBegin=1\n");
  // The user's file, in a configuration folder where its own folder can't be made.
  fs::remove(IniPath());
  ::chmod(config_.Path().c_str(), 0555);
  // With the working directory's file gone, the save turns to the user's folder, and the message
  // has to name that path.
  ExpectWriteError("a read-only configuration folder", UserIniPath());
  ::chmod(config_.Path().c_str(), 0755);
  EXPECT_FALSE(fs::exists(UserIniPath()));
}

}  // namespace
}  // namespace quorvel
