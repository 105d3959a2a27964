// SPDX-License-Identifier: MIT
#include "batch/setting_options.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace quorvel {
namespace {

// ---- The values of each setting, as Options offers them ----

// Tenths as a decimal text with one decimal: 15 -> "1.5", -5 -> "-0.5".
std::string TenthsText(int32_t tenths) {
  // The sign is written separately because integer division would lose it: -5 / 10 is 0, and the
  // text would read "0.5".
  const int32_t magnitude = std::abs(tenths);
  std::string text = tenths < 0 ? "-" : "";
  text += std::to_string(magnitude / 10);
  text += '.';
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

// The list is built once, at the first call, and lives until the program ends, so references to it
// stay valid; the language makes that first call sound even from several threads. The other list
// functions work the same way. The value stored here is the number of seconds itself.
const std::vector<OptionValue>& ScanLengthValues() {
  static const std::vector<OptionValue> values = [] {
    std::vector<OptionValue> list;
    for (const int32_t seconds : kScanLengthsSeconds)
      list.push_back({std::to_string(seconds), seconds, ""});
    return list;
  }();
  return values;
}

// The list positions of the zero-run table; the first one, a single zero frame, is shown "0+".
const std::vector<OptionValue>& ZeroRunValues() {
  static const std::vector<OptionValue> values = [] {
    std::vector<OptionValue> list;
    for (size_t i = 0; i < kZeroRunMsTable.size(); ++i) {
      const std::string ms = std::to_string(kZeroRunMsTable[i]);
      // The setting holds the position in the table, not the milliseconds. The first entry also
      // keeps its bare number as an alias: its shown text ends in "+" and so does not read as a
      // number, and without the alias the plain form would be refused.
      list.push_back(i == 0 ? OptionValue{ms + "+", 0, ms}
                            : OptionValue{ms, static_cast<int32_t>(i), ""});
    }
    return list;
  }();
  return values;
}

// The value is the position in the decibel table; the decibels themselves serve only as the text
// to type.
const std::vector<OptionValue>& NormalizeLevelValues() {
  static const std::vector<OptionValue> values = [] {
    std::vector<OptionValue> list;
    for (int i = 0; i < kNormalizeLevelCount; ++i) {
      // A decibel figure times 10 can land just beside a whole number in binary, so it is rounded:
      // 2.9999 gives 3, where a plain cast would give 2.
      const auto tenths = static_cast<int32_t>(std::lround(NormalizeLevelDecibels()[i] * 10));
      list.push_back({TenthsText(tenths), i, ""});
    }
    return list;
  }();
  return values;
}

// The loudness targets in LUFS, in the order of Options' list.
const std::vector<OptionValue>& LoudnessTargetValues() {
  static const std::vector<OptionValue> values = [] {
    std::vector<OptionValue> list;
    for (const LoudnessTargetChoice& target : kLoudnessTargets) {
      // The setting holds the LUFS figure itself, so the order of the targets affects the help but
      // not what is stored.
      list.push_back({std::to_string(target.lufs), target.lufs, ""});
    }
    return list;
  }();
  return values;
}

const std::vector<OptionValue>& EndSilenceValues() {
  static const std::vector<OptionValue> values = [] {
    std::vector<OptionValue> list;
    // Counting in whole tenths of a second keeps the steps exact and is also the unit of the
    // setting: "1.5" stores 15. The limit is in tenths too.
    for (int32_t tenths = 0; tenths <= kMaxEndSilenceLength; ++tenths) {
      list.push_back({TenthsText(tenths), tenths, ""});
    }
    return list;
  }();
  return values;
}

const std::vector<OptionValue>& SilenceLevelValues() {
  static const std::vector<OptionValue> values = [] {
    std::vector<OptionValue> list;
    for (size_t i = 0; i < kSilenceDbTable.size(); ++i) {
      // Stored as the position in kSilenceDbTable, so reordering that table changes which level a
      // stored position means.
      list.push_back({std::to_string(kSilenceDbTable[i]), static_cast<int32_t>(i), ""});
    }
    return list;
  }();
  return values;
}

// Milliseconds of a list, as they are typed.
template <size_t kCount>
std::vector<OptionValue> MillisecondValues(const std::array<int32_t, kCount>& list) {
  std::vector<OptionValue> values;
  // The milliseconds are stored as they are, with no position in between.
  for (const int32_t ms : list) values.push_back({std::to_string(ms), ms, ""});
  return values;
}

const std::vector<OptionValue>& DetectionValues() {
  // These values are words, so they match by their letters alone, in upper or lower case;
  // Millionths finds no number in them.
  static const std::vector<OptionValue> values = {{"frames", kDetectionFrames, ""},
                                                  {"rms", kDetectionRms, ""}};
  return values;
}

const std::vector<OptionValue>& DetectionWindowValues() {
  static const std::vector<OptionValue> values = MillisecondValues(kDetectionWindowsMs);
  return values;
}

const std::vector<OptionValue>& FadeLengthValues() {
  static const std::vector<OptionValue> values = MillisecondValues(kFadeLengthsMs);
  return values;
}

const std::vector<OptionValue>& KeepMarginValues() {
  static const std::vector<OptionValue> values = MillisecondValues(kKeepMarginsMs);
  return values;
}

// ---- Reading a value ----

char LowerAscii(char c) {
  // Only A to Z are folded, independent of the locale; other bytes, such as those of UTF-8 text,
  // pass unchanged.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// A decimal number in millionths: an optional sign, digits, and a "." with more digits (at least
// one digit in all, at most 9 before the point and 6 after it); nothing else.
std::optional<int64_t> Millionths(std::string_view text) {
  bool negative = false;
  // A sign with nothing behind it leaves an empty text, which the check for at least one digit
  // refuses.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const size_t point = text.find('.');
  // Without a point, `point` is npos and this takes the whole text.
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // "5." and ".5" pass, "." does not. The digit limits keep the result below 10^15, well inside
  // int64_t. Leading zeros count towards them, so a whole part of ten digits is refused even if it
  // starts with 0.
  if ((whole.empty() && fraction.empty()) || whole.size() > 9 || fraction.size() > 6) {
    return std::nullopt;
  }
  int64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Missing places are filled with zeros so that the result is in millionths however many digits
  // were typed: "1.5" ends as 1500000. A second point lands in the fraction and is refused here as
  // a character that is no digit.
  for (size_t i = 0; i < 6; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Whether the typed text is that spelling of a value: the same text, or the same number.
bool Spells(std::string_view typed, const std::string& spelling) {
  // A value without an alias has an empty one; without this check, an empty typed text would match
  // it.
  if (spelling.empty()) return false;
  if (EqualIgnoringCase(typed, spelling)) return true;
  const std::optional<int64_t> number = Millionths(typed);
  // Comparing numbers lets "-48.0" stand for "-48". The test of `number` is needed because two
  // texts that are not numbers both give nullopt, and those compare equal: any wrong word would
  // then match "frames".
  return number && number == Millionths(spelling);
}

constexpr int64_t kMillion = 1000000;

// A number of the range in the units of the field: only one that the scale makes whole.
std::optional<int32_t> ReadRangeValue(const OptionRange& range, std::string_view text) {
  const std::optional<int64_t> millionths = Millionths(text);
  if (!millionths) return std::nullopt;
  // Multiplying first keeps the arithmetic in whole numbers. At a scale of 10, "-1.5" is -1500000
  // millionths, becomes -15000000 and then -15. "-1.55" leaves a remainder and is refused, not
  // rounded.
  const int64_t scaled = *millionths * range.scale;  // at most 10^15 times the scale
  if (scaled % kMillion != 0) return std::nullopt;
  const int64_t value = scaled / kMillion;
  // The bounds are tested in 64 bits, before the cast, so that a large number cannot be cut down
  // to one that seems to lie in the range.
  if (value < range.min || value > range.max) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The value of one end, with the row's unit after it or not.
std::optional<int32_t> ReadOneValue(const SettingOption& option, std::string_view text) {
  if (option.unit != nullptr) {
    const std::string_view unit = option.unit;
    // The text must be longer than the unit, so a unit alone is not stripped down to nothing. Only
    // the row's own unit is taken off: "10ms" for a row in "s" becomes "10m", which is then
    // refused. A blank before the unit stays in the text and is refused as well.
    if (text.size() > unit.size() &&
        EqualIgnoringCase(text.substr(text.size() - unit.size()), unit)) {
      text.remove_suffix(unit.size());
    }
  }
  if (option.values == nullptr) return ReadRangeValue(option.range, text);
  // Only a listed value is accepted; a number between two of them is not moved to the nearest. The
  // first match counts.
  for (const OptionValue& value : option.values()) {
    if (Spells(text, value.text) || Spells(text, value.alias)) return value.value;
  }
  return std::nullopt;
}

// A number of the field's units as the user types it: 15 at a scale of 10 is "1.5".
std::string ScaledText(int32_t value, int32_t scale) {
  int64_t decimals = 0;
  int64_t power = 1;
  // Finds the smallest power of ten that is not below the scale; its zeros are the decimals to
  // show. A scale of 1 gives none, a scale of 10 gives one.
  while (power < scale) {
    power *= 10;
    ++decimals;
  }
  // Turns the value into units of that power, which is exact only if the scale divides it: at a
  // scale of 2, the value 3 becomes 3 * (10 / 2) = 15 and reads "1.5", but a scale of 4 would not
  // divide 10. The value is widened first because the lowest int32_t has no positive counterpart
  // in 32 bits.
  const int64_t magnitude = std::abs(int64_t{value}) * (power / scale);
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude / power);
  if (decimals == 0) return text;
  std::string fraction = std::to_string(magnitude % power);
  text += '.';
  // to_string drops the leading zeros of the fraction, so they are put back: at a scale of 100,
  // 105 splits into 1 and 5 and has to read "1.05".
  text.append(static_cast<size_t>(decimals) - fraction.size(), '0');
  return text + fraction;
}

// ---- The table ----

// One row per setting: its option (and the option that turns it off), its value's name, unit
// and list (or range of numbers), what it sets, and its help. The parser, the help text, the
// errors and the tests all read this table, so a new setting gets its option with one row here
// (and its lines in the man page, the README and the bash completion, which a test compares with
// the table).
const std::vector<SettingOption> kSettingOptions = {
    {
        .name = "--scan",
        .valueName = "S",
        .valueWhat = "a scan length in seconds",
        .unit = "s",
        .twoEnds = true,
        .values = ScanLengthValues,
        .apply =
            [](TrimSettings& s, const SettingChoice& c) {
              // ReadSettingValue fills both ends even when one value was typed, so the same two
              // lines serve "S" and "S,S".
              s.trimBeginLengthScan = c.start;
              s.trimEndLengthScan = c.end;
            },
        .help = "Look for the silence in the first and the last S seconds (S,S: the start's "
                "and the end's).",
    },
    {
        .name = "--zero-run",
        .valueName = "MS",
        .valueWhat = "a shortest zero run in milliseconds",
        .unit = "ms",
        .twoEnds = true,
        .values = ZeroRunValues,
        .apply =
            [](TrimSettings& s, const SettingChoice& c) {
              // Both are positions in kZeroRunMsTable, as ZeroRunValues hands them out.
              s.trimBeginLengthZSi = c.start;
              s.trimEndLengthZSi = c.end;
            },
        .help = "Count a run of zero samples of MS milliseconds or more as silence (0+: a "
                "single zero sample; MS,MS: the start's and the end's).",
    },
    {
        .name = "--remove-remnants",
        .offName = "--keep-remnants",
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.removeRemnants = c.on; },
        .help = "Cut the bit of a neighbouring track that stands before the last (after the "
                "first) long-enough zero run of a scan window, with the silence.",
        .offHelp = "Cut only the silence at each edge, never past a frame that is not silent.",
    },
    {
        .name = "--level",
        .valueName = "DB",
        .valueWhat = "a peak level in dB",
        .unit = "dB",
        .values = NormalizeLevelValues,
        .apply =
            [](TrimSettings& s, const SettingChoice& c) {
              // A level also switches normalizing on and selects the peak mode. Since --loudness
              // sets the same two fields, the later of the two options decides the mode.
              s.normalize = true;
              s.normalizeMode = kNormalizePeak;
              s.normalizeLevel = c.start;
            },
        .help = "Normalize the peak to this level in dB (-N is then not needed).",
    },
    {
        .name = "--loudness",
        .valueName = "LUFS",
        .valueWhat = "a loudness target in LUFS",
        .unit = "LUFS",
        .values = LoudnessTargetValues,
        .apply =
            [](TrimSettings& s, const SettingChoice& c) {
              // The true-peak ceiling is left alone here, so --true-peak works the same before or
              // after this option.
              s.normalize = true;
              s.normalizeMode = kNormalizeLoudness;
              s.loudnessTarget = c.start;
            },
        .help = "Normalize the loudness (BS.1770, gated) to LUFS by one gain, under the "
                "true-peak ceiling (-N is then not needed).",
    },
    {
        .name = "--true-peak",
        .valueName = "DBTP",
        .valueWhat = "a true-peak ceiling in dBTP",
        .unit = "dBTP",
        .range = {kMinTruePeakLimit, kMaxTruePeakLimit, 10},
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.truePeakLimit = c.start; },
        .help = "The ceiling of the true peak after a loudness normalization.",
    },
    {
        .name = "--album",
        .offName = "--no-album",
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.albumGain = c.on; },
        .help = "One gain for all the files of the run, from their loudness together (their "
                "highest peak in peak mode), so that their levels relative to each other stay.",
        .offHelp = "A gain for each file of its own.",
    },
    {
        .name = "--replaygain",
        .offName = "--no-replaygain",
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.writeReplayGain = c.on; },
        .help = "Write the loudness measured as ReplayGain 2.0 tags into the file's id3 chunk.",
        .offHelp = "Write no ReplayGain tags (those the file holds still follow the audio).",
    },

    {
        .name = "--end-silence",
        .valueName = "S",
        .valueWhat = "an end silence in seconds",
        .unit = "s",
        .values = EndSilenceValues,
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.endSilenceLength = c.start; },
        .help = "Append S seconds of silence at the end (0: none).",
    },
    {
        .name = "--cd-sectors",
        .offName = "--no-cd-sectors",
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.track2352 = c.on; },
        .help = "Pad the audio to whole CD sectors (588 frames).",
        .offHelp = "Don't pad the audio to CD sectors.",
    },
    {
        .name = "--analog",
        .offName = "--digital",
        .valueName = "DB",
        .valueWhat = "a silence level in dB",
        .unit = "dB",
        .values = SilenceLevelValues,
        .apply =
            [](TrimSettings& s, const SettingChoice& c) {
              // --analog and --digital share this row. When `on` is false, the stored level stays
              // as it was, because no level came with the option.
              s.silenceIsDigital = !c.on;
              if (c.on) s.silenceLevel = c.start;
            },
        .help = "Trim analog silence as well: frames below this level in dB count as silence.",
        .offHelp = "Trim digital silence only: frames whose samples are all zero.",
    },
    {
        .name = "--detection",
        .valueName = "HOW",
        .valueWhat = "a way to judge analog silence",
        .values = DetectionValues,
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.silenceDetection = c.start; },
        .help = "Judge analog silence frame by frame (frames) or by the RMS over a sliding "
                "window (rms), which passes over clicks shorter than the window.",
    },
    {
        .name = "--window",
        .valueName = "MS",
        .valueWhat = "an RMS window in milliseconds",
        .unit = "ms",
        .values = DetectionWindowValues,
        .apply =
            [](TrimSettings& s, const SettingChoice& c) {
              // A window implies the RMS method. A later --detection=frames takes that back but
              // leaves the window length stored. Neither option touches silenceIsDigital, so they
              // don't turn analog trimming on.
              s.silenceDetection = kDetectionRms;
              s.detectionWindow = c.start;
            },
        .help = "Judge analog silence by the RMS over MS milliseconds (--detection=rms is then "
                "not needed).",
    },
    {
        .name = "--fade",
        .valueName = "MS",
        .valueWhat = "a fade in milliseconds",
        .unit = "ms",
        .values = FadeLengthValues,
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.fadeLength = c.start; },
        .help = "Fade the audio in and out over MS milliseconds where a cut leaves it on a "
                "sample that is not zero (0: no fades).",
    },
    {
        .name = "--margin",
        .valueName = "MS",
        .valueWhat = "a margin in milliseconds",
        .unit = "ms",
        .values = KeepMarginValues,
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.keepMargin = c.start; },
        .help = "Keep MS milliseconds of the silence before the first sound and after the last.",
    },
    {
        .name = "--keep-metadata",
        .offName = "--drop-metadata",
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.keepMetadata = c.on; },
        .help = "Keep tags and markers through every edit, their positions moved with the audio.",
        .offHelp = "Keep only the format and the audio.",
    },
    {
        .name = "--keep-file-time",
        .offName = "--no-keep-file-time",
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.keepFileTime = c.on; },
        .help = "Give each cleaned file back the access and modification times it had before.",
        .offHelp = "Leave a cleaned file with the time of its edit.",
    },
    {
        .name = "--power-loss-safe",
        .offName = "--no-power-loss-safe",
        .apply = [](TrimSettings& s, const SettingChoice& c) { s.safeAgainstPowerLoss = c.on; },
        .help = "Write each step of an edit through to the disk, so that even a power cut "
                "costs no audio (slower).",
        .offHelp = "Don't wait for the disk at each step of an edit.",
    },
};

}  // namespace

