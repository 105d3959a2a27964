// SPDX-License-Identifier: MIT
#include "engine/ixml_fields.h"

#include <string>

namespace quorvel {
namespace {

// Scans the text once for opening tags whose next '<' begins the matching closing tag, and lets
// the callback decide on the value between them. Edits build a second string, which receives
// untouched text only up to each edit, and the payload is replaced only when something changed. A
// parent element is passed over, but its children are still visited.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

}  // namespace

FieldEdits EditIxmlFields(std::vector<unsigned char>& ixml, const FieldEdit& edit) {
  FieldEdits edits;
  const std::string text(ixml.begin(), ixml.end());
  std::string out;
  size_t copied = 0;  // text before this is in `out`
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    size_t nameEnd = at + 1;
    while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
    if (nameEnd == at + 1 || nameEnd == text.size() || text[nameEnd] != '>') {
      ++at;
      continue;
    }
    const std::string name = text.substr(at + 1, nameEnd - at - 1);
    const size_t valueAt = nameEnd + 1;
    const size_t valueEnd = text.find('<', valueAt);
    const std::string close = "</" + name + ">";
    if (valueEnd == std::string::npos || text.compare(valueEnd, close.size(), close) != 0) {
      at = valueAt;  // an element that holds other elements, or no element at all
      continue;
    }
    const std::string value = text.substr(valueAt, valueEnd - valueAt);
    const FieldChange change = edit(name, value);
    const size_t elementEnd = valueEnd + close.size();
    if (change.kind == FieldChange::Kind::kRemove) {
      out.append(text, copied, at - copied);
      copied = elementEnd;
      ++edits.removed;
    } else if (change.kind == FieldChange::Kind::kSet && change.value != value) {
      out.append(text, copied, valueAt - copied);
      out += change.value;
      // The closing tag stays uncopied here; the next append brings it along with the text after
      // it.
      copied = valueEnd;
      ++edits.set;
    }
    // Positions refer to the original text, so a new value is never itself scanned for elements.
    at = elementEnd;
  }
  if (!edits.Any()) return edits;
  out.append(text, copied, std::string::npos);
  ixml.assign(out.begin(), out.end());
  return edits;
}

}  // namespace quorvel
