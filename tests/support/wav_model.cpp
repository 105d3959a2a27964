#include "support/wav_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "support/wav_builder.h"

namespace quorvel::test {

void WavModel::SkipStart(int32_t count) {
  DataOffset += 4 * int64_t{count};
  Frames = std::max(0, Frames - count);
}

void WavModel::CutEnd(int32_t count) {
  Frames = std::max(0, Frames - count);
}

void WavModel::AppendSilence(int32_t count) {
  if (count <= 0) return;
  const size_t end = static_cast<size_t>(DataOffset + 4 * int64_t{Frames});
  const size_t newEnd = end + 4 * static_cast<size_t>(count);
  // Writing past the end of a file leaves a hole that reads as zeros.
  if (Bytes.size() < newEnd) Bytes.resize(newEnd, 0);
  std::fill(Bytes.begin() + static_cast<std::ptrdiff_t>(end),
            Bytes.begin() + static_cast<std::ptrdiff_t>(newEnd), uint8_t{0});
  Frames += count;
}

void WavModel::Rewrite(int32_t gain) {
  std::vector<StereoFrame> audio = Audio();
  if (gain != 0) {
    for (StereoFrame& frame : audio) {
      for (int16_t* sample : {&frame.Left, &frame.Right}) {
        const double exact = static_cast<double>(*sample) * gain / 8192.0;
        *sample = static_cast<int16_t>(std::floor(exact));
      }
    }
  }
  const std::vector<uint8_t> bytes = FrameBytes(audio);
  std::copy(bytes.begin(), bytes.end(), Bytes.begin() + 44);
  DataOffset = 44;
}

void WavModel::Truncate() {
  Bytes.resize(static_cast<size_t>(DataOffset + 4 * int64_t{Frames}));
}

void WavModel::Commit() {
  const int32_t offset = static_cast<int32_t>(DataOffset);
  PutInt32(Bytes, 4, offset + 4 * Frames - 8);
  PutInt32(Bytes, 16, offset - 28);
  PutInt32(Bytes, 36, 0);
  if (Bytes.size() < static_cast<size_t>(offset)) Bytes.resize(static_cast<size_t>(offset), 0);
  PutId(Bytes, static_cast<size_t>(offset - 8), "data");
  PutInt32(Bytes, static_cast<size_t>(offset - 4), 4 * Frames);
}

std::vector<StereoFrame> WavModel::Audio() const {
  std::vector<StereoFrame> audio(static_cast<size_t>(Frames));
  if (Frames > 0) std::memcpy(audio.data(), Bytes.data() + DataOffset, 4 * audio.size());
  return audio;
}

int32_t ExpectedGain(int32_t peak, double target) {
  return static_cast<int32_t>(268435456.0L * target / (peak + 1));
}

}  // namespace quorvel::test
