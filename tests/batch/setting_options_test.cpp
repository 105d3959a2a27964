// SPDX-License-Identifier: MIT
#include "batch/setting_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/help_text.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

// Settings whose Booleans are all on or all off, and whose numbers are off their defaults, so
// that every option changes something from one of the two.
TrimSettings Base(bool on) {
  TrimSettings s;
  s.trimBegin = s.compactFile = s.trimEnd = s.truncateFile = s.normalize = on;
  s.track2352 = s.silenceIsDigital = s.safeAgainstPowerLoss = s.keepMetadata = on;
  s.removeRemnants = s.keepFileTime = s.albumGain = s.writeReplayGain = on;
  s.normalizeMode = on ? kNormalizeLoudness : kNormalizePeak;
  s.loudnessTarget = -19;
  s.truePeakLimit = -20;
  s.endSilenceLength = 7;
  s.trimBeginLengthScan = 6;
  s.trimEndLengthScan = 6;
  s.trimBeginLengthZSi = 4;
  s.trimEndLengthZSi = 4;
  s.silenceLevel = 8;
  s.normalizeLevel = 16;
  s.silenceDetection = on ? kDetectionRms : kDetectionFrames;
  s.detectionWindow = 50;
  s.fadeLength = 10;
  s.keepMargin = 200;
  return s;
}

// The settings the words give to `base`, or the refusal line when they are refused.
struct Parsed {
  TrimSettings settings;
  std::string refused;
  std::string refusal;
};

Parsed Parse(const std::vector<std::string>& words, const TrimSettings& base) {
  const CommandLine line = ParseCommandLine(words, CharSet("BCENTXbcentx"));
  Parsed parsed{base, line.refused, line.refusal};
  ApplySettingOptions(line.settingOptions, parsed.settings);
  return parsed;
}

using Change = std::function<void(TrimSettings&)>;

// What the valued options set: a scan length or zero-run position for each end, the
// normalization target's position, the end silence in tenths, the analog level's position.
Change Scans(int32_t start, int32_t end) {
  return [=](TrimSettings& s) {
    s.trimBeginLengthScan = start;
    s.trimEndLengthScan = end;
  };
}
Change ZeroRuns(int32_t start, int32_t end) {
  return [=](TrimSettings& s) {
    s.trimBeginLengthZSi = start;
    s.trimEndLengthZSi = end;
  };
}
Change Level(int32_t index) {
  return [=](TrimSettings& s) {
    s.normalize = true;
    s.normalizeMode = kNormalizePeak;
    s.normalizeLevel = index;
  };
}
Change Loudness(int32_t lufs) {
  return [=](TrimSettings& s) {
    s.normalize = true;
    s.normalizeMode = kNormalizeLoudness;
    s.loudnessTarget = lufs;
  };
}
Change TruePeak(int32_t tenths) {
  return [=](TrimSettings& s) { s.truePeakLimit = tenths; };
}
Change EndSilence(int32_t tenths) {
  return [=](TrimSettings& s) { s.endSilenceLength = tenths; };
}
Change Analog(int32_t index) {
  return [=](TrimSettings& s) {
    s.silenceIsDigital = false;
    s.silenceLevel = index;
  };
}

Change Window(int32_t ms) {
  return [=](TrimSettings& s) {
    s.silenceDetection = kDetectionRms;
    s.detectionWindow = ms;
  };
}

