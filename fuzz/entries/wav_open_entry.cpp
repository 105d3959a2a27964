// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <vector>

#include "container_rules.h"
#include "engine/header_probe.h"
#include "engine/wav_file.h"
#include "fuzz_check.h"
#include "fuzz_entries.h"
#include "scratch_dir.h"

namespace quorvel::fuzz {
namespace {

constexpr int32_t kReadBlockFrames = 4096;

// An integer sample straight from the file's bytes (8 bits: the byte - 128).
int64_t IntegerSampleOf(const std::vector<uint8_t>& bytes, size_t offset, int32_t size) {
  if (size == 1) return int64_t{bytes[offset]} - 128;
  uint64_t value = 0;
  for (int32_t i = 0; i < size; ++i) value |= uint64_t{bytes[offset + i]} << (8 * i);
  const int shift = 64 - 8 * size;
  return static_cast<int64_t>(value << shift) >> shift;
}

// The peak of an integer format as the engine defines it, straight from the file's bytes.
int64_t PeakOf(const std::vector<uint8_t>& bytes, int64_t dataOffset, int64_t frames,
               const SampleFormat& format) {
  int64_t low = 0;
  int64_t high = 0;
  const int64_t samples = static_cast<int64_t>(frames) * format.channels;
  for (int64_t i = 0; i < samples; ++i) {
    const int64_t s = IntegerSampleOf(
        bytes, static_cast<size_t>(dataOffset + i * format.bytesPerSample), format.bytesPerSample);
    low = std::min(low, s);
    high = std::max(high, s);
  }
  return std::max(-low, high);
}

// Every frame read must be the file's bytes at DataOffset + block align * i.
void CheckFrames(WavFile& wav, const std::vector<uint8_t>& bytes) {
  const SampleFormat format = wav.Format();
  std::vector<unsigned char> buffer(static_cast<size_t>(format.BytesOf(kReadBlockFrames)));
  for (int64_t first = 0; first < wav.Frames(); first += kReadBlockFrames) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kReadBlockFrames, wav.Frames() - first));
    wav.ReadFrameBytes(buffer, first, n);
    const size_t at = static_cast<size_t>(wav.DataOffset() + format.BytesOf(first));
    Require(
        std::memcmp(buffer.data(), bytes.data() + at, static_cast<size_t>(format.BytesOf(n))) == 0,
        "ReadFrameBytes differs from the file's bytes");
  }
  if (format == kCdFormat && wav.Frames() > 0) {
    std::vector<StereoFrame> frames(1);
    wav.ReadFrames(frames, 0, 0, 1);
    Require(std::memcmp(frames.data(), bytes.data() + wav.DataOffset(), 4) == 0,
            "ReadFrames differs from the file's bytes");
  }
}

void CheckAcceptedLayout(WavFile& wav, const std::vector<uint8_t>& bytes) {
  const SampleFormat format = wav.Format();
  Require(IsTakenFormat(format), "accepted a format that is not taken");
  const int64_t audioEnd = wav.DataOffset() + format.BytesOf(wav.Frames());
  Require(wav.DataOffset() >= wav.CanonicalOffset(), "accepted a data offset below the canonical");
  Require(wav.Frames() >= 0, "negative frame count");
  Require(audioEnd <= static_cast<int64_t>(bytes.size()), "audio runs past the end of the file");
  Require(wav.BytesAfterData() == static_cast<int64_t>(bytes.size()) - audioEnd,
          "BytesAfterData differs from the file");
  // Every whole frame that the data chunk declares and the file holds is audio (the RIFF size
  // never shortens it), so no later write lands on it.
  const size_t sizeAt = static_cast<size_t>(wav.DataOffset()) - 4;
  const uint32_t declared =
      static_cast<uint32_t>(bytes[sizeAt] | bytes[sizeAt + 1] << 8 | bytes[sizeAt + 2] << 16) |
      static_cast<uint32_t>(bytes[sizeAt + 3]) << 24;
  if (!IsRf64Header(wav.Header())) {
    const int64_t held =
        std::min<int64_t>(declared, static_cast<int64_t>(bytes.size()) - wav.DataOffset());
    Require(wav.Frames() >= held / format.BytesPerFrame(),
            "Open left out audio that the data chunk declares");
  }
  CheckFrames(wav, bytes);
  wav.MeasurePeak();
  if (!format.IsFloat()) {
    Require(wav.Peak() == PeakOf(bytes, wav.DataOffset(), wav.Frames(), format), "wrong peak");
  }
}

