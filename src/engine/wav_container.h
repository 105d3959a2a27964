// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "engine/format_refusal.h"
#include "engine/sample_format.h"
#include "engine/wav_types.h"
#include "platform/posix_file.h"

namespace quorvel {

// An RF64/BW64 file's RIFF size and data size from its ds64 chunk.
struct Ds64Sizes {
  uint64_t riff = 0;
  uint64_t data = 0;
};

// What Open reads of a WAV file by the container rules: its form, its format and where its audio
// lies.
struct WavContainer {
  // The header that Commit writes: the form's id ("RIFF", "RF64" or "BW64"), "WAVE", "fmt " and
  // the 16 format bytes of the file's fmt chunk with the tag it writes (1, 3 or 0xFFFE), with
  // the RIFF and fmt sizes as read.
  WavHeader header{};
  ChunkHeader dataChunk{};
  int64_t dataOffset = 0;
  int64_t frames = 0;
  SampleFormat format = kCdFormat;
  FmtExtension extension{};  // of an extensible fmt chunk
  Ds64Sizes ds64;
  // 16-bit stereo integer PCM with a plain fmt chunk first in a RIFF form, as a CD ripper
  // writes it.
  bool cdHeader = false;
  // What of its format or size made a file not PCM or unsupported.
  std::optional<FormatRefusal> refusedFormat;
};

// Judges the open file by the container rules (the form, the chunks from byte 12 to "data", the
// first fmt chunk on the way) and fills `container` as far as it gets. Reads fail with IoError,
// which Open takes for a bad header. The fmt chunk takes at least 24 bytes, so the audio starts
// at the canonical offset of its form or later: the header bytes that Commit writes never reach
// it.
OpenResult ReadWavContainer(PosixFile& file, WavContainer& container);

// The end of the audio as the file declares it, for its data chunk's payload at `dataOffset`:
// where the data chunk says, or the end of the file when that comes first (see the .cpp).
int64_t DeclaredAudioEnd(const WavHeader& header, const ChunkHeader& dataChunk,
                         const Ds64Sizes& ds64, int64_t dataOffset, int64_t fileSize);

}  // namespace quorvel
