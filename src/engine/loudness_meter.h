// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "engine/loudness_channels.h"

namespace quorvel {

// Interleaved frames as the loudness library takes them: 16-bit integers (8-bit audio scaled up
// to them), 32-bit integers (24-bit audio scaled up), floats and doubles. Full scale is 2^15, 2^31
// and 1.0.
using MeterSamples = std::variant<std::vector<int16_t>, std::vector<int32_t>, std::vector<float>,
                                  std::vector<double>>;

// What the meter read; the peaks are linear, 1.0 being the full scale above.
struct LoudnessReading {
  // The integrated loudness of BS.1770-4 in LUFS, gated; minus infinity when no 400 ms block
  // passes the gates (silence, or less than 400 ms of audio).
  double integratedLufs = 0.0;
  // The largest over the channels of the library's true peak (4 times oversampled below 96 kHz,
  // twice below 192 kHz, the samples themselves above; never below the sample peak), and of the
  // sample peak.
  double truePeak = 0.0;
  double samplePeak = 0.0;
  // With MeterSetup::ranges: the loudness range in LU (EBU Tech 3342), and the largest momentary
  // (400 ms) and short-term (3 s) loudness of the windows every 100 ms, in LUFS; minus infinity
  // where nothing was measured.
  double loudnessRange = -std::numeric_limits<double>::infinity();
  double maxMomentaryLufs = -std::numeric_limits<double>::infinity();
  double maxShortTermLufs = -std::numeric_limits<double>::infinity();
};

// A linear level in dB (dBTP for a true peak): minus infinity for 0.
double LevelDb(double linear);

struct MeterSetup {
  int32_t channels = 2;
  uint32_t sampleRate = 44100;
  std::vector<LoudnessChannel> roles;  // one per channel
  bool integrated = true;              // measure the integrated loudness
  bool truePeak = true;                // measure the true and sample peaks
  bool ranges = false;  // with the integrated loudness: its range and its largest windows
  // 1: everything on the caller's thread, block by block. More: that many threads measure while
  // the caller reads the next blocks: the loudness on one of them (which measures peaks too
  // while no block waits for it), the peaks on all.
  int32_t threads = 1;
};

// The integrated loudness and the true peak of one stream of frames, measured by libebur128.
//
// The gating of the integrated loudness needs every block of the programme in order, so one
// library state measures it from the first frame to the last. The true peak of a frame depends
// only on the frames just before it (the library's interpolating filter has a short, finite
// memory): each block is measured by its own pass, which first feeds the library the frames just
// before the block and keeps only what the block's own frames give. So the peaks of the blocks
// can be measured on several threads at once and give the same readings, bit for bit, as one
// pass over the whole stream.
class LoudnessMeter {
 public:
  // Whether the meter takes audio of this layout: 1 to 32 channels at 16 Hz and up, at most
  // 24 576 000 samples a second (32 channels at 768 kHz): the library's states hold 0.4 s of
  // every channel, and a header must not make them huge.
  static bool Measures(int32_t channels, uint32_t sampleRate);
  // The threads a measurement uses by default: the machine's, at most 8.
  static int32_t DefaultThreads();

  explicit LoudnessMeter(const MeterSetup& setup);
  ~LoudnessMeter();
  LoudnessMeter(LoudnessMeter&&) noexcept;
  LoudnessMeter& operator=(LoudnessMeter&&) noexcept;

  // Takes the next frames of the stream, all of one sample type. With more than one thread the
  // block is measured while the caller goes on; the call waits while the threads are behind.
  void Add(MeterSamples frames);
  // Waits until every block added is measured and returns the reading (also kept: Reading()).
  // A failure of the library in any thread is raised here (or by the next Add).
  const LoudnessReading& Finish();
  const LoudnessReading& Reading() const;

  // The integrated loudness of the streams of several finished meters as one programme (an
  // album): the library gates their blocks together. Every meter measured the loudness.
  friend double AlbumLoudness(std::span<const LoudnessMeter* const> meters);

  // The true peak (linear, the largest over the channels, never below the sample peak) of a
  // stretch of `frames` alone, the frames just before it in `before` fed to the library's
  // interpolator first: what one pass over the whole stream gives for the stretch's own frames, as
  // far as `before` reaches back (silence before it). Both of one sample type.
  double TruePeakOfStretch(int32_t channels, uint32_t sampleRate, const MeterSamples& before,
                           const MeterSamples& frames);

 private:
  class Work;
  std::unique_ptr<Work> work_;
};

double AlbumLoudness(std::span<const LoudnessMeter* const> meters);

// The true peak (linear, the largest over the channels, never below the sample peak) of a
// stretch of `frames` alone, the frames just before it in `before` fed to the library's
// interpolator first: what one pass over the whole stream gives for the stretch's own frames, as
// far as `before` reaches back (silence before it). Both of one sample type.
double TruePeakOfStretch(int32_t channels, uint32_t sampleRate, const MeterSamples& before,
                         const MeterSamples& frames);

}  // namespace quorvel
