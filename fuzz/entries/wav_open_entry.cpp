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

int16_t SampleAt(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The peak as the engine defines it, straight from the file's bytes.
int32_t PeakOf(const std::vector<uint8_t>& bytes, int64_t dataOffset, int32_t frames) {
  int32_t low = 0;
  int32_t high = 0;
  for (int64_t i = 0; i < 2 * static_cast<int64_t>(frames); ++i) {
    const int32_t s = SampleAt(bytes, static_cast<size_t>(dataOffset + 2 * i));
    low = std::min(low, s);
    high = std::max(high, s);
  }
  return std::max(-low, high);
}

// Every frame through ReadFrames must be the file's bytes at DataOffset + 4 i.
void CheckFrames(WavFile& wav, const std::vector<uint8_t>& bytes) {
  std::vector<StereoFrame> buffer(kReadBlockFrames);
  for (int32_t first = 0; first < wav.Frames(); first += kReadBlockFrames) {
    const int32_t n = std::min(kReadBlockFrames, wav.Frames() - first);
    wav.ReadFrames(buffer, 0, first, n);
    const size_t at = static_cast<size_t>(wav.DataOffset()) + 4 * static_cast<size_t>(first);
    Require(std::memcmp(buffer.data(), bytes.data() + at, 4 * static_cast<size_t>(n)) == 0,
            "ReadFrames differs from the file's bytes");
  }
}

void CheckAcceptedLayout(WavFile& wav, const std::vector<uint8_t>& bytes) {
  const int64_t audioEnd = wav.DataOffset() + 4 * static_cast<int64_t>(wav.Frames());
  Require(wav.DataOffset() >= kCanonicalDataOffset, "accepted a data offset below 44");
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
  const int64_t held =
      std::min<int64_t>(declared, static_cast<int64_t>(bytes.size()) - wav.DataOffset());
  Require(wav.Frames() >= held / 4, "Open left out audio that the data chunk declares");
  CheckFrames(wav, bytes);
  wav.MeasurePeak();
  Require(wav.Peak() == PeakOf(bytes, wav.DataOffset(), wav.Frames()), "wrong peak");
}

// A commit with nothing changed rewrites only the first 40 bytes and the data chunk header, and
// leaves a file that opens to the same layout.
void CheckPlainCommit(const std::string& path, const std::vector<uint8_t>& before,
                      int32_t dataOffset, int32_t frames) {
  WavFile wav;
  Require(wav.Open(path) == OpenResult::kOk, "second Open of an accepted file failed");
  wav.Commit();
  Require(!wav.IsOpen(), "Commit left the file open");
  const std::vector<uint8_t> after = ReadWholeFile(path);
  Require(after.size() == before.size(), "Commit changed the file size");
  for (size_t i = 40; i < after.size(); ++i) {
    const bool dataHeader =
        static_cast<int64_t>(i) >= dataOffset - 8 && i < static_cast<size_t>(dataOffset);
    if (!dataHeader && after[i] != before[i]) Require(false, "Commit wrote outside the headers");
  }
  Require(wav.Open(path) == OpenResult::kOk, "a committed file does not open");
  Require(wav.DataOffset() == dataOffset && wav.Frames() == frames,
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
  int32_t dataOffset = 0;
  int32_t frames = 0;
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
