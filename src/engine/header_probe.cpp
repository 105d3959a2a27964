// SPDX-License-Identifier: MIT
#include "engine/header_probe.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "engine/little_endian.h"
#include "engine/wav_types.h"
#include "platform/io_error.h"
#include "platform/posix_file.h"

namespace quorvel {
namespace {

// The format fields of a fmt chunk of 16 bytes or more, and an extensible one's sub-format when
// the chunk holds it; false when the file ends before the 16 format bytes.
bool ReadFormat(PosixFile& file, const ChunkSpan& chunk, int64_t fileSize, HeaderProbe& probe) {
  unsigned char format[26] = {};
  const int64_t wanted = chunk.size >= sizeof format ? sizeof format : 16;
  const int64_t held = std::min(wanted, fileSize - chunk.PayloadOffset());
  if (held < 16) return false;
  file.ReadAt(chunk.PayloadOffset(), format, static_cast<size_t>(held));
  probe.formatFound = true;
  probe.tag = Le16(format);
  probe.channels = Le16(format + 2);
  probe.rate = Le32(format + 4);
  probe.blockAlign = Le16(format + 12);
  probe.bits = Le16(format + 14);
  if (probe.tag == kFormatTagExtensible && held == sizeof format) {
    probe.subTag = Le16(format + 24);
  }
  return true;
}

void WalkChunks(PosixFile& file, HeaderProbe& probe) {
  ChunkWalker walker(file, probe.size, 12);
  while (probe.chunks.size() < kMaxChunksProbed && walker.ReadHeader()) {
    const ChunkSpan& chunk = walker.Chunk();
    probe.chunks.push_back(chunk.id);
    if (chunk.IdIs("fmt ") && !probe.formatFound && chunk.size >= 16 &&
        !ReadFormat(file, chunk, probe.size, probe)) {
      return;
    }
    if (chunk.IdIs("data")) {
      probe.dataFound = true;
      return;
    }
    if (walker.StepPast() != ChunkStep::kNext) return;
  }
}

}  // namespace

HeaderProbe ProbeHeader(const std::string& path) {
  HeaderProbe probe;
  PosixFile file;
  try {
    // Not blocking on a FIFO, never becoming the controlling terminal of a device.
    file.OpenForReading(path, O_NOCTTY | O_NONBLOCK);
    probe.size = file.Size();
    probe.startBytes = static_cast<size_t>(
        std::clamp<int64_t>(probe.size, 0, static_cast<int64_t>(probe.start.size())));
    file.ReadAt(0, probe.start.data(), probe.startBytes);
    if (probe.startBytes == probe.start.size() &&
        std::memcmp(probe.start.data() + 8, "WAVE", 4) == 0) {
      WalkChunks(file, probe);
    }
  } catch (const IoError& error) {
    probe.failed = true;
    probe.errorNumber = error.Errno();
    probe.errorCode = error.Code();
  }
  // The file goes out of scope closed quietly: it was only read, and a close that fails can't
  // change what the reads found.
  return probe;
}

}  // namespace quorvel