const std::vector<SettingOption>& SettingOptions() {
  // The table is built during static initialization, so initializers of globals in other source
  // files must not rely on it. Pointers to its rows stay valid until the program ends.
  return kSettingOptions;
}

void ApplySettingOptions(const std::vector<GivenSettingOption>& given, TrimSettings& settings) {
  // Each entry must point at a row and carry a choice read for that same row, since `apply` stores
  // the numbers without checking them again. Fields that no given option sets keep their values.
  for (const GivenSettingOption& option : given) option.option->apply(settings, option.choice);
}

const SettingOption* FindSettingOption(std::string_view word, bool& off) {
  // The name ends at the first "="; without one, the whole word is the name. It has to match
  // exactly: unlike the values, names are not folded to lower case, and shortened ones are not
  // found.
  const std::string_view name = word.substr(0, word.find('='));
  for (const SettingOption& option : kSettingOptions) {
    if (name == option.name || (option.offName != nullptr && name == option.offName)) {
      // One of the two names matched, so if it isn't the main one it is the opposite. `off` is
      // written only when a row is found.
      off = name != option.name;
      return &option;
    }
  }
  return nullptr;
}

std::optional<SettingChoice> ReadSettingValue(const SettingOption& option, std::string_view text) {
  // Only an option with two ends is split. For the others a comma stays in the text, and
  // ReadOneValue refuses it.
  const size_t comma = option.twoEnds ? text.find(',') : std::string_view::npos;
  const std::optional<int32_t> start = ReadOneValue(option, text.substr(0, comma));
  if (!start) return std::nullopt;
  // One value counts for both ends: "5" gives a start of 5 and an end of 5.
  if (comma == std::string_view::npos) return SettingChoice{true, *start, *start};
  // Everything after the first comma is the second value, so "5,10,15" fails on "10,15" and "5,"
  // fails on the empty rest.
  const std::optional<int32_t> end = ReadOneValue(option, text.substr(comma + 1));
  if (!end) return std::nullopt;
  return SettingChoice{true, *start, *end};
}

