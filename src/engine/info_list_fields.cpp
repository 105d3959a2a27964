// SPDX-License-Identifier: MIT
#include "engine/info_list_fields.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "engine/list_entries.h"
#include "engine/little_endian.h"

namespace quorvel {
namespace {

// Edits "NAME=value" lines held in the text entries of an INFO list, leaving other bytes as they
// were. EditInfoFields rebuilds the list entry by entry: EditedText splits an entry's text into
// lines, FieldOfLine finds the value in each, and the caller's callback decides its fate. One
// FieldEdits counter runs through the whole pass, and the list is replaced only if it counted a
// change.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// One "NAME=value" line of a text: where its value lies.
struct TextField {
  std::string name;
  size_t valueAt;
  size_t valueEnd;
};

// The field that the line [from, to) holds, if it is one.
std::optional<TextField> FieldOfLine(const std::string& text, size_t from, size_t to) {
  size_t at = from;
  while (at < to && IsBlank(text[at])) ++at;
  const size_t nameAt = at;
  while (at < to && IsNameChar(text[at])) ++at;
  if (at == nameAt) return std::nullopt;
  TextField field{text.substr(nameAt, at - nameAt), 0, 0};
  while (at < to && IsBlank(text[at])) ++at;
  // Either separator is taken, with blanks around it. In "  GAIN = -3\r\n" the name starts at 2,
  // valueAt is 9 and valueEnd is 11, so the carriage return is not part of the value.
  if (at == to || (text[at] != '=' && text[at] != ':')) return std::nullopt;
  ++at;
  while (at < to && IsBlank(text[at])) ++at;
  field.valueAt = at;
  field.valueEnd = to > at && text[to - 1] == '\r' ? to - 1 : to;
  return field;
}

// The lines of `text` edited; the count of what changed goes to `edits`.
std::string EditedText(const std::string& text, const FieldEdit& edit, FieldEdits& edits) {
  std::string out;
  size_t from = 0;
  while (from < text.size()) {
    const size_t newline = text.find('\n', from);
    const size_t to = newline == std::string::npos ? text.size() : newline;
    // Past the newline, so a removed line takes its line end with it; a last line without one ends
    // at the text's end.
    const size_t next = newline == std::string::npos ? text.size() : newline + 1;
    const std::optional<TextField> field = FieldOfLine(text, from, to);
    if (!field) {
      out.append(text, from, next - from);
      from = next;
      continue;
    }
    const std::string value = text.substr(field->valueAt, field->valueEnd - field->valueAt);
    const FieldChange change = edit(field->name, value);
    if (change.kind == FieldChange::Kind::kRemove) {
      ++edits.removed;
    } else if (change.kind == FieldChange::Kind::kSet && change.value != value) {
      ++edits.set;
      out.append(text, from, field->valueAt - from);
      out += change.value;
      out.append(text, field->valueEnd, next - field->valueEnd);
    } else {
      out.append(text, from, next - from);
    }
    from = next;
  }
  return out;
}

}  // namespace

FieldEdits EditInfoFields(std::vector<unsigned char>& list, const FieldEdit& edit) {
  FieldEdits edits;
  if (list.size() < 4 || std::memcmp(list.data(), "INFO", 4) != 0) return edits;
  const std::optional<std::vector<ListEntry>> entries = ListEntries(list);
  if (!entries) return edits;
  std::vector<unsigned char> out(list.begin(), list.begin() + 4);
  for (const ListEntry& entry : *entries) {
    const auto payload = list.begin() + static_cast<std::ptrdiff_t>(entry.Payload());
    const auto payloadEnd = payload + entry.size;
    // The text up to its terminating zero; what follows it stays behind it.
    const auto textEnd = std::find(payload, payloadEnd, 0);
    const std::string text(payload, textEnd);
    // The counter adds up over all entries, so only a comparison with this copy tells whether this
    // one changed.
    const FieldEdits before = edits;
    const std::string edited = EditedText(text, edit, edits);
    if (edits == before) {
      out.insert(out.end(), list.begin() + static_cast<std::ptrdiff_t>(entry.position),
                 list.begin() + static_cast<std::ptrdiff_t>(entry.end));
      continue;
    }
    if (edited.empty()) continue;
    std::vector<unsigned char> bytes(edited.begin(), edited.end());
    // Starts with the terminating zero itself; adds nothing when the text had none.
    bytes.insert(bytes.end(), textEnd, payloadEnd);
    out.insert(out.end(), entry.id.begin(), entry.id.end());
    out.resize(out.size() + 4);
    // The size leaves out the pad byte: "GAIN=-10" and its zero are stored as size 9, then padded
    // to 10 bytes.
    Put32(out, out.size() - 4, static_cast<uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (bytes.size() % 2 != 0) out.push_back(0);
  }
  if (edits.Any()) list = std::move(out);
  return edits;
}

}  // namespace quorvel
