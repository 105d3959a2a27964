// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <vector>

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
    dataOffset = wav.DataOffset();
    frames = wav.Frames();
  }
  wav.CloseUnchanged();
  Require(!wav.IsOpen(), "CloseUnchanged left the file open");
  Require(ReadWholeFile(path) == bytes, "Open, reading or CloseUnchanged changed the file");
  if (result == OpenResult::kOk) CheckPlainCommit(path, bytes, dataOffset, frames);
}

}  // namespace quorvel::fuzz