// Each option at both ends of its list and one step past each end, in both of its forms.
TEST(SettingOptions, TakeTheValuesOfTheirListsAndNoOthers) {
  const struct {
    std::vector<std::string> words;
    Change change;  // what the option does to the settings; nullptr: it is refused
  } cases[] = {
      // Scan windows: 2, 4, 6, 8, 10 seconds.
      {{"--scan=2"}, Scans(2, 2)},
      {{"--scan=10"}, Scans(10, 10)},
      {{"--scan", "4"}, Scans(4, 4)},
      {{"--scan=10,2"}, Scans(10, 2)},
      {{"--scan=2s,8S"}, Scans(2, 8)},
      {{"--scan=0"}, nullptr},
      {{"--scan=1"}, nullptr},
      {{"--scan=3"}, nullptr},
      {{"--scan=11"}, nullptr},
      {{"--scan=12"}, nullptr},
      {{"--scan=10,5"}, nullptr},
      {{"--scan=10,"}, nullptr},
      {{"--scan=,4"}, nullptr},
      {{"--scan=2,4,6"}, nullptr},
      {{"--scan=0x0A"}, nullptr},
      // Zero runs: 0+ (a single frame), 1, 2, 5, ..., 500 ms, stored as list positions 0..9.
      {{"--zero-run=0+"}, ZeroRuns(0, 0)},
      {{"--zero-run=0"}, ZeroRuns(0, 0)},
      {{"--zero-run=1"}, ZeroRuns(1, 1)},
      {{"--zero-run=500"}, ZeroRuns(9, 9)},
      {{"--zero-run", "500ms,0+"}, ZeroRuns(9, 0)},
      {{"--zero-run=-1"}, nullptr},
      {{"--zero-run=3"}, nullptr},
      {{"--zero-run=1000"}, nullptr},
      {{"--zero-run=0++"}, nullptr},
      // Normalization targets: 0 down to -6 by 0.5, to -12 by 1, to -30 by 3; -N not needed.
      {{"--level=0"}, Level(0)},
      {{"--level=-0.5"}, Level(1)},
      {{"--level", "-1.0dB"}, Level(2)},
      {{"--level=-6"}, Level(12)},
      {{"--level=-7"}, Level(13)},
      {{"--level=-12.0"}, Level(18)},
      {{"--level=-15"}, Level(19)},
      {{"--level=-30"}, Level(24)},
      {{"--level=0.5"}, nullptr},
      {{"--level=-6.5"}, nullptr},
      {{"--level=-13"}, nullptr},
      {{"--level=-33"}, nullptr},
      {{"--level=-0.55"}, nullptr},
      {{"--level=-1 dB"}, nullptr},
      {{"--level=1e0"}, nullptr},
      {{"--level=\xe2\x88\x92"
        "1"},
       nullptr},  // a minus sign (U+2212) is no hyphen
      // Loudness targets: -24, -23, -19, -18, -16, -14 LUFS; -N not needed, the peak mode left.
      {{"--loudness=-24"}, Loudness(-24)},
      {{"--loudness", "-18"}, Loudness(-18)},
      {{"--loudness=-14"}, Loudness(-14)},
      {{"--loudness=-25"}, nullptr},
      {{"--loudness=-20"}, nullptr},
      {{"--loudness=-13"}, nullptr},
      // True-peak ceilings: -3.0 to -0.1 dBTP by 0.1, kept in tenths; normalization left as is.
      {{"--true-peak=-3.0"}, TruePeak(-30)},
      {{"--true-peak=-1"}, TruePeak(-10)},
      {{"--true-peak", "-0.1"}, TruePeak(-1)},
      {{"--true-peak=-3.1"}, nullptr},
      {{"--true-peak=0"}, nullptr},
      {{"--true-peak=-0.15"}, nullptr},
      // End silence: 0.0 to 2.0 seconds in tenths.
      {{"--end-silence=0"}, EndSilence(0)},
      {{"--end-silence=0.1s"}, EndSilence(1)},
      {{"--end-silence=1.5"}, EndSilence(15)},
      {{"--end-silence=2"}, EndSilence(20)},
      {{"--end-silence=-0.1"}, nullptr},
      {{"--end-silence=2.1"}, nullptr},
      {{"--end-silence=0.05"}, nullptr},
      {{"--end-silence=1,5"}, nullptr},
      {{"--end-silence=.5"}, EndSilence(5)},
      {{"--end-silence=."}, nullptr},
      // Analog silence: -30 to -90 dB by 6, list positions 0..10; --digital turns it off.
      {{"--analog=-30"}, Analog(0)},
      {{"--analog", "-48dB"}, Analog(3)},
      {{"--analog=-90"}, Analog(10)},
      {{"--analog=-24"}, nullptr},
      {{"--analog=-50"}, nullptr},
      {{"--analog=-96"}, nullptr},
      {{"--analog"}, nullptr},
      {{"--analog="}, nullptr},
      {{"--digital"}, [](TrimSettings& s) { s.silenceIsDigital = true; }},
      {{"--digital=1"}, nullptr},
      // Detection: frames or rms; the window (5 to 100 ms) turns rms on.
      {{"--detection=rms"}, [](TrimSettings& s) { s.silenceDetection = kDetectionRms; }},
      {{"--detection", "FRAMES"}, [](TrimSettings& s) { s.silenceDetection = kDetectionFrames; }},
      {{"--detection=1"}, nullptr},
      {{"--detection=window"}, nullptr},
      {{"--window=5"}, Window(5)},
      {{"--window", "100ms"}, Window(100)},
      {{"--window=20", "--detection=frames"},
       [](TrimSettings& s) {
         s.detectionWindow = 20;
         s.silenceDetection = kDetectionFrames;
       }},
      {{"--window=4"}, nullptr},
      {{"--window=15"}, nullptr},
      {{"--window=200"}, nullptr},
      // Fades of 0 to 20 ms, margins of 0 to 500 ms.
      {{"--fade=0"}, [](TrimSettings& s) { s.fadeLength = 0; }},
      {{"--fade=2ms"}, [](TrimSettings& s) { s.fadeLength = 2; }},
      {{"--fade", "20"}, [](TrimSettings& s) { s.fadeLength = 20; }},
      {{"--fade=1"}, nullptr},
      {{"--fade=3"}, nullptr},
      {{"--fade=25"}, nullptr},
      {{"--margin=0"}, [](TrimSettings& s) { s.keepMargin = 0; }},
      {{"--margin=10"}, [](TrimSettings& s) { s.keepMargin = 10; }},
      {{"--margin=500ms"}, [](TrimSettings& s) { s.keepMargin = 500; }},
      {{"--margin=5"}, nullptr},
      {{"--margin=501"}, nullptr},
      {{"--margin=-10"}, nullptr},
      // The settings that are on or off.
      {{"--cd-sectors"}, [](TrimSettings& s) { s.track2352 = true; }},
      {{"--no-cd-sectors"}, [](TrimSettings& s) { s.track2352 = false; }},
      {{"--cd-sectors=1"}, nullptr},
      {{"--remove-remnants"}, [](TrimSettings& s) { s.removeRemnants = true; }},
      {{"--keep-remnants"}, [](TrimSettings& s) { s.removeRemnants = false; }},
      {{"--keep-remnants=1"}, nullptr},
      {{"--keep-metadata"}, [](TrimSettings& s) { s.keepMetadata = true; }},
      {{"--drop-metadata"}, [](TrimSettings& s) { s.keepMetadata = false; }},
      {{"--album"}, [](TrimSettings& s) { s.albumGain = true; }},
      {{"--no-album"}, [](TrimSettings& s) { s.albumGain = false; }},
      {{"--album=1"}, nullptr},
      {{"--replaygain"}, [](TrimSettings& s) { s.writeReplayGain = true; }},
      {{"--no-replaygain"}, [](TrimSettings& s) { s.writeReplayGain = false; }},
      {{"--keep-file-time"}, [](TrimSettings& s) { s.keepFileTime = true; }},
      {{"--no-keep-file-time"}, [](TrimSettings& s) { s.keepFileTime = false; }},
      {{"--keep-file-time=1"}, nullptr},
      {{"--power-loss-safe"}, [](TrimSettings& s) { s.safeAgainstPowerLoss = true; }},
      {{"--no-power-loss-safe"}, [](TrimSettings& s) { s.safeAgainstPowerLoss = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    for (const bool on : {false, true}) {
      const Parsed parsed = Parse(c.words, Base(on));
      TrimSettings expected = Base(on);
      if (c.change) c.change(expected);
      EXPECT_EQ(parsed.refused.empty(), c.change != nullptr) << parsed.refused;
      EXPECT_EQ(parsed.refusal.empty(), c.change != nullptr) << parsed.refusal;
      EXPECT_EQ(parsed.settings, expected);
    }
  }
}

// An option that is no option is an unknown parameter; a value that is not on the list names
// the values that are and what was given; the parse ends there.
TEST(SettingOptions, SayWhatTheyTakeWhenTheValueIsWrong) {
  const struct {
    std::vector<std::string> words;
    std::string refused;
    std::string refusal;
  } cases[] = {
      {{"--analogue=-48", "a.wav"}, "--analogue=-48", ""},
      {{"--Analog=-48"}, "--Analog=-48", ""},
      {{"--analog-48"}, "--analog-48", ""},
      {{"--no-digital"}, "--no-digital", ""},
      {{"--scan=10,5", "a.wav"},
       "10,5",
       "--scan takes a scan length in seconds: 2, 4, 6, 8 or 10, or one for each end as "
       "START,END (\"10,5\")"},
      {{"--fade=3"}, "3", "--fade takes a fade in milliseconds: 0, 2, 5, 10 or 20 (\"3\")"},
      {{"--detection=window"},
       "window",
       "--detection takes a way to judge analog silence: frames or rms (\"window\")"},
      {{"--analog=-50"},
       "-50",
       "--analog takes a silence level in dB: -30, -36, -42, -48, -54, -60, -66, -72, -78, -84 "
       "or -90 (\"-50\")"},
      {{"a.wav", "--analog"},
       "--analog",
       "--analog takes a silence level in dB: -30, -36, -42, -48, -54, -60, -66, -72, -78, -84 "
       "or -90 (\"--analog\")"},
      {{"--zero-run=3"},
       "3",
       "--zero-run takes a shortest zero run in milliseconds: 0+, 1, 2, 5, 10, 20, 50, 100, 200 "
       "or 500, or one for each end as START,END (\"3\")"},
      {{"--level=-33"},
       "-33",
       "--level takes a peak level in dB: 0.0, -0.5, -1.0, -1.5, -2.0, -2.5, -3.0, -3.5, -4.0, "
       "-4.5, -5.0, -5.5, -6.0, -7.0, -8.0, -9.0, -10.0, -11.0, -12.0, -15.0, -18.0, -21.0, "
       "-24.0, -27.0 or -30.0 (\"-33\")"},
      {{"--end-silence=2.1"},
       "2.1",
       "--end-silence takes an end silence in seconds: 0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, "
       "0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9 or 2.0 (\"2.1\")"},
      {{"--digital=0"}, "--digital=0", "--digital takes no value (\"--digital=0\")"},
      {{"--no-cd-sectors=yes"},
       "--no-cd-sectors=yes",
       "--no-cd-sectors takes no value (\"--no-cd-sectors=yes\")"},
      {{"--settings"},
       "--settings",
       "--settings takes the name of a settings file (\"--settings\")"},
      {{"--settings="},
       "--settings=",
       "--settings takes the name of a settings file (\"--settings=\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const CommandLine line = ParseCommandLine(c.words, CharSet("BCENTXbcentx"));
    EXPECT_EQ(line.refused, c.refused);
    EXPECT_EQ(line.refusal, c.refusal);
    EXPECT_TRUE(line.settingOptions.empty());
  }
  // The words after the refused one are not looked at.
  const CommandLine line =
      ParseCommandLine({"--cd-sectors", "--level=9", "--digital", "a.wav"}, CharSet(""));
  EXPECT_EQ(line.refused, "9");
  EXPECT_EQ(line.settingOptions.size(), 1u);
  EXPECT_TRUE(line.fileArgs.empty());
}

// Of two options for one setting the later counts; each sets only what it names.
TEST(SettingOptions, TheLaterOfTwoForOneSettingCounts) {
  const struct {
    std::vector<std::string> words;
    Change change;
  } cases[] = {
      {{"--analog=-48", "--analog=-60"}, Analog(5)},
      {{"--analog=-48", "--digital"},
       [](TrimSettings& s) {
         s.silenceIsDigital = true;
         s.silenceLevel = 3;  // the level is kept for a later analog trim
       }},
      {{"--digital", "--analog", "-48"}, Analog(3)},
      {{"--scan=2", "--scan=4,6"}, Scans(4, 6)},
      {{"--cd-sectors", "--no-cd-sectors"}, [](TrimSettings& s) { s.track2352 = false; }},
      {{"--drop-metadata", "--keep-metadata"}, [](TrimSettings& s) { s.keepMetadata = true; }},
      {{"--level=-1", "--end-silence=1", "--level=0"},
       [](TrimSettings& s) {
         s.normalize = true;
         s.normalizeMode = kNormalizePeak;
         s.normalizeLevel = 0;
         s.endSilenceLength = 10;
       }},
      // The mode of the later one counts; the other's target is kept for a later run.
      {{"--loudness=-16", "--level=-1"},
       [](TrimSettings& s) {
         s.normalize = true;
         s.normalizeMode = kNormalizePeak;
         s.normalizeLevel = 2;
         s.loudnessTarget = -16;
       }},
      {{"--level=-1", "--loudness=-16"},
       [](TrimSettings& s) {
         s.normalize = true;
         s.normalizeMode = kNormalizeLoudness;
         s.normalizeLevel = 2;
         s.loudnessTarget = -16;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    for (const bool on : {false, true}) {
      const Parsed parsed = Parse(c.words, Base(on));
      TrimSettings expected = Base(on);
      c.change(expected);
      EXPECT_EQ(parsed.refused, "");
      EXPECT_EQ(parsed.settings, expected);
    }
  }
}

// A setting without a list takes the numbers of its range that its scale makes whole, in the
// units of its field (rows such as these are what later settings add).
TEST(SettingOptions, ARangeTakesItsWholeNumbersAndNoOthers) {
  const SettingOption margin{
      .name = "--margin",
      .valueName = "MS",
      .valueWhat = "a margin in milliseconds",
      .unit = "ms",
      .range = {0, 500},
  };
  const SettingOption loudness{
      .name = "--loudness",
      .valueName = "LUFS",
      .valueWhat = "a loudness in LUFS",
      .unit = "LUFS",
      .range = {-300, -50, 10},  // tenths
  };
  const struct {
    const SettingOption& option;
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {margin, "0", 0},         {margin, "500", 500},       {margin, "50ms", 50},
      {margin, "+7", 7},        {margin, "-1", {}},         {margin, "501", {}},
      {margin, "0.5", {}},      {margin, "1e2", {}},        {margin, "", {}},
      {loudness, "-30", -300},  {loudness, "-16", -160},    {loudness, "-16.5LUFS", -165},
      {loudness, "-5.0", -50},  {loudness, "-30.1", {}},    {loudness, "-4.9", {}},
      {loudness, "-16.55", {}}, {loudness, "-16.50", -165}, {loudness, "16", {}},
  };
  for (const auto& c : cases) {
    const std::optional<SettingChoice> choice = ReadSettingValue(c.option, c.text);
    EXPECT_EQ(choice.has_value(), c.value.has_value()) << c.option.name << " " << c.text;
    if (choice && c.value) {
      EXPECT_EQ(choice->start, *c.value) << c.text;
    }
  }
  EXPECT_TRUE(TakesValue(margin));
  EXPECT_EQ(RefusedValueText(margin, "501"),
            "--margin takes a margin in milliseconds: 0 to 500 (\"501\")");
  EXPECT_EQ(RefusedValueText(loudness, "-4"),
            "--loudness takes a loudness in LUFS: -30.0 to -5.0 (\"-4\")");
  EXPECT_FALSE(TakesValue(SettingOption{.name = "--album"}));
}

// ---- The help, the man page, the README and the completion list the same options ----

// Every spelling of the table: each option, with "=" when it takes a value, and its off option.
std::vector<std::string> OptionWords() {
  std::vector<std::string> words = {"--settings"};
  for (const SettingOption& option : SettingOptions()) {
    words.push_back(std::string(option.name) + (TakesValue(option) ? "=" : ""));
    if (option.offName != nullptr) words.emplace_back(option.offName);
  }
  return words;
}

std::string SourceFile(const std::string& path) {
  return test::ReadFileText(std::string(QUORVEL_SOURCE_DIR) + "/" + path);
}

// The word as troff writes it: every "-" as "\-".
std::string Troff(const std::string& word) {
  std::string text;
  for (const char c : word) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text;
}

// What the bash completion offers for the words (the last one is the word being completed).
std::set<std::string> Completions(const std::vector<std::string>& words) {
  std::string command = "bash --norc --noprofile -c '. \"$0\"; COMP_WORDS=(quorvel";
  for (const std::string& word : words) command += " \"" + word + "\"";
  command += "); COMP_CWORD=" + std::to_string(words.size()) +
             "; _quorvel; printf \"%s\\n\" \"${COMPREPLY[@]}\"' " + QUORVEL_SOURCE_DIR +
             "/packaging/quorvel.bash 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  std::set<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

TEST(SettingOptions, TheHelpTheManPageTheReadmeAndTheCompletionListEveryOne) {
  const std::string help = FullHelpText();
  const std::string manPage = SourceFile("docs/quorvel.1");
  const std::string readme = SourceFile("README.md");
  const std::set<std::string> offered = Completions({"--"});
  for (std::string word : OptionWords()) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(offered.contains(word));
    if (word.ends_with('=')) word.pop_back();
    EXPECT_NE(help.find("\n" + word), std::string::npos);
    EXPECT_NE(manPage.find(Troff(word)), std::string::npos);
    EXPECT_NE(readme.find("`" + word), std::string::npos);
  }
  // After the option and "=", or in the next word, the completion offers the option's values.
  for (const SettingOption& option : SettingOptions()) {
    if (option.values == nullptr) continue;
    SCOPED_TRACE(option.name);
    std::set<std::string> values;
    for (const OptionValue& value : option.values()) values.insert(value.text);
    EXPECT_EQ(Completions({option.name, "=", ""}), values);
    EXPECT_EQ(Completions({option.name, ""}), values);
  }
}

}  // namespace
}  // namespace quorvel
