// SPDX-License-Identifier: MIT
#include "job/refusal_detail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/header_probe.h"
#include "engine/wav_file.h"
#include "platform/io_error.h"
#include "platform/number_format.h"

namespace quorvel {
namespace {

constexpr const char* kConvertHint =
    "convert it to a PCM WAV file first (for example: ffmpeg -i FILE -c:a pcm_s16le OUT.wav, or "
    "sox FILE -b 16 OUT.wav).";

// The chunks walked, as the line names them: "LIST", "data" (a byte that is no text as '?');
// empty when there are none.
std::string ChunksFound(const HeaderProbe& probe) {
  std::string text;
  for (const ChunkId& id : probe.chunks) {
    text += text.empty() ? "\"" : ", \"";
    for (const char c : id) text += (c >= 32 && c < 127) ? c : '?';
    text += "\"";
  }
  return text;
}

// What stopped the probe, in the system's words where a system call failed.
std::string ProbeErrorText(const HeaderProbe& probe) {
  return probe.errorNumber != 0 ? std::strerror(probe.errorNumber) : IoErrorText(probe.errorCode);
}

std::string FormatName(uint16_t tag) {
  switch (tag) {
    case 0x0001:
      return "PCM";
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0003:
      return "IEEE float";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0031:
      return "GSM 6.10";
    case 0x0050:
      return "MPEG audio";
    case 0x0055:
      return "MPEG Layer 3 (MP3)";
    case 0x00FF:
      return "AAC";
    case 0x0161:
    case 0x0162:
    case 0x0163:
      return "Windows Media Audio";
    case 0x2000:
      return "AC-3";
    case 0xF1AC:
      return "FLAC";
    case 0xFFFE:
      return "extensible";
    default:
      return "unknown";
  }
}

std::string Hex(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

std::string FormatFound(const HeaderProbe& probe) {
  std::string text = "format " + Hex(probe.tag) + " (" + FormatName(probe.tag) + ")";
  if (probe.tag == 0xFFFE)
    text += " with sub-format " + Hex(probe.subTag) + " (" + FormatName(probe.subTag) + ")";
  text +=
      ", " + std::to_string(probe.channels) + (probe.channels == 1 ? " channel, " : " channels, ");
  text += std::to_string(probe.bits) + " bits, " + std::to_string(probe.rate) + " Hz, " +
          std::to_string(probe.blockAlign) + " bytes per frame";
  return text;
}

// Other kinds of audio file that are often taken for WAV files, by their first bytes.
std::optional<std::string> OtherKind(const HeaderProbe& probe) {
  const std::string start(probe.start.data(), probe.startBytes);
  const auto startsWith = [&](const char* magic) { return start.rfind(magic, 0) == 0; };
  if (startsWith("fLaC")) return "a FLAC file";
  if (startsWith("OggS")) return "an Ogg file (Vorbis, Opus or FLAC)";
  if (startsWith("ID3")) return "an MP3 file";
  if (probe.startBytes >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
      (static_cast<unsigned char>(start[1]) & 0xE0) == 0xE0) {
    return "an MPEG audio file (MP3)";
  }
  if (startsWith("FORM")) return "an AIFF file";
  if (startsWith("wvpk")) return "a WavPack file";
  if (startsWith("MAC ")) return "a Monkey's Audio file";
  if (probe.startBytes >= 8 && start.compare(4, 4, "ftyp") == 0) return "an MP4 or M4A file";
  if (probe.startBytes == 12 && startsWith("RIFF") && start.compare(8, 4, "WAVE") != 0) {
    return "a RIFF file of type \"" + start.substr(8, 4) + "\", not WAVE";
  }
  return std::nullopt;
}

RefusalLine BadHeaderDetail(const HeaderProbe& probe) {
  if (probe.startBytes < 12) {
    return {DetailCode::kTooFewBytes,
            "The file holds only " + std::to_string(probe.size) +
                " bytes, too few for a WAV header: it is empty or cut short; write it again from "
                "its source."};
  }
  if (const std::optional<std::string> kind = OtherKind(probe)) {
    return {DetailCode::kOtherKindOfFile, "This is " + *kind + ", not a WAV file: " + kConvertHint};
  }
  const std::string start(probe.start.data(), 4);
  if (start != "RIFF" && start != "RF64" && start != "BW64") {
    return {DetailCode::kNotRiff,
            "The file does not start with \"RIFF\" (it is not a WAV file, or its header is "
            "damaged): " +
                std::string(kConvertHint)};
  }
  if (!probe.formatFound) {
    return {DetailCode::kNoFormatChunk,
            "Its header has no usable \"fmt \" chunk before the audio (chunks found: " +
                (probe.chunks.empty() ? std::string("none") : ChunksFound(probe)) +
                "): the header is damaged; write the file again from its source."};
  }
  return {DetailCode::kChunksDoNotAddUp,
          "Its chunks do not add up (chunks found: " + ChunksFound(probe) +
              "): the header is damaged; write the file again from its source."};
}

bool IsLargeRiff(const HeaderProbe& probe) {
  return probe.size >= (int64_t{1} << 32) && std::string(probe.start.data(), 4) == "RIFF";
}

RefusalLine OpenedFormatDetail(const HeaderProbe& probe, RefusalCode refusal) {
  if (refusal == RefusalCode::kNoData) {
    return {DetailCode::kNoDataChunk,
            "Its header ends without a \"data\" chunk (chunks found: " +
                (probe.chunks.empty() ? std::string("none") : ChunksFound(probe)) + ", " +
                std::to_string(probe.size) +
                " bytes in all): the file is cut short or its writer never finished it; write it "
                "again from its source."};
  }
  if (IsLargeRiff(probe)) {
    return {DetailCode::kRiffTooLarge,
            "The file holds " + std::to_string(probe.size) +
                " bytes, more than the 32-bit sizes of a RIFF WAV file can count: write it as an "
                "RF64 file or split it."};
  }
  if (!probe.formatFound) {
    return {DetailCode::kFormatUnreadable,
            "Its format can't be read: " + std::string(kConvertHint)};
  }
  return {DetailCode::kFormatFound, "Found: " + FormatFound(probe) + "; " + kConvertHint};
}

std::string Seconds(long double seconds) {
  return FormatFixed(seconds, 2) + "s";
}

std::string ModeText(mode_t mode) {
  std::string text = "0";
  for (int shift = 6; shift >= 0; shift -= 3)
    text += static_cast<char>('0' + ((mode >> shift) & 7));
  return text;
}

}  // namespace

RefusalLine TooShortDetail(int64_t frames, uint32_t sampleRate, const TrimSettings& settings) {
  const int32_t begin = settings.trimBegin ? settings.trimBeginLengthScan : 0;
  const int32_t end = settings.trimEnd ? settings.trimEndLengthScan : 0;
  const long double rate = sampleRate > 0 ? sampleRate : kFramesPerSecond;
  std::string windows;
  if (begin > 0) windows = std::to_string(begin) + "s at the start";
  if (end > 0) windows += (windows.empty() ? "" : " and ") + std::to_string(end) + "s at the end";
  return {DetailCode::kScanWindowsTooLong,
          "The file is " + Seconds(frames / rate) + " long; the scan windows of Options (" +
              windows + ") need at least " + Seconds(begin + end) +
              ": choose shorter scan windows in Options, or trim one end only."};
}

RefusalLine NotWritableDetail(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return {DetailCode::kFileMissing,
              "The file does not exist (any more): check its path; it may have been moved, "
              "renamed or deleted."};
    }
    return {DetailCode::kStatusUnreadable, std::string("Its status can't be read (") +
                                               std::strerror(errno) +
                                               "): check the folder's permissions."};
  }
  if ((info.st_mode & 0222) == 0) {
    return {DetailCode::kReadOnlyForEveryone, "The file is read-only for everyone (mode " +
                                                  ModeText(info.st_mode & 0777) +
                                                  "): make it writable (chmod u+w) to clean it."};
  }
  if (::access(path.c_str(), W_OK) != 0) {
    const int error = errno;
    if (error == EROFS) {
      return {DetailCode::kReadOnlyFileSystem,
              "It lies on a read-only file system: copy it to a writable folder, or mount that "
              "file system read-write."};
    }
    if (error == EACCES) {
      return {DetailCode::kNotWritableByUser,
              "This user may not write it (it belongs to user " + std::to_string(info.st_uid) +
                  ", mode " + ModeText(info.st_mode & 0777) +
                  "): make it writable for this user, or clean a copy of it."};
    }
    return {DetailCode::kNotWritable, std::string("This user may not write it (") +
                                          std::strerror(error) + "): clean a copy of it."};
  }
  return {DetailCode::kWritableWhenChecked, "It was not writable when it was checked: try again."};
}

