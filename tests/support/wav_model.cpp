// SPDX-License-Identifier: MIT
#include "support/wav_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "support/wav_builder.h"

namespace quorvel::test {

// Applies edits to a whole file held in memory, to give the bytes a test expects. SkipStart and
// CutEnd only move the window given by dataOffset and frames; the other edits change the bytes
// according to that window. Commit derives its sizes from the window, so it must follow the edits
// that move it.
void WavModel::SkipStart(int32_t count) {
  dataOffset += 4 * int64_t{count};
  frames = std::max(0, frames - count);
}

void WavModel::CutEnd(int32_t count) {
  frames = std::max(0, frames - count);
}

void WavModel::AppendSilence(int32_t count) {
  if (count <= 0) return;
  const size_t end = static_cast<size_t>(dataOffset + 4 * int64_t{frames});
  const size_t newEnd = end + 4 * static_cast<size_t>(count);
  // Writing past the end of a file leaves a hole that reads as zeros.
  if (bytes.size() < newEnd) bytes.resize(newEnd, 0);
  // CutEnd leaves the cut audio in place, so old samples here must be overwritten as well.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(end),
            bytes.begin() + static_cast<std::ptrdiff_t>(newEnd), uint8_t{0});
  frames += count;
}

void WavModel::Rewrite(int32_t gain) {
  std::vector<StereoFrame> audio = Audio();
  if (gain != 0) {
    for (StereoFrame& frame : audio) {
      for (int16_t* sample : {&frame.left, &frame.right}) {
        // 8192 is unity gain. With a gain of 4096, -3 becomes -1.5 and then -2, where a plain cast
        // would give -1.
        const double exact = static_cast<double>(*sample) * gain / 8192.0;
        *sample = static_cast<int16_t>(std::floor(exact));
      }
    }
  }
  const std::vector<uint8_t> audioBytes = FrameBytes(audio);
  std::copy(audioBytes.begin(), audioBytes.end(), bytes.begin() + 44);
  dataOffset = 44;
}

void WavModel::Truncate() {
  bytes.resize(static_cast<size_t>(dataOffset + 4 * int64_t{frames}));
}

void WavModel::Commit() {
  const int32_t offset = static_cast<int32_t>(dataOffset);
  PutId(bytes, 0, "RIFF");
  PutInt32(bytes, 4, offset + 4 * frames - 8);
  PutId(bytes, 8, "WAVE");
  PutId(bytes, 12, "fmt ");
  // The fmt chunk stretches from byte 20 up to the data header: a data start of 44 gives 16, one
  // of 100 gives 72.
  PutInt32(bytes, 16, offset - 28);
  std::copy(format.begin(), format.end(), bytes.begin() + 20);
  // Must come before the data id: with a data start of 44, "data" belongs in these same four
  // bytes.
  PutInt32(bytes, 36, 0);
  // SkipStart can move the data start past the end of the bytes; without growing them the writes
  // below would throw.
  if (bytes.size() < static_cast<size_t>(offset)) bytes.resize(static_cast<size_t>(offset), 0);
  PutId(bytes, static_cast<size_t>(offset - 8), "data");
  PutInt32(bytes, static_cast<size_t>(offset - 4), 4 * frames);
}

std::vector<StereoFrame> WavModel::Audio() const {
  std::vector<StereoFrame> audio(static_cast<size_t>(frames));
  if (frames > 0) std::memcpy(audio.data(), bytes.data() + dataOffset, 4 * audio.size());
  return audio;
}

int32_t PeakOf(const std::vector<StereoFrame>& frames) {
  int32_t peak = 0;
  for (const StereoFrame& f : frames) {
    peak = std::max({peak, std::abs(int32_t{f.left}), std::abs(int32_t{f.right})});
  }
  return peak;
}

int32_t ExpectedGain(int32_t peak, double target) {
  // The + 1 keeps silence from dividing by zero. A peak of 32767 and a target of 1.0 give 8192,
  // unity in Rewrite.
  return static_cast<int32_t>(268435456.0L * target / (peak + 1));
}

}  // namespace quorvel::test
