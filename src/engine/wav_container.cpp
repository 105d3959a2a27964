// SPDX-License-Identifier: MIT
#include "engine/wav_container.h"

#include <cstddef>
#include <cstring>

#include "engine/chunk_walker.h"

namespace quorvel {
namespace {

constexpr uint32_t kMinSampleRate = 16;
constexpr uint16_t kMaxChannels = 32;
// ds64: RIFF size, data size, sample count (64-bit each), table length.
constexpr uint32_t kDs64Bytes = 28;

// One reading of one file's container, into `container`.
class ContainerReader {
 public:
  ContainerReader(PosixFile& file, WavContainer& container) : file_(file), c_(container) {}
  OpenResult Read();

 private:
  OpenResult ReadForm();
  OpenResult ReadFormat(int64_t position, uint32_t size);
  OpenResult JudgeFormat(bool extensible);

  PosixFile& file_;
  WavContainer& c_;
  int64_t fileSize_ = 0;
};

// The form, then the chunks from byte 12 to "data", judging the first fmt chunk on the way.
OpenResult ContainerReader::Read() {
  fileSize_ = file_.Size();
  if (fileSize_ < 12) return OpenResult::kBadHeader;
  const OpenResult form = ReadForm();
  if (form != OpenResult::kOk) return form;
  bool formatRead = false;
  ChunkWalker walker(file_, fileSize_, 12);
  for (;;) {
    if (!walker.ReadHeader()) return OpenResult::kBadHeader;
    const ChunkSpan& chunk = walker.Chunk();
    if (chunk.IdIs("data")) break;
    if (!formatRead && chunk.IdIs("fmt ")) {
      const OpenResult format = ReadFormat(chunk.position, chunk.size);
      if (format != OpenResult::kOk) return format;
      formatRead = true;
    }
    const ChunkStep step = walker.StepPast();
    if (step == ChunkStep::kSizeBit31) return OpenResult::kBadHeader;
    if (step == ChunkStep::kPastEnd) return OpenResult::kNoData;
  }
  if (!formatRead) return OpenResult::kBadHeader;
  c_.dataChunk = {walker.Chunk().id, walker.Chunk().size};
  c_.dataOffset = walker.Chunk().PayloadOffset();
  c_.frames = (DeclaredAudioEnd(c_.header, c_.dataChunk, c_.ds64, c_.dataOffset, fileSize_) -
               c_.dataOffset) /
              c_.format.BytesPerFrame();
  return OpenResult::kOk;
}

// Bytes 0 to 11, and for RF64/BW64 the ds64 chunk at byte 12.
OpenResult ContainerReader::ReadForm() {
  WavHeader& header = c_.header;
  file_.ReadAt(0, &header, 12);
  if (!IdIs(header.waveId, "WAVE")) return OpenResult::kBadHeader;
  const bool riff = IdIs(header.riffId, "RIFF");
  if (!riff && !IsRf64Header(header)) return OpenResult::kBadHeader;
  if (fileSize_ > MaxFileBytesOf(header)) {
    c_.refusedFormat = FormatRefusal{.format = {}, .riffBytes = fileSize_};
    return OpenResult::kUnsupported;
  }
  if (riff) return OpenResult::kOk;
  if (fileSize_ < 12 + 8 + kDs64Bytes) return OpenResult::kBadHeader;
  ChunkHeader ds64{};
  file_.ReadAt(12, &ds64, sizeof ds64);
  if (!IdIs(ds64.chunkId, "ds64") || ds64.chunkSize < kDs64Bytes) return OpenResult::kBadHeader;
  uint64_t sizes[2];  // the RIFF size, the data size
  file_.ReadAt(12 + 8, sizes, sizeof sizes);
  c_.ds64 = {.riff = sizes[0], .data = sizes[1]};
  return OpenResult::kOk;
}

// Reads the fmt chunk at `position`, judges its format, and keeps its 16 format bytes (with the
// tag that Commit writes) and an extensible chunk's extension.
OpenResult ContainerReader::ReadFormat(int64_t position, uint32_t size) {
  if (size < 16) return OpenResult::kBadHeader;
  WavHeader& header = c_.header;
  file_.ReadAt(position + 8, reinterpret_cast<char*>(&header) + offsetof(WavHeader, formatTag), 16);
  const bool extensible = header.formatTag == kFormatTagExtensible && size >= 40;
  if (extensible) file_.ReadAt(position + 8 + 16, c_.extension.data(), c_.extension.size());
  const OpenResult result = JudgeFormat(extensible);
  if (result != OpenResult::kOk) {
    uint16_t tag = header.formatTag;
    if (extensible) std::memcpy(&tag, c_.extension.data() + 8, sizeof tag);
    c_.refusedFormat =
        FormatRefusal{.format = {tag, extensible, header.channels, header.bitsPerSample,
                                 header.blockAlign, header.sampleRate},
                      .riffBytes = 0};
    return result;
  }
  const SampleFormat& format = c_.format;
  c_.cdHeader = position == 12 && IdIs(header.riffId, "RIFF") &&
                header.formatTag == kFormatTagPcm && format == kCdFormat;
  std::memcpy(header.fmtId.data(), "fmt ", 4);
  header.fmtSize = size;
  // The header written keeps an extensible chunk only where a plain one can't say it all.
  const bool keepExtensible = extensible && (format.channels > 2 || format.bytesPerSample > 2);
  header.formatTag = keepExtensible     ? kFormatTagExtensible
                     : format.IsFloat() ? kFormatTagFloat
                                        : kFormatTagPcm;
  return OpenResult::kOk;
}

// The format of the 16 bytes read (and of the extension when `extensible`), in the order of the
// refusals: the kind of sample, then the layout.
OpenResult ContainerReader::JudgeFormat(bool extensible) {
  // The sub-formats of an extensible chunk: the GUIDs of PCM and IEEE float, bytes 8 to 23 of the
  // extension.
  static constexpr unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                      0x00, 0x38, 0x9B, 0x71};
  static constexpr unsigned char kFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                        0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                        0x00, 0x38, 0x9B, 0x71};
  const WavHeader& header = c_.header;
  uint16_t tag = header.formatTag;
  if (extensible) {
    const unsigned char* subFormat = c_.extension.data() + 8;
    tag = std::memcmp(subFormat, kPcmSubFormat, 16) == 0     ? kFormatTagPcm
          : std::memcmp(subFormat, kFloatSubFormat, 16) == 0 ? kFormatTagFloat
                                                             : 0;
  }
  if (tag != kFormatTagPcm && tag != kFormatTagFloat) return OpenResult::kNotPcm;
  const uint16_t bits = header.bitsPerSample;
  const bool bitsTaken = tag == kFormatTagFloat
                             ? (bits == 32 || bits == 64)
                             : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const uint16_t channels = header.channels;
  if (channels == 0 || channels > kMaxChannels || !bitsTaken) return OpenResult::kUnsupported;
  if (header.blockAlign != channels * bits / 8) return OpenResult::kUnsupported;
  if (header.sampleRate < kMinSampleRate) return OpenResult::kUnsupported;
  c_.format.kind = tag == kFormatTagFloat ? SampleKind::kFloat
                   : bits == 8            ? SampleKind::kUnsignedInt
                                          : SampleKind::kSignedInt;
  c_.format.bytesPerSample = bits / 8;
  c_.format.channels = channels;
  return OpenResult::kOk;
}

}  // namespace

