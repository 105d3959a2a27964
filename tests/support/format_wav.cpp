// SPDX-License-Identifier: MIT
#include "support/format_wav.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace quorvel::test {
namespace {

// Builds little-endian WAV images for test layouts and models in-place edits on them.
// FormatFile::Bytes serializes the header, audio and trailing bytes, and FormatModel::Of takes
// that image with its audio offset and whole-frame count. The edits then mostly move dataOffset
// and frames, leaving the old header stale until Commit writes one that fits their current values,
// so Commit follows them. MeasurePeak has to run before the normalization check and the gains,
// because peak starts at -1. PutSample and SampleValue are the shared encoder and decoder for both
// halves.
void PutLe(std::vector<uint8_t>& to, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& to, const char* id) {
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(id[i]));
}

void SetLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The positive limit, so the scale is the same on both sides of zero: 2 bytes give 32767, and
// -32768 lies one step outside it. Meaningful for the integer kinds only.
int64_t FullScaleOf(const FormatLayout& layout) {
  return (int64_t{1} << (8 * layout.bytesPerSample - 1)) - 1;
}

bool IsFloat(const FormatLayout& layout) {
  return layout.kind == SampleKind::kFloat;
}

// The 16 format bytes of the fmt chunk with the tag given.
void PutFormatBytes(std::vector<uint8_t>& to, const FormatLayout& layout, uint16_t tag) {
  PutLe(to, tag, 2);
  PutLe(to, static_cast<uint64_t>(layout.channels), 2);
  PutLe(to, layout.sampleRate, 4);
  PutLe(to, uint64_t{layout.sampleRate} * static_cast<uint64_t>(layout.BlockAlign()), 4);
  PutLe(to, static_cast<uint64_t>(layout.BlockAlign()), 2);
  PutLe(to, static_cast<uint64_t>(8 * layout.bytesPerSample), 2);
}

// Extension size 22, valid bits, a channel mask, the sub-format GUID.
void PutExtension(std::vector<uint8_t>& to, const FormatLayout& layout) {
  // The 22 counts what follows it: 2 bytes of valid bits, 4 of mask and 16 of GUID. With this size
  // field the extension adds 24 bytes, the difference between a 16 and a 40 byte fmt chunk.
  PutLe(to, 22, 2);
  PutLe(to, static_cast<uint64_t>(8 * layout.bytesPerSample), 2);
  // Sets one low bit per channel: 2 channels give 0x3 and 6 give 0x3F.
  PutLe(to, (uint64_t{1} << layout.channels) - 1, 4);
  // The first byte carries the same code as PlainTag, since the outer tag of an extensible chunk
  // no longer tells floats from integers.
  const uint8_t guid[16] = {IsFloat(layout) ? uint8_t{3} : uint8_t{1},
                            0,
                            0,
                            0,
                            0,
                            0,
                            0x10,
                            0,
                            0x80,
                            0,
                            0,
                            0xAA,
                            0,
                            0x38,
                            0x9B,
                            0x71};
  to.insert(to.end(), guid, guid + 16);
}

uint16_t PlainTag(const FormatLayout& layout) {
  return IsFloat(layout) ? 3 : 1;
}

}  // namespace

// The default layout gives "s16x2_44100"; the suffixes keep layouts that differ only in chunk or
// container kind apart.
std::string FormatLayout::Name() const {
  std::string name = IsFloat(*this) ? "f" : kind == SampleKind::kUnsignedInt ? "u" : "s";
  name += std::to_string(8 * bytesPerSample) + "x" + std::to_string(channels) + "_" +
          std::to_string(sampleRate);
  if (extensible) name += "_ext";
  if (rf64) name += "_rf64";
  return name;
}

