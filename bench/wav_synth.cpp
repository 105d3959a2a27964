#include "wav_synth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quorvel::bench {
namespace {

constexpr size_t kWriteBlockFrames = 1 << 18;

// xorshift32: cheap, deterministic and good enough to defeat any pattern in the data.
class TNoise {
 public:
  explicit TNoise(uint32_t seed) : state_(seed ? seed : 1) {}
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
  const int32_t dataBytes = static_cast<int32_t>(4 * frames);
  TWavHeader header{};
  std::memcpy(header.RiffId.data(), "RIFF", 4);
  header.RiffSize = 36 + dataBytes;
  std::memcpy(header.WaveId.data(), "WAVE", 4);
  std::memcpy(header.FmtId.data(), "fmt ", 4);
  header.FmtSize = 16;
  header.FormatTag = 1;
  header.Channels = 2;
  header.SampleRate = 44100;
  header.ByteRate = 44100 * 4;
  header.BlockAlign = 4;
  header.BitsPerSample = 16;
  TChunkHeader data{};
  std::memcpy(data.ChunkId.data(), "data", 4);
  data.ChunkSize = dataBytes;
  std::vector<uint8_t> bytes(sizeof header + sizeof data);
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, &data, sizeof data);
  return bytes;
}

int64_t TotalFrames(const TSynthSpec& spec) {
  return spec.LeadSilenceFrames + spec.MusicFrames + spec.TailSilenceFrames;
}

// Appends the frames [first, first + count) of the track to `out`.
void AppendTrackFrames(const TSynthSpec& spec, int64_t first, int64_t count, TNoise& noise,
                       std::vector<TStereoFrame>& out) {
  const int64_t musicStart = spec.LeadSilenceFrames;
  const int64_t musicEnd = musicStart + spec.MusicFrames;
  const uint32_t span = 2 * static_cast<uint32_t>(spec.Peak) + 1;
  for (int64_t f = first; f < first + count; ++f) {
    if (f < musicStart || f >= musicEnd) {
      out.push_back({0, 0});
      continue;
    }
    TStereoFrame frame{static_cast<int16_t>(static_cast<int32_t>(noise.Next() % span) - spec.Peak),
                       static_cast<int16_t>(static_cast<int32_t>(noise.Next() % span) - spec.Peak)};
    if (f == musicStart) frame = {spec.Peak, static_cast<int16_t>(-spec.Peak)};
    if (frame.Left == 0 && frame.Right == 0) frame.Left = 1;
    out.push_back(frame);
  }
}

}  // namespace

std::vector<TStereoFrame> SynthMusic(size_t count, int16_t peak, uint32_t seed) {
  TSynthSpec spec;
  spec.MusicFrames = static_cast<int64_t>(count);
  spec.Peak = peak;
  TNoise noise(seed);
  std::vector<TStereoFrame> frames;
  frames.reserve(count);
  AppendTrackFrames(spec, 0, spec.MusicFrames, noise, frames);
  return frames;
}

std::vector<uint8_t> SynthWavBytes(const TSynthSpec& spec) {
  std::vector<uint8_t> bytes = CanonicalHeader(TotalFrames(spec));
  std::vector<TStereoFrame> frames;
  TNoise noise(spec.Seed);
  AppendTrackFrames(spec, 0, TotalFrames(spec), noise, frames);
  const auto* raw = reinterpret_cast<const uint8_t*>(frames.data());
  bytes.insert(bytes.end(), raw, raw + 4 * frames.size());
  return bytes;
}

void WriteSynthWav(const std::string& path, const TSynthSpec& spec) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot create " + path);
  const std::vector<uint8_t> header = CanonicalHeader(TotalFrames(spec));
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
  TNoise noise(spec.Seed);
  std::vector<TStereoFrame> block;
  block.reserve(kWriteBlockFrames);
  for (int64_t f = 0; ok && f < TotalFrames(spec); f += kWriteBlockFrames) {
    block.clear();
    const int64_t n = std::min<int64_t>(kWriteBlockFrames, TotalFrames(spec) - f);
    AppendTrackFrames(spec, f, n, noise, block);
    ok = std::fwrite(block.data(), 4, block.size(), file.get()) == block.size();
  }
  if (!ok || std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorvel::bench