OpenResult ReadWavContainer(PosixFile& file, WavContainer& container) {
  return ContainerReader(file, container).Read();
}

// For RF64/BW64 the ds64 data size stands where the data chunk says 0xFFFFFFFF. A header that its
// writer never finished (data size 0 with a RIFF size of 0 or 0xFFFFFFFF) runs to the end of the
// file; where the data chunk defers to the ds64 chunk, the RIFF size is the ds64 one too, so that
// a finished RF64 file without audio keeps what follows its data chunk out of the audio. The RIFF
// size never shortens the audio.
int64_t DeclaredAudioEnd(const WavHeader& header, const ChunkHeader& dataChunk,
                         const Ds64Sizes& ds64, int64_t dataOffset, int64_t fileSize) {
  uint64_t declared = dataChunk.chunkSize;
  uint64_t riffSize = header.riffSize;
  if (IsRf64Header(header) && declared == 0xFFFFFFFFu) {
    declared = ds64.data;
    riffSize = ds64.riff;
  }
  const bool unfinished = declared == 0 && (riffSize == 0 || riffSize == 0xFFFFFFFFu);
  if (unfinished || declared >= static_cast<uint64_t>(fileSize - dataOffset)) return fileSize;
  return dataOffset + static_cast<int64_t>(declared);
}

}  // namespace quorvel