bool TakesValue(const SettingOption& option) {
  // A row without a list takes a value only if its range holds a number, so a plain switch must
  // have a range whose max lies below its min.
  return option.values != nullptr || option.range.max >= option.range.min;
}

std::string ValueListText(const SettingOption& option) {
  if (option.values == nullptr) {
    const OptionRange& range = option.range;
    // ScaledText reverses the scaling of ReadRangeValue, so the bounds are shown in the form in
    // which they can be typed.
    return ScaledText(range.min, range.scale) + " to " + ScaledText(range.max, range.scale);
  }
  const std::vector<OptionValue>& values = option.values();
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    // The last value is joined with "or" and those before it with commas, as in "a, b or c"; a
    // single value gets neither. Aliases are not shown.
    if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
    text += values[i].text;
  }
  return text;
}

// For --detection and the text "loud" this gives: --detection takes a way to judge analog silence:
// frames or rms ("loud").
std::string RefusedValueText(const SettingOption& option, const std::string& given) {
  std::string text =
      std::string(option.name) + " takes " + option.valueWhat + ": " + ValueListText(option);
  if (option.twoEnds) text += ", or one for each end as START,END";
  return text + " (\"" + given + "\")";
}

// The name and the typed word are separate, so that the message can quote the word with its value:
// --album takes no value ("--album=3").
std::string UnwantedValueText(const std::string& name, const std::string& word) {
  return name + " takes no value (\"" + word + "\")";
}

}  // namespace quorvel
