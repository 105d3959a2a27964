// SPDX-License-Identifier: MIT
#include "support/format_frames.h"

#include <cstring>

namespace quorvel::test {
namespace {

// Produces test frames in many sample formats, together with the answer to whether each frame is
// zero. FramesOfKinds sizes one buffer and has each frame filled in place according to its kind.
// The zero flag comes from the values written, not from reading the bytes back. Random choices are
// drawn from the caller's generator in frame order, so an equal generator state gives equal
// frames.
constexpr SampleKind kU = SampleKind::kUnsignedInt;
constexpr SampleKind kS = SampleKind::kSignedInt;
constexpr SampleKind kF = SampleKind::kFloat;

void PutValue(unsigned char* at, const SampleFormat& format, double value) {
  if (format.IsFloat()) {
    if (format.bytesPerSample == 4) {
      const auto single = static_cast<float>(value);
      std::memcpy(at, &single, sizeof single);
    } else {
      std::memcpy(at, &value, sizeof value);
    }
    return;
  }
  // One-byte samples are stored unsigned around a midpoint of 128, so 0 becomes 0x80 and -1
  // becomes 0x7F.
  const auto integer = static_cast<int64_t>(value) + (format.bytesPerSample == 1 ? 128 : 0);
  for (int32_t i = 0; i < format.bytesPerSample; ++i) {
    // Shifting the unsigned form writes the two's complement low byte first: -1 in three bytes is
    // FF FF FF.
    at[i] = static_cast<unsigned char>(static_cast<uint64_t>(integer) >> (8 * i));
  }
}

// Returns whether the frame is zero.
bool PutFrame(unsigned char* frame, const SampleFormat& format, FrameKind kind,
              std::mt19937& random) {
  const double step = format.IsFloat() ? 1.0 / 32768 : 1.0;
  const double loud = format.IsFloat() ? 0.5 : static_cast<double>(format.FullScale() / 2);
  bool zero = true;
  for (int32_t c = 0; c < format.channels; ++c) {
    unsigned char* at = frame + c * format.bytesPerSample;
    double value = 0.0;
    if (kind == FrameKind::kZero && format.IsFloat() && random() % 2 == 0) value = -0.0;
    // The remainder 0, 1 or 2 becomes -step, 0 or +step.
    if (kind == FrameKind::kDither) value = step * static_cast<double>(random() % 3) - step;
    if (kind == FrameKind::kLoud) value = random() % 2 == 0 ? loud : -loud;
    PutValue(at, format, value);
    // -0.0 compares equal to 0.0, so a negative zero keeps the frame zero, as does a dither frame
    // whose samples all came out 0.
    zero = zero && value == 0.0;
  }
  // The loop above wrote plain zeros for this kind, so flipping one bit is the only difference
  // from a silent frame.
  if (kind == FrameKind::kNearZero) {
    const auto byte =
        static_cast<int32_t>(random() % static_cast<uint32_t>(format.BytesPerFrame()));
    // The last byte of a little-endian float holds the sign in bit 7. Flipping that would give
    // -0.0, which still counts as zero, so only bits 0 to 6 are drawn there.
    const bool signByte =
        format.IsFloat() && byte % format.bytesPerSample == format.bytesPerSample - 1;
    frame[byte] ^= static_cast<unsigned char>(1u << (random() % (signByte ? 7 : 8)));
    zero = false;
  }
  return zero;
}

}  // namespace

std::vector<SampleFormat> ZeroTestFormats() {
  return {{kU, 1, 1},  {kU, 1, 2}, {kU, 1, 3}, {kU, 1, 4}, {kU, 1, 5},  {kU, 1, 8},  {kU, 1, 13},
          {kU, 1, 32}, {kS, 2, 1}, {kS, 2, 2}, {kS, 2, 3}, {kS, 2, 4},  {kS, 2, 7},  {kS, 2, 8},
          {kS, 2, 32}, {kS, 3, 1}, {kS, 3, 2}, {kS, 3, 5}, {kS, 3, 6},  {kS, 3, 11}, {kS, 3, 32},
          {kS, 4, 1},  {kS, 4, 2}, {kS, 4, 3}, {kS, 4, 5}, {kS, 4, 8},  {kS, 4, 9},  {kF, 4, 1},
          {kF, 4, 2},  {kF, 4, 3}, {kF, 4, 6}, {kF, 4, 8}, {kF, 4, 13}, {kF, 8, 1},  {kF, 8, 2},
          {kF, 8, 3},  {kF, 8, 5}, {kF, 8, 32}};
}

std::string FormatName(const SampleFormat& format) {
  const char* kind = format.kind == kU ? "u" : format.kind == kS ? "s" : "f";
  std::string name = kind;
  name += std::to_string(format.BitsPerSample());
  name += 'x';
  name += std::to_string(format.channels);
  return name;
}

KindFrames FramesOfKinds(const SampleFormat& format, const std::vector<FrameKind>& kinds,
                         std::mt19937& random) {
  KindFrames frames;
  const auto frameBytes = static_cast<size_t>(format.BytesPerFrame());
  frames.bytes.resize(kinds.size() * frameBytes);
  for (size_t i = 0; i < kinds.size(); ++i) {
    frames.zero.push_back(PutFrame(frames.bytes.data() + i * frameBytes, format, kinds[i], random));
  }
  return frames;
}

}  // namespace quorvel::test
