// SPDX-License-Identifier: MIT
#include "engine/metadata_layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/little_endian.h"

namespace quorvel {
namespace {

constexpr size_t kRiffSizeAt = 4;
constexpr size_t kDs64RiffSizeAt = 20;
constexpr size_t kDs64DataSizeAt = 28;
constexpr size_t kDs64SampleCountAt = 36;
constexpr size_t kRiffFmtAt = 12;
constexpr size_t kRf64FmtAt = 48;
constexpr int64_t kChunkHeaderBytes = 8;

void AppendHeader(std::vector<unsigned char>& bytes, const char (&id)[5], uint32_t size) {
  bytes.insert(bytes.end(), id, id + 4);
  bytes.resize(bytes.size() + 4);
  Put32(bytes, bytes.size() - 4, size);
}

// A chunk as it is stored: header, payload and the pad byte of an odd size.
void AppendChunk(std::vector<unsigned char>& bytes, const MetadataChunk& chunk) {
  bytes.insert(bytes.end(), chunk.id.begin(), chunk.id.end());
  bytes.resize(bytes.size() + 4);
  Put32(bytes, bytes.size() - 4, static_cast<uint32_t>(chunk.payload.size()));
  bytes.insert(bytes.end(), chunk.payload.begin(), chunk.payload.end());
  if (chunk.payload.size() % 2 != 0) bytes.push_back(0);
}

int64_t StoredBytes(const MetadataChunk& chunk) {
  const auto size = static_cast<int64_t>(chunk.payload.size());
  return kChunkHeaderBytes + size + size % 2;
}

// Fills `gap` bytes after the chunks before the audio: a filler chunk when a header fits (its
// pad byte left out when the data chunk starts at an odd offset), else zero bytes that join
// the fmt payload. With no chunk before the audio the fmt payload takes the gap, as a commit
// without metadata lays it out: a zero extension size after 16 format bytes (two zero bytes
// after an extensible chunk's extension), the rest as it was.
void FillBeforeAudio(std::vector<unsigned char>& region, int64_t gap, size_t fmtAt, size_t fmtEnd,
                     bool chunksBefore) {
  if (!chunksBefore && gap > 0) {
    const uint32_t payload = Get32(region, fmtAt + 4);
    const int64_t zeros = std::min<int64_t>(gap, payload == 16 ? 4 : 2);
    region.insert(region.end(), static_cast<size_t>(zeros), 0);
    Put32(region, fmtAt + 4, payload + static_cast<uint32_t>(gap));
    return;
  }
  if (gap >= kChunkHeaderBytes) {
    AppendHeader(region, "JUNK", static_cast<uint32_t>(gap - kChunkHeaderBytes));
    return;
  }
  if (gap == 0) return;
  region.insert(region.begin() + static_cast<std::ptrdiff_t>(fmtEnd), static_cast<size_t>(gap), 0);
  Put32(region, fmtAt + 4, Get32(region, fmtAt + 4) + static_cast<uint32_t>(gap));
}

// Before audio at an odd offset (as its writer left it) the room left after the chunks is odd,
// and fewer than a filler's 8 bytes of it would go into the fmt payload, making it odd too and
// every chunk behind it start at an odd offset without a pad byte between. The odd byte goes
// instead where the writer had it: the last chunk before the audio goes without its pad byte.
// Where that chunk is even, it moves after the audio, and the room it leaves takes a filler.
void KeepEvenOffsetsBeforeOddData(std::vector<unsigned char>& head, int64_t& room,
                                  size_t& chunksBefore, const std::vector<MetadataChunk>& chunks) {
  if (room % 2 == 0 || room >= kChunkHeaderBytes || chunksBefore == 0) return;
  const MetadataChunk& last = chunks[chunksBefore - 1];
  if (last.payload.size() % 2 != 0) {
    head.pop_back();
    ++room;
    return;
  }
  head.resize(head.size() - static_cast<size_t>(StoredBytes(last)));
  room += StoredBytes(last);
  --chunksBefore;
}

}  // namespace

MetadataLayout PlanMetadataLayout(const MetadataLayoutInput& input) {
  const size_t fmtAt = input.rf64 ? kRf64FmtAt : kRiffFmtAt;
  const auto headEnd = static_cast<int64_t>(input.head.size());
  const int64_t dataHeader = input.dataOffset - kChunkHeaderBytes;
  if (headEnd > dataHeader) throw std::logic_error("PlanMetadataLayout: no room for the header");
  MetadataLayout layout;

  // Before the audio: as many of the chunks that lay there as fit, in their order.
  std::vector<unsigned char> head = input.head;
  int64_t room = dataHeader - headEnd;
  while (layout.chunksBefore < input.beforeCount &&
         StoredBytes(input.chunks[layout.chunksBefore]) <= room) {
    room -= StoredBytes(input.chunks[layout.chunksBefore]);
    AppendChunk(head, input.chunks[layout.chunksBefore++]);
  }
  KeepEvenOffsetsBeforeOddData(head, room, layout.chunksBefore, input.chunks);
  FillBeforeAudio(head, room, fmtAt, static_cast<size_t>(headEnd), layout.chunksBefore > 0);
  AppendHeader(head, "data",
               input.rf64 || input.audioBytes > 0xFFFFFFFF
                   ? 0xFFFFFFFF
                   : static_cast<uint32_t>(input.audioBytes));

  // After the audio: its pad byte, then the rest of the chunks.
  const int64_t audioEnd = input.dataOffset + input.audioBytes;
  FileWrite tail{audioEnd, {}};
  if (input.audioBytes % 2 != 0) tail.bytes.push_back(0);
  for (size_t i = layout.chunksBefore; i < input.chunks.size(); ++i) {
    AppendChunk(tail.bytes, input.chunks[i]);
  }
  const int64_t leftOver = input.fileSize - tail.End();
  int64_t riffEnd = tail.End();
  if (input.truncate || leftOver <= 0) {
    layout.finalSize = tail.End();
  } else {
    // What lies behind the chunks (junk, dropped audio, what the chunks moved up from) becomes
    // one filler to the end of the file (an odd one gets its pad byte). Fewer bytes than a
    // filler's header stay where they are behind the RIFF chunk, as bytes after the audio do in
    // a file without tags that is not truncated: no chunk is made of them, and the file does not
    // grow.
    if (leftOver >= kChunkHeaderBytes) {
      const int64_t fillerSize = leftOver - kChunkHeaderBytes;
      AppendHeader(tail.bytes, "JUNK", static_cast<uint32_t>(fillerSize));
      riffEnd = tail.End() + fillerSize + fillerSize % 2;
    }
    layout.finalSize = std::max(riffEnd, input.fileSize);
  }

  if (input.rf64) {
    Put32(head, kRiffSizeAt, 0xFFFFFFFF);
    Put64(head, kDs64RiffSizeAt, static_cast<uint64_t>(riffEnd - 8));
    Put64(head, kDs64DataSizeAt, static_cast<uint64_t>(input.audioBytes));
    Put64(head, kDs64SampleCountAt, static_cast<uint64_t>(input.frames));
  } else {
    Put32(head, kRiffSizeAt, static_cast<uint32_t>(riffEnd - 8));
  }
  // The data chunk's header lies right before the audio: one write from byte 0 when the chunks
  // and the filler reach it, else the filler's payload lies between the two.
  const int64_t headWritten = static_cast<int64_t>(head.size()) - kChunkHeaderBytes;
  if (headWritten == dataHeader) {
    layout.writes.push_back({0, std::move(head)});
  } else {
    FileWrite dataChunk{dataHeader, {head.end() - kChunkHeaderBytes, head.end()}};
    head.resize(head.size() - kChunkHeaderBytes);
    layout.writes.push_back({0, std::move(head)});
    layout.writes.push_back(std::move(dataChunk));
  }
  if (!tail.bytes.empty()) layout.writes.push_back(std::move(tail));
  return layout;
}

}  // namespace quorvel
