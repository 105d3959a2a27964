#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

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

// One accepted switch word: its letter and whatever follows the letter in the same word.
struct SwitchArg {
  char letter = 0;
  std::string value;
};

inline constexpr int kMaxSwitchArgs = 8;
inline constexpr int kMaxFileArgs = 8;

// What the parse found.
struct CommandLine {
  // NUL when every word was accepted, otherwise the first character refused.
  char refused = 0;
  CharSet switchesSeen;
  std::vector<SwitchArg> switchArgs;  // the first kMaxSwitchArgs switch words
  int32_t switchArgCount = 0;         // entries of SwitchArgs
  std::vector<std::string> fileArgs;  // the first kMaxFileArgs file-name words, kept whole
  int32_t fileArgCount = 0;           // every file-name word, also those not stored
};

// Splits the words (argv after the program name) into switch letters and file-name words. A word
// that starts with "-" or "/" is a switch word whose second character is its letter; the letter
// must be in `allowed` (compared exactly). The parse stops at the first word it refuses.
CommandLine ParseCommandLine(const std::vector<std::string>& words, const CharSet& allowed);

}  // namespace quorvel
