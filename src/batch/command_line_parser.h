// SPDX-License-Identifier: MIT
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "batch/setting_options.h"
#include "settings/trim_settings.h"

namespace quorvel {

// A set of 8-bit characters.
class CharSet {
 public:
  CharSet() = default;
  explicit CharSet(const std::string& letters) {
    for (char c : letters) Add(c);
  }
  void Add(char c) { bits_.set(static_cast<unsigned char>(c)); }
  bool Contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }
  bool Empty() const { return bits_.none(); }
  size_t Count() const { return bits_.count(); }
  bool operator==(const CharSet&) const = default;

 private:
  std::bitset<256> bits_;
};

// What the parse found.
struct CommandLine {
  // Empty when every word was accepted, otherwise what was refused: the first character that is
  // not an allowed letter, or a whole word that starts with "--" and is no long option.
  std::string refused;
  CharSet switchesSeen;
  std::vector<std::string> fileArgs;  // the file words in command-line order, kept whole
  bool anyWords = false;              // any word was given at all
  bool help = false;                  // -h or --help: the parse ended there
  bool version = false;               // --version: the parse ended there
  bool dryRun = false;                // --dry-run
  bool open = false;                  // --open: the files are taken as a drop takes them
  bool json = false;                  // --json: a JSON report in place of the log, no window
  bool undo = false;                  // --undo: the files are given back, not cleaned
  bool undoList = false;              // --undo-list: what can be undone is listed
  // -j N or --jobs N: the files a batch without a window processes at a time (0: not given).
  int jobs = 0;
  // Why `refused` was refused, when an option's value was (a bad count of -j, a value that is
  // not on a setting's list, a settings file that can't be read); empty for an unknown word.
  std::string refusal;
  // The setting options (--analog=-48, --digital, ...), in command-line order: they set the
  // settings of this run only.
  std::vector<GivenSettingOption> settingOptions;
  // --settings FILE: the file whose settings this run takes in place of the settings file's
  // (empty: none), and what it holds once ReadCommandLine has read it.
  std::string settingsFile;
  std::optional<TrimSettings> settingsOfFile;
};

// Splits the words (argv after the program name) into switch letters, long options and file
// words. A word that starts with "-" or "/" is a switch word whose second character is its
// letter; the letter must be in `allowed` (compared exactly). "-h" asks for the help. A word
// that starts with "--" is a long option; "--" alone makes every later word a file word. The
// parse stops at the first word it refuses and after -h, --help and --version. "-j" and "--jobs"
// take a count from 1 to kMaxJobs, in the next word or joined to them ("-j4", "--jobs=4"); so do
// the setting options their values ("--analog -48", "--analog=-48") and "--settings" its file.
// Of an option given twice the later counts. The settings file itself is not read here.
constexpr int kMaxJobs = 64;
CommandLine ParseCommandLine(const std::vector<std::string>& words, const CharSet& allowed);

}  // namespace quorvel
