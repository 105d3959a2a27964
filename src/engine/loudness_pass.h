// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/format_kernels.h"
#include "engine/loudness_channels.h"
#include "engine/loudness_meter.h"
#include "engine/progress_indicator.h"
#include "engine/sample_format.h"

namespace quorvel {

class WavFile;

// A gain as the rewrite pass carries it out: integers in units of 1/8192 (rounding toward minus
// infinity), floats by a factor in double. It must be one that the pass may use (no result
// beyond the sample's range).
struct PassScaling {
  int64_t integerGain = 8192;
  double floatGain = 1.0;
};

struct LoudnessPassOptions {
  bool integrated = true;
  bool truePeak = true;
  MonoMeasure mono = MonoMeasure::kSingleChannel;
  // When set, the audio is measured as this scaling would leave it, scaled block by block on the
  // way to the meter; nothing is written.
  std::optional<PassScaling> scaling;
  int32_t threads = LoudnessMeter::DefaultThreads();
  bool ranges = false;  // MeterSetup::ranges
  // The frames measured: `frameCount` from `firstFrame` on (-1: to the end), as a stream of
  // their own (the meter starts from silence, as it would on a file that holds only them).
  int64_t firstFrame = 0;
  int64_t frameCount = -1;
  // When set, gets the range of the samples measured (as the level pass's peak counts them).
  SampleRange* sampleRange = nullptr;
};

// The speaker mask of the open file's extensible fmt chunk, as read; 0 for a plain one.
uint32_t ChannelMaskOf(const WavFile& file);
// Whether MeasureLoudness takes the open file's layout (LoudnessMeter::Measures).
bool CanMeasureLoudness(const WavFile& file);

// Measures the open file's audio (the frames of the options' range), read block by block
// through the file's own reads (an I/O error closes the file and travels on, as in the level
// pass) and moving the progress bar as the level pass does. Each channel gets its role from the
// file's channel count and mask (LoudnessChannelsOf). The file is not changed and stays open.
// Returns the finished meter (its Reading(); AlbumLoudness for several files).
LoudnessMeter MeasureLoudness(WavFile& file, const LoudnessPassOptions& options,
                              ProgressIndicator* progress = nullptr);

// The samples of a block of the file as the meter takes them: 8-bit samples as 16-bit (times
// 256), 24-bit ones as 32-bit (times 256), the others as they are; a float that is not finite
// as 0, so that it does not stop the library's filters (the peak of the level pass leaves such
// samples out too).
MeterSamples MeterSamplesOf(const unsigned char* bytes, size_t count, const SampleFormat& format);

}  // namespace quorvel
