// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/trim_settings.h"

namespace quorvel {

// One value an option takes, as the user types it (and as Options shows it), and what the
// setting then holds (a list position, seconds, tenths of a second, ...).
struct OptionValue {
  std::string text;   // "-48", "0.5", "0+"
  int32_t value = 0;  // what the setting's field gets
  std::string alias;  // another spelling of the same value ("0" for "0+"); empty: none
};

// What a setting option of one command line asks for: `on` is false for the option's off form
// (--digital, --no-cd-sectors); `start` and `end` are its value (the same one twice, unless a
// value for each end was given: --scan=10,4).
struct SettingChoice {
  bool on = true;
  int32_t start = 0;
  int32_t end = 0;
};

// The numbers a setting without a list takes: from `min` to `max` in the units of its field,
// `scale` of which make one unit of what the user types (10: the field counts tenths, and "1.5"
// stands for 15). An empty range (max below min) is none.
struct OptionRange {
  int32_t min = 0;
  int32_t max = -1;
  int32_t scale = 1;
};

// A long option that sets a setting for one run: one row of the table per setting.
struct SettingOption {
  const char* name;  // as typed, without its value: "--analog"
  // The option that turns the setting off, which takes no value ("--digital"); nullptr: none.
  const char* offName = nullptr;
  // What the value is called in the help ("DB"); nullptr: the option takes none.
  const char* valueName = nullptr;
  // What the value is, for the error that names the values it may take ("a silence level").
  const char* valueWhat = nullptr;
  // The unit that may follow the value ("dB", "s", "ms"), in any case; nullptr: none.
  const char* unit = nullptr;
  bool twoEnds = false;  // the value may be given for each end: VALUE or START,END
  // The values the option takes, in the order of Options' list; nullptr: it takes none, or those
  // of its range.
  const std::vector<OptionValue>& (*values)() = nullptr;
  OptionRange range{};
  void (*apply)(TrimSettings& settings, const SettingChoice& choice) = nullptr;
  const char* help = "";     // what the option does, a sentence
  const char* offHelp = "";  // what the off option does
};

// Whether the option takes a value (from its list or its range); its off option never does.
bool TakesValue(const SettingOption& option);

// The setting options, in the order the help lists them.
const std::vector<SettingOption>& SettingOptions();

// A setting option as the command line gave it, in command-line order.
struct GivenSettingOption {
  const SettingOption* option = nullptr;
  SettingChoice choice;
};

// Applies the options, in their order: of two that set the same setting the later wins.
void ApplySettingOptions(const std::vector<GivenSettingOption>& given, TrimSettings& settings);

// The row whose name or off name the word is ("--analog", "--digital"), with or without a
// value joined by "=" ("--analog=-48"); nullptr when it is none of them. `off` tells which name.
const SettingOption* FindSettingOption(std::string_view word, bool& off);

// The choice the value text stands for, or nothing when it is not one of the row's values.
// A number is compared by its value ("-1" is "-1.0"), with "." as the decimal point, and the
// row's unit may follow it ("-48dB"); a row with two ends takes "START,END" as well.
std::optional<SettingChoice> ReadSettingValue(const SettingOption& option, std::string_view text);

// Why a value was refused, for the error line: what the option takes, its values, and what was
// given: `--analog takes a silence level in dB: -30, -36, ... or -90 ("-50")`.
std::string RefusedValueText(const SettingOption& option, const std::string& given);
// Why an off option or an option without a value was given one: `--digital takes no value`.
std::string UnwantedValueText(const std::string& name, const std::string& word);

// The values of a row joined for the user: "2, 4, 6, 8 or 10", or its range: "0 to 500".
std::string ValueListText(const SettingOption& option);

}  // namespace quorvel
