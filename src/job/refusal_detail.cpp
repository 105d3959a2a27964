// SPDX-License-Identifier: MIT
#include "job/refusal_detail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "engine/header_probe.h"
#include "engine/wav_file.h"

namespace quorvel {
namespace {

// The ids of the chunks walked, in order.
std::vector<std::string> ChunkIdsOf(const HeaderProbe& probe) {
  std::vector<std::string> ids;
  // Built from pointer and length because an id is a fixed run of bytes with no terminating zero;
  // a zero byte inside a damaged id is kept as well.
  for (const ChunkId& id : probe.chunks) ids.emplace_back(id.data(), id.size());
  return ids;
}

// The sub-format has a meaning just for the extensible tag 0xFFFE. For other tags it is set to 0,
// so that no leftover value of the probe is carried into the report.
FoundFormat FoundOf(const HeaderProbe& probe) {
  return {.tag = probe.tag,
          .subTag = probe.tag == 0xFFFE ? probe.subTag : uint16_t{0},
          .channels = probe.channels,
          .bits = probe.bits,
          .blockAlign = probe.blockAlign,
          .rate = probe.rate};
}

// Other kinds of audio file that are often taken for WAV files, by their first bytes.
OtherKind OtherKindOf(const HeaderProbe& probe, std::string& riffType) {
  // Cut to the bytes really read, so a short file can't match on the unread rest of the buffer.
  // The tests below that index into `start` check startBytes first for the same reason.
  const std::string start(probe.start.data(), probe.startBytes);
  // Searching backwards from position 0 can match at the very start only, which makes this a
  // prefix test.
  const auto startsWith = [&](const char* magic) { return start.rfind(magic, 0) == 0; };
  if (startsWith("fLaC")) return OtherKind::kFlac;
  if (startsWith("OggS")) return OtherKind::kOgg;
  if (startsWith("ID3")) return OtherKind::kMp3;
  // An MPEG audio frame starts with eleven set bits: the whole first byte and the top three bits
  // of the second. For example FF FB matches, as FB & E0 is E0. The casts matter where char is
  // signed, since 0xFF would then compare as -1.
  if (probe.startBytes >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
      (static_cast<unsigned char>(start[1]) & 0xE0) == 0xE0) {
    return OtherKind::kMpegAudio;
  }
  if (startsWith("FORM")) return OtherKind::kAiff;
  if (startsWith("wvpk")) return OtherKind::kWavPack;
  if (startsWith("MAC ")) return OtherKind::kMonkeysAudio;
  // An MP4 file starts with the four-byte size of its first box, so its mark stands at offset 4
  // and not at 0.
  if (probe.startBytes >= 8 && start.compare(4, 4, "ftyp") == 0) return OtherKind::kMp4;
  // The type of a RIFF file stands in bytes 8 to 11, so all 12 bytes are needed. A file with "AVI
  // " there is reported with that type in riffType, which is left untouched for the other kinds.
  if (probe.startBytes == 12 && startsWith("RIFF") && start.compare(8, 4, "WAVE") != 0) {
    riffType = start.substr(8, 4);
    return OtherKind::kOtherRiff;
  }
  return OtherKind::kNone;
}

// Sets the code alone; the other fields keep their defaults until a caller fills them in.
DetailFacts Facts(DetailCode code) {
  DetailFacts facts;
  facts.code = code;
  return facts;
}

// Narrows the cause down from the outside in: too few bytes, then another kind of file, then no
// RIFF-like start, and at last the chunks inside. Size and chunk ids are filled in first, so they
// are there whichever code is chosen.
DetailFacts BadHeaderDetail(const HeaderProbe& probe) {
  DetailFacts facts;
  facts.fileBytes = probe.size;
  facts.chunkIds = ChunkIdsOf(probe);
  // 12 bytes hold the RIFF id, the size and the type. Returning here also guarantees the four
  // bytes that `start` takes below.
  if (probe.startBytes < 12) {
    facts.code = DetailCode::kTooFewBytes;
    return facts;
  }
  facts.otherKind = OtherKindOf(probe, facts.riffType);
  const std::string start(probe.start.data(), 4);
  // Comes before the test of the first four bytes, because a RIFF file of another type also starts
  // with "RIFF" and would otherwise be blamed on its chunks.
  if (facts.otherKind != OtherKind::kNone) {
    facts.code = DetailCode::kOtherKindOfFile;
  } else if (start != "RIFF" && start != "RF64" && start != "BW64") {
    facts.code = DetailCode::kNotRiff;
  } else {
    facts.code = probe.formatFound ? DetailCode::kChunksDoNotAddUp : DetailCode::kNoFormatChunk;
  }
  return facts;
}

// The limit is 2^32 = 4294967296 bytes, the first size that 32 bits can't express. RF64 and BW64
// files are left out, as they keep their sizes in 64 bits.
bool IsLargeRiff(const HeaderProbe& probe) {
  return probe.size >= (int64_t{1} << 32) && std::string(probe.start.data(), 4) == "RIFF";
}

// A missing data chunk is decided by the refusal and comes before the size, so a large file
// without one gets kNoDataChunk. `found` is filled in even when no format was found;
// kFormatUnreadable then tells the wording not to use it.
DetailFacts OpenedFormatDetail(const HeaderProbe& probe, RefusalCode refusal) {
  DetailFacts facts;
  facts.fileBytes = probe.size;
  facts.chunkIds = ChunkIdsOf(probe);
  facts.found = FoundOf(probe);
  if (refusal == RefusalCode::kNoData) {
    facts.code = DetailCode::kNoDataChunk;
  } else if (IsLargeRiff(probe)) {
    facts.code = DetailCode::kRiffTooLarge;
  } else {
    facts.code = probe.formatFound ? DetailCode::kFormatFound : DetailCode::kFormatUnreadable;
  }
  return facts;
}

}  // namespace

DetailFacts TooShortDetail(int64_t frames, uint32_t sampleRate, const TrimSettings& settings) {
  DetailFacts facts = Facts(DetailCode::kScanWindowsTooLong);
  facts.frames = frames;
  facts.sampleRate = sampleRate;
  // An end that is not trimmed counts as 0, which leaves it out of both the list and the sum in
  // ScanWindowsText. With a start scan of 30 and the end not trimmed, the minimum told is 30
  // seconds.
  facts.startScan = settings.trimBegin ? settings.trimBeginLengthScan : 0;
  facts.endScan = settings.trimEnd ? settings.trimEndLengthScan : 0;
  return facts;
}

// Goes from the general to the particular: whether the file is there, whether anyone may write it,
// then whether this user may. The codes chosen here are the ones AccessLine words.
DetailFacts NotWritableDetail(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    // ENOTDIR means that a part of the path before the last one is not a folder, so the file can't
    // exist there either.
    if (error == ENOENT || error == ENOTDIR) return Facts(DetailCode::kFileMissing);
    DetailFacts facts = Facts(DetailCode::kStatusUnreadable);
    facts.error = error;
    return facts;
  }
  DetailFacts facts;
  // Keeps the nine permission bits and drops the file type: 0100644 becomes 0644.
  facts.mode = info.st_mode & 0777;
  facts.owner = info.st_uid;
  // Tested before access(), which grants writing to the superuser whatever the permission bits
  // say; a file of mode 0444 would then look writable.
  if ((info.st_mode & 0222) == 0) {
    facts.code = DetailCode::kReadOnlyForEveryone;
  } else if (::access(path.c_str(), W_OK) != 0) {
    facts.error = errno;  // read before anything else can change it
    facts.code = facts.error == EROFS    ? DetailCode::kReadOnlyFileSystem
                 : facts.error == EACCES ? DetailCode::kNotWritableByUser
                                         : DetailCode::kNotWritable;
  } else {
    // The file was refused as read-only earlier but passes now, as its state can change between
    // the two checks.
    facts.code = DetailCode::kWritableWhenChecked;
  }
  return facts;
}

