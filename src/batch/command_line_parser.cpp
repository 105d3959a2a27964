#include "batch/command_line_parser.h"

namespace quorvel {
namespace {

// A word is a switch when it starts with "-", or when it is "/" or "/" and one letter. A longer
// word that starts with "/" is a path from the root: the desktop entry hands files over that way.
bool IsSwitchWord(const std::string& word) {
  if (word.empty()) return false;
  return word[0] == '-' || (word[0] == '/' && word.size() <= 2);
}

void AddFileWord(CommandLine& line, const std::string& word) {
  // Words beyond the table are counted, so that the count still tells how many there were.
  if (line.fileArgCount < kMaxFileArgs) line.fileArgs.push_back(word);
  ++line.fileArgCount;
}

// Returns the refused character, or NUL when the switch word was taken.
char AddSwitchWord(CommandLine& line, const std::string& word, const CharSet& allowed) {
  if (word.size() == 1) return word[0];
  const char letter = word[1];
  if (!allowed.Contains(letter)) return letter;
  line.switchesSeen.Add(letter);
  // A ninth and later switch word still counts as a switch, it just has no table entry.
  if (line.switchArgCount < kMaxSwitchArgs) {
    line.switchArgs.push_back({letter, word.substr(2)});
    ++line.switchArgCount;
  }
  return 0;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words, const CharSet& allowed) {
  CommandLine line;
  for (const std::string& word : words) {
    if (!IsSwitchWord(word)) {
      AddFileWord(line, word);
      continue;
    }
    line.refused = AddSwitchWord(line, word, allowed);
    if (line.refused != 0) break;
  }
  return line;
}

}  // namespace quorvel
