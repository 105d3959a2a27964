// SPDX-License-Identifier: MIT
#include "settings/ini_document.h"

#include <algorithm>

namespace quorvel {
namespace {

// Splits a text into lines and their line ends, and edits it without rebuilding it from parsed
// data. Only raw lines are kept; Parse runs afresh on a line at each lookup, so there is no index
// to keep in step with edits. Value and SetValue both find their line through FindKey, and
// SetValue adds lines through Insert when there is none. Text joins the pieces again, which gives
// back the input's bytes if nothing was set.
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string name;   // the section's or the key's
  std::string value;  // the key's
};

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// NUL bytes don't count: a line reads as if they were not there (they are still written back).
ParsedLine Parse(std::string text) {
  std::erase(text, '\0');
  const std::string_view body = TrimBlanks(text);
  ParsedLine line;
  if (body.empty() || body[0] == ';' || body[0] == '#') return line;
  if (body[0] == '[') {
    const size_t close = body.find(']');
    // An unclosed bracket makes the line count as nothing, so the section before it goes on.
    if (close == std::string_view::npos) return line;
    line.kind = LineKind::kSection;
    line.name = TrimBlanks(body.substr(1, close - 1));
    return line;
  }
  // The first "=" divides the line: "a=b=c" is key "a" with value "b=c". A line starting with "="
  // has no name and is ignored.
  const size_t equals = body.find('=');
  if (equals == std::string_view::npos || equals == 0) return line;
  line.kind = LineKind::kKey;
  line.name = TrimBlanks(body.substr(0, equals));
  line.value = TrimBlanks(body.substr(equals + 1));
  return line;
}

bool SameName(std::string_view a, std::string_view b) {
  // The form with both ends compares lengths too, so a name that merely starts with the other
  // doesn't match. Bytes outside A to Z must be equal as they are.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// The line with its value replaced; everything before and after the value stays.
std::string WithValue(const std::string& text, std::string_view value) {
  const size_t equals = text.find('=');
  size_t start = text.find_first_not_of(kBlanks, equals + 1);
  if (start == std::string::npos) start = text.size();
  const size_t last = text.find_last_not_of(kBlanks);
  // For "a = 1 " start is 4, last is 4 and end is 5, so the blank after the value is kept. With an
  // empty value last falls on the "=", before start, and end becomes start so that nothing is cut
  // or repeated.
  const size_t end = last == std::string::npos || last < start ? start : last + 1;
  std::string line = text.substr(0, start);
  line.append(value).append(text, end);
  return line;
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
  if (text.starts_with(kUtf8Signature)) {
    hasSignature_ = true;
    text.remove_prefix(kUtf8Signature.size());
  }
  bool haveLineEnd = false;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines_.push_back({std::string(text), ""});
      break;
    }
    // A pair "\r\n" is one line end; taken as two it would add an empty line.
    const size_t endLength = text.substr(end).starts_with("\r\n") ? 2 : 1;
    lines_.push_back({std::string(text.substr(0, end)), std::string(text.substr(end, endLength))});
    if (!haveLineEnd) lineEnd_ = lines_.back().end;
    haveLineEnd = true;
    text.remove_prefix(end + endLength);
  }
}

std::optional<size_t> IniDocument::FindKey(std::string_view section, std::string_view key) const {
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const ParsedLine line = Parse(lines_[i].text);
    // Each header switches the state anew, so later blocks of a section are searched too, and keys
    // before the first header match nothing.
    if (line.kind == LineKind::kSection) inSection = SameName(line.name, section);
    if (inSection && line.kind == LineKind::kKey && SameName(line.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> IniDocument::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const ParsedLine line = Parse(lines_[i].text);
    if (line.kind == LineKind::kSection && SameName(line.name, section)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
  const std::optional<size_t> at = FindKey(section, key);
  if (!at) return std::nullopt;
  return Parse(lines_[*at].text).value;
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  if (const std::optional<size_t> at = FindKey(section, key)) {
    lines_[*at].text = WithValue(lines_[*at].text, value);
    return;
  }
  std::string keyLine(key);
  keyLine.append("=").append(value);
  const std::optional<size_t> header = FindSection(section);
  if (!header) {
    // A new section goes at the end, two blank lines after what is there.
    if (!lines_.empty()) {
      Append("");
      Append("");
    }
    std::string headerLine("[");
    Append(headerLine.append(section).append("]"));
    Append(keyLine);
    return;
  }
  // After the last key line of the section's first block, or right after its header.
  size_t after = *header;
  for (size_t i = *header + 1; i < lines_.size(); ++i) {
    const LineKind kind = Parse(lines_[i].text).kind;
    if (kind == LineKind::kSection) break;
    // For "[A]", "x=1", "; note", "[B]" the new line goes after "x=1", above the comment.
    if (kind == LineKind::kKey) after = i;
  }
  Insert(after + 1, keyLine);
}

void IniDocument::Insert(size_t at, std::string text) {
  // A last line without a line end must get one first, or the added text would run on in the same
  // line.
  if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = lineEnd_;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), lineEnd_});
}

void IniDocument::Append(std::string text) {
  Insert(lines_.size(), std::move(text));
}

std::string IniDocument::Text() const {
  std::string text = hasSignature_ ? std::string(kUtf8Signature) : std::string();
  for (const Line& line : lines_) {
    text += line.text;
    text += line.end;
  }
  return text;
}

}  // namespace quorvel
