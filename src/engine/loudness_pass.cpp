// SPDX-License-Identifier: MIT
#include "engine/loudness_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/wav_file.h"
#include "engine/wav_types.h"

namespace quorvel {
namespace {

// About this much of the meter's samples per block: large enough that the library's calls and
// the priming of each peak pass cost little, small enough that the blocks in flight stay small.
constexpr size_t kMeterBlockBytes = size_t{1} << 20;

// Integer samples may widen before metering: 8 and 16 bits take 2 bytes, 24 and 32 bits take 4,
// while floats keep their size. This has to agree with the types MeterSamplesOf returns, or the
// block size is off.
size_t MeterSampleBytes(const SampleFormat& format) {
  if (format.IsFloat()) return static_cast<size_t>(format.bytesPerSample);
  return format.bytesPerSample <= 2 ? 2 : 4;
}

// Frames per block: a whole number of progress steps.
int64_t BlockFrames(const SampleFormat& format) {
  const size_t frameBytes = MeterSampleBytes(format) * static_cast<size_t>(format.channels);
  // Rounds down to whole steps but not below one, however wide the frame, so that each block
  // starts on a progress step.
  const auto steps = std::max<size_t>(
      kMeterBlockBytes / frameBytes / static_cast<size_t>(WavFile::kPassBlockFrames), 1);
  return static_cast<int64_t>(steps) * WavFile::kPassBlockFrames;
}

template <typename Sample>
std::vector<Sample> Copied(const unsigned char* bytes, size_t count) {
  std::vector<Sample> samples(count);
  // The guard keeps a null pointer from an empty vector out of memcpy.
  if (count > 0) std::memcpy(samples.data(), bytes, count * sizeof(Sample));
  return samples;
}

template <typename Sample>
std::vector<Sample> FiniteCopied(const unsigned char* bytes, size_t count) {
  std::vector<Sample> samples = Copied<Sample>(bytes, count);
  for (Sample& s : samples) {
    // A single NaN or infinity would stay in the meter's recursive filters and spoil what is
    // measured after it, so it counts as silence.
    if (!std::isfinite(s)) s = 0;
  }
  return samples;
}

std::vector<int16_t> Widened8Bit(const unsigned char* bytes, size_t count) {
  std::vector<int16_t> samples(count);
  // 8-bit audio is unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((bytes[i] - 128) * 256);
  return samples;
}

// The three bytes as the top three of a 32-bit sample: the value times 256, its sign kept.
std::vector<int32_t> Widened24Bit(const unsigned char* bytes, size_t count) {
  std::vector<int32_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* at = bytes + 3 * i;
    // Built as unsigned so that the top byte can reach the sign bit by a plain shift: the bytes FF
    // FF FF (-1) give 0xFFFFFF00, which the cast reads as -256.
    const uint32_t bits = uint32_t{at[0]} << 8 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 24;
    samples[i] = static_cast<int32_t>(bits);
  }
  return samples;
}

void ShowSteps(ProgressIndicator* progress, int64_t first, int64_t n) {
  if (progress == nullptr) return;
  for (int64_t i = first; i < first + n; i += WavFile::kPassBlockFrames) {
    progress->SetProgressPos(static_cast<int>(i / WavFile::kPassBlockFrames));
  }
}

}  // namespace

MeterSamples MeterSamplesOf(const unsigned char* bytes, size_t count, const SampleFormat& format) {
  if (format.IsFloat()) {
    if (format.bytesPerSample == 4) return FiniteCopied<float>(bytes, count);
    return FiniteCopied<double>(bytes, count);
  }
  switch (format.bytesPerSample) {
    case 1:
      return Widened8Bit(bytes, count);
    case 2:
      return Copied<int16_t>(bytes, count);
    case 3:
      return Widened24Bit(bytes, count);
    default:
      return Copied<int32_t>(bytes, count);
  }
}

uint32_t ChannelMaskOf(const WavFile& file) {
  if (file.Header().formatTag != kFormatTagExtensible) return 0;
  uint32_t mask = 0;
  // The mask is the four bytes at offset 4 of the extension, copied because that address need not
  // be aligned.
  std::memcpy(&mask, file.Extension().data() + 4, sizeof mask);
  return mask;
}

bool CanMeasureLoudness(const WavFile& file) {
  return LoudnessMeter::Measures(file.Format().channels, file.SampleRate());
}

// Runs the stretch through one buffer: read, note the range, scale in place, meter. The returned
// meter is finished, so its Reading is filled in and it can go into AlbumLoudness.
LoudnessMeter MeasureLoudness(WavFile& file, const LoudnessPassOptions& options,
                              ProgressIndicator* progress) {
  if (!file.IsOpen() || !CanMeasureLoudness(file)) {
    throw std::logic_error("MeasureLoudness: no open file of a layout the meter takes");
  }
  const SampleFormat format = file.Format();
  MeterSetup setup;
  setup.channels = format.channels;
  setup.sampleRate = file.SampleRate();
  setup.roles = LoudnessChannelsOf(format.channels, ChannelMaskOf(file), options.mono);
  setup.integrated = options.integrated;
  setup.truePeak = options.truePeak;
  setup.threads = options.threads;
  setup.ranges = options.ranges && options.integrated;
  LoudnessMeter meter(setup);

  const int64_t first = std::clamp<int64_t>(options.firstFrame, 0, file.Frames());
  // A negative count means up to the end. In a file of 1000 frames, a start at 900 with a count of
  // 500 is cut to 100.
  const int64_t frames = options.frameCount < 0
                             ? file.Frames() - first
                             : std::min(options.frameCount, file.Frames() - first);
  if (progress != nullptr) {
    progress->SetProgressMax(static_cast<int>(frames / WavFile::kPassBlockFrames + 1));
  }
  // With no frames this is 0, but then the loop below does not run, so its step of 0 does not
  // matter.
  const int64_t blockFrames = std::min(BlockFrames(format), frames);
  // Held as 64-bit words, so that the scaling kernels may read the bytes as samples of any size.
  std::vector<uint64_t> words((static_cast<size_t>(format.BytesOf(blockFrames)) + 7) / 8);
  auto* const bytes = reinterpret_cast<unsigned char*>(words.data());
  const std::span<unsigned char> buffer(bytes, words.size() * 8);
  for (int64_t i = 0; i < frames; i += blockFrames) {
    const int64_t n = std::min(frames - i, blockFrames);
    const auto samples = static_cast<size_t>(n * format.channels);
    ShowSteps(progress, i, n);
    file.ReadFrameBytes(buffer, first + i, static_cast<int32_t>(n));
    // Taken before the scaling, so the range describes the samples as they were read, while the
    // meter below sees the scaled ones.
    if (options.sampleRange != nullptr) {
      ExtendRange(bytes, samples, format, *options.sampleRange);
    }
    if (options.scaling) {
      if (format.IsFloat()) {
        ScaleFloatSamples(bytes, samples, format, options.scaling->floatGain);
      } else {
        ScaleIntegerSamples(bytes, samples, format, options.scaling->integerGain);
      }
    }
    // MeterSamplesOf copies, so the buffer can be refilled while threads still measure this block.
    meter.Add(MeterSamplesOf(bytes, samples, format));
  }
  meter.Finish();
  if (progress != nullptr) progress->SetProgressPos(progress->ProgressMax());
  return meter;
}

}  // namespace quorvel
