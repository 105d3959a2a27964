// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sample_format.h"

namespace quorvel::test {

// A layout of a test file: sample kind and size, channels, rate, the kind of fmt chunk and of
// container. Written and modelled here without the engine's code.
struct FormatLayout {
  SampleKind kind = SampleKind::kSignedInt;
  int32_t bytesPerSample = 2;
  int32_t channels = 2;
  uint32_t sampleRate = 44100;
  bool extensible = false;
  bool rf64 = false;

  SampleFormat Format() const { return {kind, bytesPerSample, channels}; }
  int32_t BlockAlign() const { return bytesPerSample * channels; }
  // The fmt chunk that a commit writes is extensible only for more than 2 channels or 16 bits.
  bool WritesExtensible() const { return extensible && (channels > 2 || bytesPerSample > 2); }
  std::string Name() const;
};

// The formats of the table: every kind and size with 1, 2 and 6 channels, plain and extensible,
// RIFF and RF64, at rates from 8 kHz to 384 kHz.
std::vector<FormatLayout> FormatTable();

// The bytes of one sample of value v (integers: -F..F, 8 bits stored + 128; floats: v itself).
void PutSample(std::vector<uint8_t>& to, const FormatLayout& layout, double value);
// A sample's value as the file holds it (integers exact, floats as double).
double SampleValue(const std::vector<uint8_t>& bytes, size_t at, const FormatLayout& layout);
// Frames whose samples differ from frame to frame and channel to channel, at most `level` of
// full scale and never 0; frames of silence.
std::vector<uint8_t> ToneAudio(const FormatLayout& layout, int64_t frames, double level,
                               uint32_t seed = 1);
std::vector<uint8_t> SilentAudio(const FormatLayout& layout, int64_t frames);
// A short song: 16-bit stereo at 8 kHz, 4.5 s of tone between zero frames, and bytes after the
// data chunk.
std::vector<uint8_t> ShortSongBytes(uint32_t seed);

// A file of the layout: RIFF (or RF64 with its ds64 chunk), fmt, an optional LIST chunk, data, and
// trailing bytes after the data chunk.
struct FormatFile {
  FormatLayout layout;
  std::vector<uint8_t> audio;
  size_t listBytes = 0;  // payload of a LIST chunk before the data chunk (0: none)
  std::vector<uint8_t> trailing;

  std::vector<uint8_t> Bytes() const;
  int64_t DataOffset() const;
};

// The bytes that a file of the layout is to hold after in-place edits, worked out the plain way.
struct FormatModel {
  FormatLayout layout;
  std::vector<uint8_t> bytes;
  int64_t dataOffset = 0;
  int64_t frames = 0;
  double peak = -1;  // of the audio when measured: the integer peak, or the float magnitude

  static FormatModel Of(const FormatFile& file);
  void MeasurePeak();
  // Whether normalization to target is needed, and its gain (integers in units of 1/8192).
  bool NeedsNormalization(double target) const;
  int64_t IntegerGain(double target) const;
  double FloatGain(double target) const;
  void SkipStart(int64_t count);
  void CutEnd(int64_t count);
  void AppendSilence(int64_t count);
  // Moves the audio to the canonical data start; with `scale` also scales it for target.
  void Rewrite(bool scale, double target);
  void Truncate();
  void Commit();
  int64_t CanonicalOffset() const;
};

}  // namespace quorvel::test
