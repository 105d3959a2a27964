// SPDX-License-Identifier: MIT
#include "wav_synth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quorvel::bench {
namespace {

// Builds a 16-bit stereo 44.1 kHz WAV track from a shape and a seed, in memory or straight to
// disk. Both routes make the header from the total frame count, then generate the frames in order
// from one noise generator. That generator's state carries over from block to block, so the same
// shape gives the same bytes by either route.
constexpr size_t kWriteBlockFrames = 1 << 18;

// xorshift32: cheap, deterministic and good enough to defeat any pattern in the data.
class Noise {
 public:
  // A zero state would stay zero through every shift and xor, so seed 0 becomes 1.
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

std::vector<uint8_t> CanonicalHeader(int64_t frames) {
  // The sizes are 32-bit signed, so 4 * frames + 36 has to fit: at most 536870902 frames.
  const int32_t dataBytes = static_cast<int32_t>(4 * frames);
  WavHeader header{};
  std::memcpy(header.riffId.data(), "RIFF", 4);
  header.riffSize = 36 + dataBytes;
  std::memcpy(header.waveId.data(), "WAVE", 4);
  std::memcpy(header.fmtId.data(), "fmt ", 4);
  header.fmtSize = 16;
  header.formatTag = 1;
  header.channels = 2;
  header.sampleRate = 44100;
  header.byteRate = 44100 * 4;
  header.blockAlign = 4;
  header.bitsPerSample = 16;
  ChunkHeader data{};
  std::memcpy(data.chunkId.data(), "data", 4);
  data.chunkSize = dataBytes;
  std::vector<uint8_t> bytes(sizeof header + sizeof data);
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, &data, sizeof data);
  return bytes;
}

int64_t TotalFrames(const SynthShape& shape) {
  return shape.leadSilenceFrames + shape.musicFrames + shape.tailSilenceFrames;
}

// Appends the frames [first, first + count) of the track to `out`.
void AppendTrackFrames(const SynthShape& shape, int64_t first, int64_t count, Noise& noise,
                       std::vector<StereoFrame>& out) {
  const int64_t musicStart = shape.leadSilenceFrames;
  const int64_t musicEnd = musicStart + shape.musicFrames;
  // With peak 16384 the span is 32769: the remainder is 0 to 32768, and subtracting the peak gives
  // -16384 to 16384.
  const uint32_t span = 2 * static_cast<uint32_t>(shape.peak) + 1;
  for (int64_t f = first; f < first + count; ++f) {
    // Silent frames draw no noise, so the music is the same however long the lead silence is.
    if (f < musicStart || f >= musicEnd) {
      out.push_back({0, 0});
      continue;
    }
    StereoFrame frame{static_cast<int16_t>(static_cast<int32_t>(noise.Next() % span) - shape.peak),
                      static_cast<int16_t>(static_cast<int32_t>(noise.Next() % span) - shape.peak)};
    // Random samples might never reach the limits; the first music frame sets both, even when a
    // later block is generated separately.
    if (f == musicStart) frame = {shape.peak, static_cast<int16_t>(-shape.peak)};
    // An all-zero frame would count as digital silence inside the music.
    if (frame.left == 0 && frame.right == 0) frame.left = 1;
    out.push_back(frame);
  }
}

}  // namespace

std::vector<StereoFrame> SynthMusic(size_t count, int16_t peak, uint32_t seed) {
  SynthShape shape;
  shape.musicFrames = static_cast<int64_t>(count);
  shape.peak = peak;
  Noise noise(seed);
  std::vector<StereoFrame> frames;
  frames.reserve(count);
  AppendTrackFrames(shape, 0, shape.musicFrames, noise, frames);
  return frames;
}

std::vector<uint8_t> SynthWavBytes(const SynthShape& shape) {
  std::vector<uint8_t> bytes = CanonicalHeader(TotalFrames(shape));
  std::vector<StereoFrame> frames;
  Noise noise(shape.seed);
  AppendTrackFrames(shape, 0, TotalFrames(shape), noise, frames);
  const auto* raw = reinterpret_cast<const uint8_t*>(frames.data());
  // Copies the samples as they lie in memory, 4 bytes a frame, which matches the file only on a
  // little-endian machine.
  bytes.insert(bytes.end(), raw, raw + 4 * frames.size());
  return bytes;
}

void WriteSynthWav(const std::string& path, const SynthShape& shape) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot create " + path);
  const std::vector<uint8_t> header = CanonicalHeader(TotalFrames(shape));
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
  Noise noise(shape.seed);
  std::vector<StereoFrame> block;
  block.reserve(kWriteBlockFrames);
  for (int64_t f = 0; ok && f < TotalFrames(shape); f += kWriteBlockFrames) {
    block.clear();
    // The last block may be short: 60 seconds are 2646000 frames, ten full blocks of 262144 and
    // one of 24560.
    const int64_t n = std::min<int64_t>(kWriteBlockFrames, TotalFrames(shape) - f);
    AppendTrackFrames(shape, f, n, noise, block);
    ok = std::fwrite(block.data(), 4, block.size(), file.get()) == block.size();
  }
  // Flushing here reports a failure to write buffered data; the result of the closing fclose is
  // discarded.
  if (!ok || std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorvel::bench