// Probes the file anew by its path, so it does not depend on a file object being open. A failed
// probe keeps both the system's error number and the library's code, as HeaderLine falls back to
// the second when the first is 0.
DetailFacts FormatDetail(const std::string& path, RefusalCode refusal) {
  const HeaderProbe probe = ProbeHeader(path);
  if (probe.failed) {
    DetailFacts facts = Facts(DetailCode::kUnreadable);
    facts.error = probe.errorNumber;
    facts.ioError = probe.errorCode;
    return facts;
  }
  // With a bad header the first bytes are what matters; the other refusals are explained from the
  // format and data chunks.
  if (refusal == RefusalCode::kBadHeader) return BadHeaderDetail(probe);
  return OpenedFormatDetail(probe, refusal);
}

DetailFacts RefusalDetail(const std::string& path, RefusalCode refusal,
                          const TrimSettings& settings, const WavFile& wav) {
  // Refusals explained by facts already at hand are settled without touching the file; the rest
  // read its status or header again.
  switch (refusal) {
    case RefusalCode::kReadOnly:
      return NotWritableDetail(path);
    case RefusalCode::kTooShort:
      return TooShortDetail(wav.Frames(), wav.SampleRate(), settings);
    case RefusalCode::kEditPending:
      return Facts(DetailCode::kInterruptedEditFirst);
    case RefusalCode::kTooLargeWhenPadded:
      return Facts(DetailCode::kGrowsPastSizeLimit);
    case RefusalCode::kUnsupported:
    case RefusalCode::kNotPcm:
      // The file object names a format or size it does not take.
      if (const std::optional<FormatRefusal>& judged = wav.RefusedFormat()) {
        // A riffBytes above 0 marks a refusal for size, otherwise it is one for format. Without a
        // judgement from the file object the header is probed instead, below.
        DetailFacts facts =
            Facts(judged->riffBytes > 0 ? DetailCode::kRiffTooLarge : DetailCode::kFormatNotTaken);
        facts.judged = judged;
        return facts;
      }
      return FormatDetail(path, refusal);
    case RefusalCode::kBadHeader:
    case RefusalCode::kNoData:
    case RefusalCode::kNotStereo:
      return FormatDetail(path, refusal);
    default:
      return {};  // a refusal that explains itself in its own lines
  }
}

}  // namespace quorvel
