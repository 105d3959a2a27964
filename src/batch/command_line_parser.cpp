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

// The count of -j or --jobs: joined to the option, or else the next word, which is then taken.
// Returns false when there is none that is good; `refused` then names what was found, or the
// option when nothing was.
bool TakeJobs(CommandLine& line, const std::string& joined, bool hasJoined,
              const std::vector<std::string>& words, size_t& index) {
  const std::string& option = words[index];
  std::string text = joined;
  if (!hasJoined && index + 1 < words.size()) text = words[++index];
  line.jobs = JobsCount(text);
  if (line.jobs != 0) return true;
  line.refused = text.empty() ? option : text;
  line.refusedJobs = true;
  return false;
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
    TakeJobs(line, hasJoined ? word.substr(7) : "", hasJoined, words, index);
  } else {
    TakeJobs(line, word.substr(2), word.size() > 2, words, index);
  }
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
    } else if (IsLongOption(word)) {
      if (!AddLongOption(line, word)) line.refused = word;
    } else if (const char refused = AddSwitchWord(line, word, allowed); refused != 0) {
      line.refused = std::string(1, refused);
    }
    if (!line.refused.empty() || line.help || line.version) break;
  }
  return line;
}

}  // namespace quorvel
