// SPDX-License-Identifier: MIT
#include "support/recording_host.h"

namespace quorvel::test {

// Renders a recorded entry as text, ending every line with a newline; at() throws for an index out
// of range.
std::string RecordingHost::EntryText(size_t index) const {
  const Entry& entry = entries.at(index);
  std::string text = entry.title + "\n";
  for (const std::string& detail : entry.details) text += "  " + detail + "\n";
  return text;
}

}  // namespace quorvel::test