std::vector<FormatLayout> FormatTable() {
  struct Kind {
    SampleKind kind;
    int32_t bytes;
  };
  const Kind kinds[] = {{SampleKind::kUnsignedInt, 1}, {SampleKind::kSignedInt, 2},
                        {SampleKind::kSignedInt, 3},   {SampleKind::kSignedInt, 4},
                        {SampleKind::kFloat, 4},       {SampleKind::kFloat, 8}};
  const uint32_t rates[] = {8000, 44100, 48000, 96000, 384000};
  std::vector<FormatLayout> table;
  int n = 0;
  for (const Kind& k : kinds) {
    for (int32_t channels : {1, 2, 6}) {
      for (bool extensible : {false, true}) {
        for (bool rf64 : {false, true}) {
          // The rate advances with each entry rather than being a loop of its own, which keeps the
          // table at 6 * 3 * 2 * 2 = 72 layouts. As 5 shares no factor with the 4 flag
          // combinations, the same combination meets a different rate in the next group: entry 0
          // has 8000, entry 4 has 384000.
          table.push_back({k.kind, k.bytes, channels, rates[n++ % 5], extensible, rf64});
        }
      }
    }
  }
  return table;
}

void PutSample(std::vector<uint8_t>& to, const FormatLayout& layout, double value) {
  if (layout.kind == SampleKind::kFloat) {
    if (layout.bytesPerSample == 4) {
      const float f = static_cast<float>(value);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutLe(to, bits, 4);
    } else {
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      PutLe(to, bits, 8);
    }
    return;
  }
  // The cast drops any fraction toward zero, so a caller that wants another rounding applies it
  // first.
  const auto s = static_cast<int64_t>(value);
  if (layout.bytesPerSample == 1) {
    to.push_back(static_cast<uint8_t>(s + 128));
    return;
  }
  // Conversion to unsigned keeps the two's complement bits, and PutLe takes just the low bytes: -2
  // in 2 bytes is stored as FE FF. A value outside the sample's range would wrap.
  PutLe(to, static_cast<uint64_t>(s), layout.bytesPerSample);
}

