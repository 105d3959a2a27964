#include "support/recording_host.h"

namespace quorvel::test {

std::string RecordingHost::EntryText(size_t index) const {
  const Entry& entry = Entries.at(index);
  std::string text = entry.Title + "\n";
  for (const std::string& detail : entry.Details) text += "  " + detail + "\n";
  return text;
}

}  // namespace quorvel::test
