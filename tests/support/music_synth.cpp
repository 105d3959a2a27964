// SPDX-License-Identifier: MIT
#include "support/music_synth.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/wav_builder.h"

namespace quorvel::test {
namespace {

// Synthesizes stereo test audio at 44.1 kHz and writes long silent WAV files. MusicFrames and
// HissFrames draw noise from a Random seeded by the caller, so equal arguments repeat the same
// frames, and Fade shapes a range of frames in place. Their samples pass through Clamp, while
// WriteSparseSilence patches the sizes in a header from WavBuilder and lets the file system supply
// the zeros.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// The state wraps modulo 2^32; its upper 24 bits divided by 2^23 give 0 up to just below 2, so
// Next() yields -1 up to just below 1.
struct Random {
  uint32_t state;
  double Next() {  // -1 .. 1
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

int16_t Clamp(double value) {
  return static_cast<int16_t>(std::clamp(value, -32767.0, 32767.0));
}

}  // namespace

std::vector<StereoFrame> MusicFrames(size_t count, uint32_t seed) {
  static constexpr double kNotes[] = {110.0, 146.8, 164.8, 196.0, 220.0, 261.6, 329.6};
  Random random{seed};
  std::vector<StereoFrame> frames(count);
  const size_t noteLength = static_cast<size_t>(kRate * 0.45);
  for (size_t i = 0; i < count; ++i) {
    const double t = i / kRate;
    const size_t note = i / noteLength;
    const double since = (i % noteLength) / kRate;
    // 5 and 7 share no factor, so seven notes in a row use all seven pitches: seed 1 takes indices
    // 1, 6, 4, 2, 0, 5, 3.
    const double pitch = kNotes[(note * 5 + seed) % std::size(kNotes)];
    const double decay = std::exp(-since * 4.0);
    const double voice = std::sin(2 * kPi * pitch * t) + 0.4 * std::sin(4 * kPi * pitch * t);
    const double bed = 0.12 * std::sin(2 * kPi * 55.0 * t) * (0.6 + 0.4 * std::sin(t * 1.3));
    const double noise = 0.03 * random.Next();
    const double left = 16000.0 * (0.8 * decay * voice + bed + noise);
    const double right = 16000.0 * (0.7 * decay * voice - bed + noise);
    frames[i] = {Clamp(left), Clamp(right)};
  }
  return frames;
}

void Fade(std::vector<StereoFrame>& frames, size_t from, size_t to, bool out) {
  for (size_t i = from; i < to && i < frames.size(); ++i) {
    double gain = static_cast<double>(i - from) / static_cast<double>(to - from);
    if (out) gain = 1.0 - gain;
    // Cubing keeps the quiet end long: halfway through the range the gain is 0.125, not 0.5.
    gain = gain * gain * gain;
    frames[i] = {Clamp(frames[i].left * gain), Clamp(frames[i].right * gain)};
  }
}

std::vector<StereoFrame> HissFrames(size_t count, int level, uint32_t seed) {
  Random random{seed};
  std::vector<StereoFrame> frames(count);
  for (StereoFrame& frame : frames) {
    frame = {Clamp(level * random.Next()), Clamp(level * random.Next())};
  }
  return frames;
}

std::string WriteSparseSilence(const std::string& path, int32_t frames) {
  WavBuilder wav;
  const std::vector<uint8_t> header = wav.Bytes();  // no frames: the 44-byte header
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("WriteSparseSilence: cannot create " + path);
  std::vector<uint8_t> bytes = header;
  const uint32_t dataSize = 4u * static_cast<uint32_t>(frames);
  // The RIFF size leaves out the first 8 bytes of the file: 1 frame gives 4 data bytes and 40
  // here.
  const uint32_t riffSize = dataSize + 36u;
  for (int i = 0; i < 4; ++i) {
    bytes[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    bytes[40 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
  }
  // Growing the file past its header leaves a hole that reads as zeros.
  const bool written =
      ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
      ::ftruncate(fd, 44 + static_cast<off_t>(dataSize)) == 0;
  ::close(fd);
  if (!written) throw std::runtime_error("WriteSparseSilence: cannot write " + path);
  return path;
}

}  // namespace quorvel::test
