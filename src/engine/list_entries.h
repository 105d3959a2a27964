// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/metadata_chunks.h"

namespace quorvel {

// One entry of a LIST chunk (an associated-data list, an INFO list): its header's place in the
// list's payload, its id and size, and where the next entry starts (after its pad byte where the
// list has it).
struct ListEntry {
  size_t position;
  ChunkId id;
  uint32_t size;
  size_t end;
  size_t Payload() const { return position + 8; }
};

// The entries of a LIST payload after its 4-byte type, or nothing when one runs past the end.
std::optional<std::vector<ListEntry>> ListEntries(const std::vector<unsigned char>& list);

}  // namespace quorvel