RefusalLine FormatDetail(const std::string& path, RefusalCode refusal) {
  const HeaderProbe probe = ProbeHeader(path);
  if (probe.failed) {
    return {DetailCode::kUnreadable,
            "It can't be read (" + ProbeErrorText(probe) + "): check its permissions."};
  }
  if (refusal == RefusalCode::kBadHeader) return BadHeaderDetail(probe);
  return OpenedFormatDetail(probe, refusal);
}

RefusalLine RefusalDetail(const std::string& path, RefusalCode refusal,
                          const TrimSettings& settings, const WavFile& wav) {
  switch (refusal) {
    case RefusalCode::kReadOnly:
      return NotWritableDetail(path);
    case RefusalCode::kTooShort:
      return TooShortDetail(wav.Frames(), wav.SampleRate(), settings);
    case RefusalCode::kEditPending:
      return {DetailCode::kInterruptedEditFirst,
              "Its interrupted edit comes first (see above): a start that is not a preview, with "
              "the file writable, finishes it; then the file can be cleaned."};
    case RefusalCode::kTooLargeWhenPadded:
      return {DetailCode::kGrowsPastSizeLimit,
              "With the end silence and the padding of Options the file would grow past what a "
              "RIFF WAV file can hold (4 GiB): turn them off for this file, or split it."};
    case RefusalCode::kUnsupported:
    case RefusalCode::kNotPcm:
      // The file object names a format or size it does not take.
      if (!wav.RefusalDetail().empty()) {
        return {IsLargeRiff(ProbeHeader(path)) ? DetailCode::kRiffTooLarge
                                               : DetailCode::kFormatNotTaken,
                wav.RefusalDetail()};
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