// The tags' walks (the chunk walker before and after the audio) find the chunks that the
// container's rules, read apart from the engine, find: the same kept chunks with their payloads,
// on the same sides of the audio, and the same end of the chunks after it.
void CheckWalkedChunks(WavFile& wav, const std::vector<uint8_t>& bytes) {
  const FileChunks expected = ChunksOf(bytes);
  Require(expected.reachedData && expected.dataOffset == static_cast<size_t>(wav.DataOffset()),
          "the rules find the audio elsewhere than Open");
  const FileMetadata metadata = wav.ReadMetadata();
  Require(!metadata.tooLarge, "a small file's tags are too large");
  const std::vector<WalkedChunk> kept = KeptChunks(expected);
  Require(metadata.chunks.size() == kept.size(), "the walks found other chunks than the rules");
  size_t keptBefore = 0;
  for (const WalkedChunk& chunk : expected.before) keptBefore += IsKeptId(chunk.id) ? 1 : 0;
  Require(metadata.beforeCount == keptBefore, "the walks put a chunk on the other side");
  for (size_t i = 0; i < kept.size(); ++i) {
    const MetadataChunk& found = metadata.chunks[i];
    const auto payload = bytes.begin() + static_cast<ptrdiff_t>(kept[i].at + 8);
    Require(
        std::string(found.id.data(), 4) == kept[i].id &&
            std::equal(found.payload.begin(), found.payload.end(), payload, payload + kept[i].size),
        "the walks read a chunk other than the rules");
  }
  Require(metadata.chunksEnd == static_cast<int64_t>(expected.afterEnd),
          "the walk after the audio ends elsewhere than the rules");
  Require(metadata.dataPadded == expected.dataPadded, "the data chunk's pad byte told otherwise");
}

// The probe behind a refused file's line reads every file it is given, and of a file Open takes
// it names the chunks up to the audio as the walk found them.
void CheckProbe(const std::string& path, const std::vector<uint8_t>& bytes, bool accepted) {
  const HeaderProbe probe = ProbeHeader(path);
  Require(!probe.failed, "the probe failed on a readable file");
  Require(probe.size == static_cast<int64_t>(bytes.size()), "the probe read another size");
  Require(probe.chunks.size() <= kMaxChunksProbed, "the probe named too many chunks");
  if (!accepted) return;
  std::vector<std::string> ids;
  for (const WalkedChunk& chunk : ChunksOf(bytes).before) ids.push_back(chunk.id);
  ids.push_back("data");
  if (ids.size() > kMaxChunksProbed) ids.resize(kMaxChunksProbed);
  std::vector<std::string> named;
  for (const ChunkId& id : probe.chunks) named.emplace_back(id.data(), 4);
  Require(named == ids, "the probe names other chunks than the walk before the audio");
  // Past kMaxChunksProbed chunks it names no more, and need not have reached either.
  Require(ids.size() == kMaxChunksProbed || (probe.formatFound && probe.dataFound),
          "the probe missed the format or the audio of a file Open takes");
}

// A commit with nothing changed rewrites only the header up to the fmt chunk's fixed payload and
// the data chunk header, and leaves a file that opens to the same layout.
void CheckPlainCommit(const std::string& path, const std::vector<uint8_t>& before,
                      int64_t dataOffset, int64_t frames) {
  WavFile wav;
  Require(wav.Open(path) == OpenResult::kOk, "second Open of an accepted file failed");
  // The header written ends 4 bytes before the canonical data start (8 for an extensible one).
  const int64_t headerBytes = wav.CanonicalOffset() - 4;
  const SampleFormat format = wav.Format();
  wav.Commit();
  Require(!wav.IsOpen(), "Commit left the file open");
  const std::vector<uint8_t> after = ReadWholeFile(path);
  Require(after.size() == before.size(), "Commit changed the file size");
  for (size_t i = static_cast<size_t>(headerBytes); i < after.size(); ++i) {
    const bool dataHeader =
        static_cast<int64_t>(i) >= dataOffset - 8 && i < static_cast<size_t>(dataOffset);
    if (!dataHeader && after[i] != before[i]) Require(false, "Commit wrote outside the headers");
  }
  Require(wav.Open(path) == OpenResult::kOk, "a committed file does not open");
  Require(wav.DataOffset() == dataOffset && wav.Frames() == frames && wav.Format() == format,
          "a committed file opens to another layout");
  wav.CloseUnchanged();
}

}  // namespace

void FuzzWavOpen(const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/open.wav";
  WriteWholeFile(path, data, size);
  const std::vector<uint8_t> bytes(data, data + size);

  WavFile wav;
  const OpenResult result = wav.Open(path);
  Require(wav.IsOpen(), "Open returned without an open file");
  int64_t dataOffset = 0;
  int64_t frames = 0;
  if (result == OpenResult::kOk) {
    CheckAcceptedLayout(wav, bytes);
    CheckWalkedChunks(wav, bytes);
    dataOffset = wav.DataOffset();
    frames = wav.Frames();
  }
  wav.CloseUnchanged();
  CheckProbe(path, bytes, result == OpenResult::kOk);
  Require(!wav.IsOpen(), "CloseUnchanged left the file open");
  Require(ReadWholeFile(path) == bytes, "Open, reading or CloseUnchanged changed the file");
  if (result == OpenResult::kOk) CheckPlainCommit(path, bytes, dataOffset, frames);
}

}  // namespace quorvel::fuzz
