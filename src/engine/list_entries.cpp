// SPDX-License-Identifier: MIT
#include "engine/list_entries.h"

#include <cstring>

#include "engine/little_endian.h"

namespace quorvel {

// Walks the payload header by header from byte 4 and accepts it only if the last entry ends
// exactly at its end.
std::optional<std::vector<ListEntry>> ListEntries(const std::vector<unsigned char>& list) {
  std::vector<ListEntry> entries;
  if (list.size() < 4) return std::nullopt;
  size_t position = 4;
  while (list.size() - position >= 8) {
    ListEntry entry{position, {}, Get32(list, position + 4), 0};
    std::memcpy(entry.id.data(), list.data() + position, 4);
    if (entry.size > list.size() - entry.Payload()) return std::nullopt;
    entry.end = entry.Payload() + entry.size;
    // A size of 5 takes a sixth byte only if that byte is zero; otherwise the next header starts
    // right there.
    if (entry.size % 2 != 0 && entry.end < list.size() && list[entry.end] == 0) ++entry.end;
    entries.push_back(entry);
    position = entry.end;
  }
  if (position != list.size()) return std::nullopt;
  return entries;
}

}  // namespace quorvel
