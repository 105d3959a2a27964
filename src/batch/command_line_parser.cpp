// SPDX-License-Identifier: MIT
#include "batch/command_line_parser.h"

namespace quorvel {
namespace {

constexpr char kHelpLetter = 'h';
constexpr char kJobsLetter = 'j';

// A count of workers: decimal digits alone, from 1 to kMaxJobs.
int JobsCount(const std::string& text) {
  if (text.empty() || text.size() > 2) return 0;
  int count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    count = count * 10 + (c - '0');
  }
  return count <= kMaxJobs ? count : 0;
}

// The value of an option: the text joined to it, or else the next word, which is then taken.
// Empty when there is neither.
std::string TakeValue(const std::string& joined, bool hasJoined,
                      const std::vector<std::string>& words, size_t& index) {
  if (hasJoined || index + 1 >= words.size()) return joined;
  return words[++index];
}

// Ends the parse at a refused value: `refused` names what was found, or the option word when
// nothing was.
void RefuseValue(CommandLine& line, const std::string& value, const std::string& word,
                 const std::string& reason) {
  line.refused = value.empty() ? word : value;
  line.refusal = reason;
}

void AddJobsCount(CommandLine& line, const std::string& joined, bool hasJoined,
                  const std::vector<std::string>& words, size_t& index) {
  const std::string& word = words[index];
  const std::string text = TakeValue(joined, hasJoined, words, index);
  line.jobs = JobsCount(text);
  if (line.jobs != 0) return;
  RefuseValue(line, text, word,
              "-j and --jobs take a number of files at a time from 1 to " +
                  std::to_string(kMaxJobs) + " (\"" + (text.empty() ? word : text) + "\")");
}

// Whether the word is -j or --jobs, with or without its count joined to it.
bool IsJobsWord(const std::string& word) {
  return (word.size() >= 2 && word[0] == '-' && word[1] == kJobsLetter) || word == "--jobs" ||
         word.starts_with("--jobs=");
}

void AddJobsWord(CommandLine& line, const std::vector<std::string>& words, size_t& index) {
  const std::string& word = words[index];
  if (word.starts_with("--jobs")) {
    const bool hasJoined = word.size() > 6;
    AddJobsCount(line, hasJoined ? word.substr(7) : "", hasJoined, words, index);
  } else {
    AddJobsCount(line, word.substr(2), word.size() > 2, words, index);
  }
}

// The text after "=" of a long option word, and whether there is one.
std::string JoinedValue(const std::string& word, bool& hasJoined) {
  const size_t equals = word.find('=');
  hasJoined = equals != std::string::npos;
  return hasJoined ? word.substr(equals + 1) : "";
}

// Returns false when the word names no setting option. A setting's option takes its value joined
// with "=" or in the next word; its off option, and an option of a setting without values, take
// none.
bool AddSettingOption(CommandLine& line, const std::vector<std::string>& words, size_t& index) {
  const std::string& word = words[index];
  bool off = false;
  const SettingOption* option = FindSettingOption(word, off);
  if (option == nullptr) return false;
  bool hasJoined = false;
  const std::string joined = JoinedValue(word, hasJoined);
  if (off || !TakesValue(*option)) {
    if (hasJoined) {
      RefuseValue(line, word, word, UnwantedValueText(off ? option->offName : option->name, word));
    } else {
      line.settingOptions.push_back({option, SettingChoice{!off, 0, 0}});
    }
    return true;
  }
  const std::string text = TakeValue(joined, hasJoined, words, index);
  const std::optional<SettingChoice> choice = ReadSettingValue(*option, text);
  if (choice) {
    line.settingOptions.push_back({option, *choice});
  } else {
    RefuseValue(line, text, word, RefusedValueText(*option, text.empty() ? word : text));
  }
  return true;
}

bool IsSettingsFileWord(const std::string& word) {
  return word == "--settings" || word.starts_with("--settings=");
}

void AddSettingsFile(CommandLine& line, const std::vector<std::string>& words, size_t& index) {
  const std::string& word = words[index];
  bool hasJoined = false;
  const std::string joined = JoinedValue(word, hasJoined);
  const std::string path = TakeValue(joined, hasJoined, words, index);
  if (path.empty()) {
    RefuseValue(line, path, word,
                "--settings takes the name of a settings file (\"" + word + "\")");
    return;
  }
  line.settingsFile = path;
}

// A word is a switch when it starts with "-", or when it is "/" or "/" and one letter. A longer
// word that starts with "/" is a path from the root: file managers hand files over that way.
bool IsSwitchWord(const std::string& word) {
  if (word.empty()) return false;
  return word[0] == '-' || (word[0] == '/' && word.size() <= 2);
}

bool IsLongOption(const std::string& word) {
  return word.size() > 2 && word[0] == '-' && word[1] == '-';
}

// Returns false when the word is no long option of ours.
bool AddLongOption(CommandLine& line, const std::string& word) {
  if (word == "--help") {
    line.help = true;
  } else if (word == "--version") {
    line.version = true;
  } else if (word == "--dry-run") {
    line.dryRun = true;
  } else if (word == "--open") {
    line.open = true;
  } else if (word == "--json") {
    line.json = true;
  } else if (word == "--undo") {
    line.undo = true;
  } else if (word == "--undo-list") {
    line.undoList = true;
  } else {
    return false;
  }
  return true;
}

// Returns the refused character, or NUL when the switch word was taken.
char AddSwitchWord(CommandLine& line, const std::string& word, const CharSet& allowed) {
  if (word.size() == 1) return word[0];
  const char letter = word[1];
  if (letter == kHelpLetter) {
    line.help = true;
    return 0;
  }
  if (!allowed.Contains(letter)) return letter;
  // Whatever follows the letter in its word is ignored.
  line.switchesSeen.Add(letter);
  return 0;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words, const CharSet& allowed) {
  CommandLine line;
  line.anyWords = !words.empty();
  bool switchesEnded = false;
  for (size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (switchesEnded || !IsSwitchWord(word)) {
      line.fileArgs.push_back(word);
    } else if (word == "--") {
      switchesEnded = true;
    } else if (IsJobsWord(word)) {
      AddJobsWord(line, words, index);
    } else if (IsSettingsFileWord(word)) {
      AddSettingsFile(line, words, index);
    } else if (IsLongOption(word)) {
      if (!AddLongOption(line, word) && !AddSettingOption(line, words, index)) line.refused = word;
    } else if (const char refused = AddSwitchWord(line, word, allowed); refused != 0) {
      line.refused = std::string(1, refused);
    }
    if (!line.refused.empty() || line.help || line.version) break;
  }
  return line;
}

}  // namespace quorvel
