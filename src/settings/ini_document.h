// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The text of an INI file, read and edited line by line. A section starts with its name in
// square brackets, a key line holds the key, "=" and the value; names compare without regard to
// ASCII case, blanks and tabs around names and values don't count, lines starting with ";" or
// "#" are comments, and other lines are ignored. A section may appear several times; a key that
// appears more than once counts where it appears first.
//
// Setting a value rewrites only the value on that key's line, or adds a line for it; every other
// byte of the text (comments, unknown keys and lines, spacing, line ends, a UTF-8 signature)
// stays as it was.
class IniDocument {
 public:
  explicit IniDocument(std::string_view text);

  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  void SetValue(std::string_view section, std::string_view key, std::string_view value);
  std::string Text() const;

 private:
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r", or "" for a last line without one
  };

  std::optional<size_t> FindKey(std::string_view section, std::string_view key) const;
  std::optional<size_t> FindSection(std::string_view section) const;
  void Insert(size_t at, std::string text);
  void Append(std::string text);

  bool hasSignature_ = false;
  std::string lineEnd_ = "\n";  // for added lines: the file's first line end
  std::vector<Line> lines_;
};

}  // namespace quorvel
