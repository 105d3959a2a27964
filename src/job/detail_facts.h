// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/format_refusal.h"
#include "job/report_codes.h"

namespace quorvel {

// Another kind of audio file that is often taken for a WAV file, by its first bytes.
enum class OtherKind {
  kNone,
  kFlac,
  kOgg,
  kMp3,        // an ID3 tag first
  kMpegAudio,  // an MPEG audio frame first
  kAiff,
  kWavPack,
  kMonkeysAudio,
  kMp4,
  kOtherRiff,  // a RIFF file of another type than WAVE
};

// The format chunk as a look at the header found it.
struct FoundFormat {
  uint16_t tag = 0;
  uint16_t subTag = 0;  // the first two bytes of an extensible chunk's sub-format
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  uint32_t rate = 0;

  bool operator==(const FoundFormat&) const = default;
};

// The facts behind a refusal's texts: the length in the title of a file too small to be
// processed, and what the line of our own under a refusal tells (`code` says which line it is).
// Each field holds for the codes named beside it.
struct DetailFacts {
  DetailCode code = DetailCode::kNone;
  // The file's length (also for the title of RefusalCode::kTooShort), and the scan windows of the
  // ends trimmed, in seconds (0: that end is not trimmed): kScanWindowsTooLong.
  int64_t frames = 0;
  uint32_t sampleRate = 0;
  int32_t startScan = 0;
  int32_t endScan = 0;
  int error = 0;          // the errno: kStatusUnreadable, kNotWritable, kUnreadable
  int ioError = 0;        // kUnreadable without an errno (a read that came up short): its code
  uint32_t mode = 0;      // the permission bits: kReadOnlyForEveryone, kNotWritableByUser
  uint32_t owner = 0;     // the owner's user id: kNotWritableByUser
  int64_t fileBytes = 0;  // kTooFewBytes, kRiffTooLarge, kNoDataChunk
  // The ids of the chunks walked from byte 12, in order, their four bytes as they stand:
  // kNoFormatChunk, kChunksDoNotAddUp, kNoDataChunk.
  std::vector<std::string> chunkIds;
  OtherKind otherKind = OtherKind::kNone;  // kOtherKindOfFile
  std::string riffType;                    // ... of kOtherRiff: bytes 8 to 11
  FoundFormat found;                       // kFormatFound
  // kFormatNotTaken, kRiffTooLarge: what the file object said of the format or size it does not
  // take, where it said it.
  std::optional<FormatRefusal> judged;

  bool operator==(const DetailFacts&) const = default;
};

}  // namespace quorvel
