// SPDX-License-Identifier: MIT
#include "job/refusal_detail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/little_endian.h"
#include "engine/wav_file.h"
#include "platform/number_format.h"

namespace quorvel {
namespace {

constexpr int kMaxChunksWalked = 64;
constexpr const char* kConvertHint =
    "convert it to a PCM WAV file first (for example: ffmpeg -i FILE -c:a pcm_s16le OUT.wav, or "
    "sox FILE -b 16 OUT.wav).";

// The file's first bytes and its format chunk, as far as they can be read.
struct HeaderProbe {
  bool opened = false;
  int openError = 0;
  int64_t size = 0;
  std::array<char, 12> start{};
  size_t startBytes = 0;
  bool formatFound = false;
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  uint16_t subTag = 0;  // the first two bytes of an extensible header's sub-format
  bool dataFound = false;
  std::string chunkIds;  // the chunks walked, in order
};

// A read of `count` bytes at `offset`; fewer when the file ends.
size_t ReadAt(int fd, int64_t offset, unsigned char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, buffer + got, count - got, offset + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

std::string ChunkId(const unsigned char* p) {
  std::string id;
  for (int i = 0; i < 4; ++i) id += (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
  return id;
}

// Where the chunk after one of `size` bytes ending at `end` starts, by the engine's rule: an odd
// chunk is followed by its pad byte when that byte is 0; a writer that left the pad out has the
// next chunk's id there (an id never starts with a zero byte).
int64_t NextChunkPosition(int fd, int64_t end, uint32_t size) {
  unsigned char pad = 0;
  if ((size & 1) != 0 && ReadAt(fd, end, &pad, 1) == 1 && pad == 0) return end + 1;
  return end;
}

// Walks the chunks from byte 12 as a reader would, every size checked against the file's.
void WalkChunks(int fd, HeaderProbe& probe) {
  int64_t position = 12;
  for (int walked = 0; walked < kMaxChunksWalked && position + 8 <= probe.size; ++walked) {
    unsigned char head[8];
    if (ReadAt(fd, position, head, 8) != 8) return;
    const std::string id = ChunkId(head);
    const uint32_t size = Le32(head + 4);
    probe.chunkIds += (probe.chunkIds.empty() ? "\"" : ", \"") + id + "\"";
    if (id == "fmt " && !probe.formatFound && size >= 16) {
      unsigned char format[26] = {};
      const size_t got = ReadAt(fd, position + 8, format, size >= 26 ? 26 : 16);
      if (got < 16) return;
      probe.formatFound = true;
      probe.tag = Le16(format);
      probe.channels = Le16(format + 2);
      probe.rate = Le32(format + 4);
      probe.blockAlign = Le16(format + 12);
      probe.bits = Le16(format + 14);
      if (probe.tag == 0xFFFE && got >= 26) probe.subTag = Le16(format + 24);
    }
    if (id == "data") {
      probe.dataFound = true;
      return;
    }
    position = NextChunkPosition(fd, position + 8 + int64_t{size}, size);
  }
}

HeaderProbe Probe(const std::string& path) {
  HeaderProbe probe;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    probe.openError = errno;
    return probe;
  }
  probe.opened = true;
  struct stat info {};
  if (::fstat(fd, &info) == 0) probe.size = info.st_size;
  probe.startBytes =
      ReadAt(fd, 0, reinterpret_cast<unsigned char*>(probe.start.data()), probe.start.size());
  if (probe.startBytes == 12 && std::memcmp(probe.start.data() + 8, "WAVE", 4) == 0) {
    WalkChunks(fd, probe);
  }
  ::close(fd);
  return probe;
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
                (probe.chunkIds.empty() ? std::string("none") : probe.chunkIds) +
                "): the header is damaged; write the file again from its source."};
  }
  return {DetailCode::kChunksDoNotAddUp,
          "Its chunks do not add up (chunks found: " + probe.chunkIds +
              "): the header is damaged; write the file again from its source."};
}

bool IsLargeRiff(const HeaderProbe& probe) {
  return probe.size >= (int64_t{1} << 32) && std::string(probe.start.data(), 4) == "RIFF";
}

RefusalLine OpenedFormatDetail(const HeaderProbe& probe, RefusalCode refusal) {
  if (refusal == RefusalCode::kNoData) {
    return {DetailCode::kNoDataChunk,
            "Its header ends without a \"data\" chunk (chunks found: " +
                (probe.chunkIds.empty() ? std::string("none") : probe.chunkIds) + ", " +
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
  const HeaderProbe probe = Probe(path);
  if (!probe.opened) {
    return {DetailCode::kUnreadable, std::string("It can't be read (") +
                                         std::strerror(probe.openError) +
                                         "): check its permissions."};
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
        return {IsLargeRiff(Probe(path)) ? DetailCode::kRiffTooLarge : DetailCode::kFormatNotTaken,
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
