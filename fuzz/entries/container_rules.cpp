// SPDX-License-Identifier: MIT
#include "container_rules.h"

#include <algorithm>
#include <cstring>

namespace quorvel::fuzz {
namespace {

// Splits a WAV file held in memory into the chunks before and after its audio. ChunksOf walks from
// byte 12 to the data header, settles how long the audio is and, unless it runs to the end of the
// file, walks on behind it; KeptChunks then filters both lists by id. The Get helpers check no
// bounds, so callers compare sizes first.
bool IsPrintable(const std::string& id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Walks from `at` by the rules of the container: stops at "data" before the audio, and after it
// at anything that is no whole chunk (or has an id that is not printable).
size_t WalkChunks(const std::vector<uint8_t>& bytes, size_t at, bool afterAudio,
                  std::vector<WalkedChunk>& chunks) {
  while (bytes.size() >= at + 8) {
    WalkedChunk chunk{std::string(bytes.begin() + at, bytes.begin() + at + 4), at,
                      Get32(bytes, at + 4), false};
    if (!afterAudio && chunk.id == "data") return at;
    if (afterAudio && !IsPrintable(chunk.id)) return at;
    // A chunk that does not fit whole in the file ends the walk and is not listed.
    if (chunk.size & 0x80000000u || at + 8 + chunk.size > bytes.size()) return at;
    const size_t payloadEnd = at + 8 + chunk.size;
    chunk.padded = chunk.size % 2 != 0 && payloadEnd < bytes.size() && bytes[payloadEnd] == 0;
    chunks.push_back(chunk);
    at = chunk.End();
  }
  return at;
}

}  // namespace

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  // The top byte is widened first, since as an int its shift by 24 could reach the sign bit.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

uint64_t Get64(const std::vector<uint8_t>& bytes, size_t at) {
  return Get32(bytes, at) | uint64_t{Get32(bytes, at + 4)} << 32;
}

bool IsRf64(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 12 &&
         (std::memcmp(bytes.data(), "RF64", 4) == 0 || std::memcmp(bytes.data(), "BW64", 4) == 0);
}

bool IsFillerId(const std::string& id) {
  return id == "JUNK" || id == "junk" || id == "PAD " || id == "FLLR";
}

bool IsMetadataId(const std::string& id) {
  return id != "fmt " && id != "data" && id != "fact" && id != "ds64" && !IsFillerId(id);
}

FileChunks ChunksOf(const std::vector<uint8_t>& bytes) {
  FileChunks file;
  const size_t dataHeader = WalkChunks(bytes, 12, false, file.before);
  if (bytes.size() < dataHeader + 8) return file;
  file.reachedData = true;
  file.dataOffset = dataHeader + 8;
  file.declared = Get32(bytes, dataHeader + 4);
  uint64_t riffSize = Get32(bytes, 4);
  // A data chunk that says 0xFFFFFFFF defers to the ds64 chunk: its data size and RIFF size.
  if (IsRf64(bytes) && file.declared == 0xFFFFFFFF && bytes.size() >= 36) {
    // Read at fixed offsets; these eight bytes end at 36, hence the size check above.
    file.declared = Get64(bytes, 28);
    riffSize = Get64(bytes, 20);
  }
  // Zero alone can be truly empty audio; it means unfinished only when the RIFF size is unset too.
  const bool unfinished = file.declared == 0 && (riffSize == 0 || riffSize == 0xFFFFFFFF);
  // Cannot wrap, as the header was found to fit.
  file.runsToEnd = unfinished || file.declared >= bytes.size() - file.dataOffset;
  if (file.runsToEnd) {
    file.afterEnd = bytes.size();
    return file;
  }
  size_t end = file.dataOffset + static_cast<size_t>(file.declared);
  // With 5 bytes declared at offset 44, a zero at 49 is skipped and the walk starts at 50; any
  // other byte there already belongs to the next chunk.
  file.dataPadded = file.declared % 2 != 0 && end < bytes.size() && bytes[end] == 0;
  if (file.dataPadded) ++end;
  file.afterEnd = WalkChunks(bytes, end, true, file.after);
  return file;
}

bool IsKeptId(const std::string& id) {
  return IsMetadataId(id) || id == "fact";
}

std::vector<WalkedChunk> KeptChunks(const FileChunks& file) {
  std::vector<WalkedChunk> kept;
  // This order keeps the chunks as they stand in the file.
  for (const auto* chunks : {&file.before, &file.after}) {
    std::copy_if(chunks->begin(), chunks->end(), std::back_inserter(kept),
                 [](const WalkedChunk& c) { return IsKeptId(c.id); });
  }
  return kept;
}

}  // namespace quorvel::fuzz