double SampleValue(const std::vector<uint8_t>& bytes, size_t at, const FormatLayout& layout) {
  if (layout.kind == SampleKind::kFloat) {
    if (layout.bytesPerSample == 4) {
      float f;
      std::memcpy(&f, bytes.data() + at, 4);
      return f;
    }
    double d;
    std::memcpy(&d, bytes.data() + at, 8);
    return d;
  }
  if (layout.bytesPerSample == 1) return static_cast<double>(int{bytes[at]} - 128);
  uint64_t value = 0;
  for (int i = 0; i < layout.bytesPerSample; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  // Moves the sample's sign bit up to bit 63, so that the signed shift back copies it downward.
  // For 3 bytes the shift is 40, and 0xFFFFFE comes back as -2.
  const int shift = 64 - 8 * layout.bytesPerSample;
  return static_cast<double>(static_cast<int64_t>(value << shift) >> shift);
}

std::vector<uint8_t> ToneAudio(const FormatLayout& layout, int64_t frames, double level,
                               uint32_t seed) {
  std::vector<uint8_t> audio;
  uint32_t state = seed * 2654435761u + 12345u;
  // Integer levels are floored to whole steps so that no sample exceeds the level: 0.4 at 16 bits
  // is 13106.8, hence 13106.
  const double scale =
      IsFloat(layout) ? level : std::floor(level * static_cast<double>(FullScaleOf(layout)));
  for (int64_t i = 0; i < frames * layout.channels; ++i) {
    state = state * 1664525u + 1013904223u;
    // A fraction in (-1, 1) that is never 0, both signs.
    double fraction = (static_cast<double>(state >> 8) + 0.5) / 8388608.0 - 1.0;
    if (std::fabs(fraction) < 0.05) fraction = fraction < 0 ? -0.05 : 0.05;
    double value = fraction * scale;
    // Rounds toward zero on both sides, which keeps the magnitude within scale.
    if (!IsFloat(layout)) value = value < 0 ? std::ceil(value) : std::floor(value);
    // Small scales can still round to nothing: with scale 12, 0.05 * 12 = 0.6 becomes 0. The test
    // also catches the -0.0 that ceil returns for -0.6.
    if (value == 0) value = 1;
    PutSample(audio, layout, value);
  }
  return audio;
}

std::vector<uint8_t> SilentAudio(const FormatLayout& layout, int64_t frames) {
  // Unsigned samples are stored with 128 added, so their silence is 0x80; zero bytes would decode
  // as -128.
  return std::vector<uint8_t>(static_cast<size_t>(frames * layout.BlockAlign()),
                              layout.kind == SampleKind::kUnsignedInt ? uint8_t{0x80} : uint8_t{0});
}

std::vector<uint8_t> ShortSongBytes(uint32_t seed) {
  const FormatLayout layout{SampleKind::kSignedInt, 2, 2, 8000, false, false};
  FormatFile file;
  file.layout = layout;
  for (const std::vector<uint8_t>& part :
       {SilentAudio(layout, 300), ToneAudio(layout, 36000, 0.4, seed), SilentAudio(layout, 500)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  file.trailing = {'j', 'u', 'n', 'k'};
  return file.Bytes();
}

std::vector<uint8_t> FormatFile::Bytes() const {
  std::vector<uint8_t> out;
  PutText(out, layout.rf64 ? "RF64" : "RIFF");
  // A placeholder, because the size is known only once all chunks are appended.
  PutLe(out, 0, 4);
  PutText(out, "WAVE");
  if (layout.rf64) {
    PutText(out, "ds64");
    // The ds64 payload: three 8-byte fields and a 4-byte table length of 0.
    PutLe(out, 28, 4);
    PutLe(out, 0, 8);  // RIFF size, filled in below
    PutLe(out, audio.size(), 8);
    PutLe(out, audio.size() / static_cast<size_t>(layout.BlockAlign()), 8);
    PutLe(out, 0, 4);
  }
  PutText(out, "fmt ");
  PutLe(out, layout.extensible ? 40 : 16, 4);
  PutFormatBytes(out, layout, layout.extensible ? 0xFFFE : PlainTag(layout));
  if (layout.extensible) PutExtension(out, layout);
  if (listBytes > 0) {
    PutText(out, "LIST");
    PutLe(out, listBytes, 4);
    out.insert(out.end(), listBytes, 0x4C);
    // Chunks start at even offsets, and the pad byte isn't counted in the chunk's own size.
    // DataOffset has to allow for it too.
    if (listBytes % 2 == 1) out.push_back(0);
  }
  PutText(out, "data");
  // In RF64 the all-ones value sends the reader to the ds64 chunk for the real size.
  PutLe(out, layout.rf64 ? 0xFFFFFFFFu : audio.size(), 4);
  out.insert(out.end(), audio.begin(), audio.end());
  if (audio.size() % 2 == 1) out.push_back(0);
  out.insert(out.end(), trailing.begin(), trailing.end());
  const uint64_t riffSize = out.size() - 8;
  if (layout.rf64) {
    SetLe(out, 4, 0xFFFFFFFFu, 4);
    // Offset 20 is the first ds64 field: 12 bytes of RIFF header and 8 of chunk header come before
    // it.
    SetLe(out, 20, riffSize, 8);
  } else {
    SetLe(out, 4, riffSize, 4);
  }
  return out;
}

int64_t FormatFile::DataOffset() const {
  // Has to mirror the order and sizes in Bytes. A plain file gives 12 + 8 + 16 + 8 = 44, and ds64
  // adds 8 + 28 = 36. A LIST payload of 5 bytes adds 8 + 6 = 14.
  int64_t offset = 12 + (layout.rf64 ? 36 : 0) + 8 + (layout.extensible ? 40 : 16) + 8;
  if (listBytes > 0) offset += 8 + static_cast<int64_t>(listBytes + listBytes % 2);
  return offset;
}

FormatModel FormatModel::Of(const FormatFile& file) {
  FormatModel model;
  model.layout = file.layout;
  model.bytes = file.Bytes();
  model.dataOffset = file.DataOffset();
  model.frames = static_cast<int64_t>(file.audio.size()) / file.layout.BlockAlign();
  return model;
}

void FormatModel::MeasurePeak() {
  peak = 0;
  for (int64_t i = 0; i < frames * layout.channels; ++i) {
    const double s =
        SampleValue(bytes, static_cast<size_t>(dataOffset + i * layout.bytesPerSample), layout);
    // Infinities and NaNs are left out, since one of them would make every later ratio useless.
    // Edits don't refresh the peak.
    if (std::isfinite(s)) peak = std::max(peak, std::fabs(s));
  }
}

bool FormatModel::NeedsNormalization(double target) const {
  if (IsFloat(layout)) {
    // Float silence has no usable gain, as FloatGain would divide by zero. Integer silence goes on
    // to ratio 0 and returns true for a positive target, and IntegerGain has a branch for it.
    if (peak == 0) return false;
    const double ratio = peak / target;
    return ratio < 0.98 || ratio > 1.02;
  }
  // Divides in extended precision and narrows once, before the comparison. At 16 bits with target
  // 0.5, a peak of 16000 gives about 0.977 and needs a gain, while 16384 gives about 1.00003 and
  // doesn't.
  const double ratio = static_cast<double>(static_cast<long double>(peak) /
                                           static_cast<long double>(FullScaleOf(layout)) / target);
  return ratio < 0.98 || ratio > 1.02;
}

// 16 bits and silence: floor(2^(12 + B) * target / (peak + 1)) in extended precision; 8, 24 and
// 32 bits: floor(2^13 * F * target / peak) in double, in that order.
int64_t FormatModel::IntegerGain(double target) const {
  // The peak + 1 keeps the divisor above zero for silence. At 16 bits, target 0.5 and peak 16383
  // give 2^28 * 0.5 / 16384 = 8192, which is unity gain.
  if (layout.bytesPerSample == 2 || peak == 0) {
    const long double numerator = std::pow(2.0L, 12 + 8 * layout.bytesPerSample);
    return static_cast<int64_t>(
        std::floor(numerator * target / (static_cast<long double>(peak) + 1)));
  }
  const double fullScale = std::pow(2.0, 8 * layout.bytesPerSample - 1) - 1;
  // Each double operation rounds, and the floor can turn a last-bit difference into a gain one
  // lower, so regrouping the factors may change the result.
  return static_cast<int64_t>(std::floor(8192.0 * fullScale * target / peak));
}

double FormatModel::FloatGain(double target) const {
  return target / peak;
}

// Only the view moves: skipping 300 frames of 16-bit stereo takes the offset from 44 to 1244 and
// leaves the bytes in place. Keep count within frames, as the offset advances by all of it.
void FormatModel::SkipStart(int64_t count) {
  dataOffset += count * layout.BlockAlign();
  frames = std::max<int64_t>(0, frames - count);
}

void FormatModel::CutEnd(int64_t count) {
  frames = std::max<int64_t>(0, frames - count);
}

void FormatModel::AppendSilence(int64_t count) {
  if (count <= 0) return;
  const auto end = static_cast<size_t>(dataOffset + frames * layout.BlockAlign());
  const std::vector<uint8_t> silence = SilentAudio(layout, count);
  // Silence overwrites whatever follows the audio, such as trailing chunks, and the vector grows
  // only when that space is too short.
  if (bytes.size() < end + silence.size()) bytes.resize(end + silence.size(), 0);
  std::copy(silence.begin(), silence.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  frames += count;
}

void FormatModel::Rewrite(bool scale, double target) {
  const auto start = static_cast<size_t>(dataOffset);
  // Works on a copy because the old and new places of the audio can overlap in bytes.
  std::vector<uint8_t> audio(
      bytes.begin() + static_cast<std::ptrdiff_t>(start),
      bytes.begin() +
          static_cast<std::ptrdiff_t>(start + static_cast<size_t>(frames * layout.BlockAlign())));
  if (scale) {
    std::vector<uint8_t> scaled;
    for (int64_t i = 0; i < frames * layout.channels; ++i) {
      const double s = SampleValue(audio, static_cast<size_t>(i * layout.bytesPerSample), layout);
      if (IsFloat(layout)) {
        PutSample(scaled, layout, std::isfinite(s) ? s * FloatGain(target) : s);
      } else {
        // floor(s * G / 8192), exact in 128 bits.
        const __int128 product =
            static_cast<__int128>(static_cast<int64_t>(s)) * IntegerGain(target);
        __int128 quotient = product / 8192;
        // Integer division truncates toward zero, so negative inexact results step down: -3 * 4096
        // / 8192 gives -1 with a remainder, and becomes -2.
        if (product % 8192 != 0 && product < 0) --quotient;
        PutSample(scaled, layout, static_cast<double>(static_cast<int64_t>(quotient)));
      }
    }
    audio = scaled;
  }
  const int64_t canonical = CanonicalOffset();
  std::copy(audio.begin(), audio.end(), bytes.begin() + canonical);
  dataOffset = canonical;
}

void FormatModel::Truncate() {
  bytes.resize(static_cast<size_t>(dataOffset + frames * layout.BlockAlign()));
}

int64_t FormatModel::CanonicalOffset() const {
  // The sizes DataOffset adds up, without a LIST chunk and with the extension only when a commit
  // writes it. Extensible 16-bit stereo therefore has 44 here, though its original file starts the
  // audio at 68.
  return (layout.rf64 ? 80 : 44) + (layout.WritesExtensible() ? 24 : 0);
}

void FormatModel::Commit() {
  std::vector<uint8_t> head;
  const int64_t audioBytes = frames * layout.BlockAlign();
  const int64_t end = dataOffset + audioBytes;
  PutText(head, layout.rf64 ? "RF64" : "RIFF");
  PutLe(head, layout.rf64 ? 0xFFFFFFFFu : static_cast<uint64_t>(end - 8), 4);
  PutText(head, "WAVE");
  if (layout.rf64) {
    PutText(head, "ds64");
    PutLe(head, 28, 4);
    PutLe(head, static_cast<uint64_t>(end - 8), 8);
    PutLe(head, static_cast<uint64_t>(audioBytes), 8);
    PutLe(head, static_cast<uint64_t>(frames), 8);
    PutLe(head, 0, 4);
  }
  PutText(head, "fmt ");
  // Stretches the fmt chunk to end right before the data header, so skipped frames become part of
  // it and the audio needn't move. Here head ends after "fmt ", 16 bytes in for RIFF: offset 44
  // gives a size of 16, and offset 1244 gives 1216.
  PutLe(head, static_cast<uint64_t>(dataOffset - 8 - static_cast<int64_t>(head.size()) - 4), 4);
  PutFormatBytes(head, layout, layout.WritesExtensible() ? 0xFFFE : PlainTag(layout));
  if (layout.WritesExtensible()) {
    PutExtension(head, layout);
    PutLe(head, 0, 2);
  } else {
    PutLe(head, 0, 4);
  }
  // The head goes in before the data header because its closing zeros can overlap it. At offset 44
  // they cover bytes 36 to 39, where "data" is written next; with a longer fmt chunk they stay, as
  // an extension size of 0.
  std::copy(head.begin(), head.end(), bytes.begin());
  const auto at = static_cast<size_t>(dataOffset - 8);
  std::memcpy(bytes.data() + at, "data", 4);
  SetLe(bytes, at + 4, layout.rf64 ? 0xFFFFFFFFu : static_cast<uint64_t>(audioBytes), 4);
}

}  // namespace quorvel::test
