// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <limits>

namespace quorvel {

// The loudness of the audio a plan keeps, as the meter read it and as the plan's gain leaves it:
// a constant gain moves the integrated loudness, the largest windows and the true peak by its
// decibels and leaves the loudness range as it is.
struct LoudnessFacts {
  static constexpr double kNone = -std::numeric_limits<double>::infinity();

  bool measured = false;    // the kept audio was measured
  bool measurable = false;  // something of it passes the gates (else its loudness is kNone)
  double lufsBefore = kNone;
  double truePeakBefore = kNone;  // dBTP
  double lufsAfter = kNone;
  double truePeakAfter = kNone;
  // Measured only for a version-2 bext chunk: kNone without.
  double loudnessRange = kNone;  // LU
  double maxMomentaryAfter = kNone;
  double maxShortTermAfter = kNone;

  // A loudness normalization: its target and ceiling, and whether the ceiling kept the gain from
  // reaching the target (lufsAfter is then what it allows).
  bool normalizing = false;
  double targetLufs = 0.0;
  double ceilingDbtp = 0.0;
  bool ceilingLimited = false;

  bool operator==(const LoudnessFacts&) const = default;
};

// The one gain of the files of a run normalized as an album.
struct AlbumFacts {
  bool member = false;                   // the plan's gain is the album's
  bool byLoudness = false;               // decided by the loudness (else by the highest peak)
  int32_t files = 0;                     // the files measured together
  int32_t leftOut = 0;                   // files of the run that could not be measured
  double lufs = LoudnessFacts::kNone;    // the album's loudness, measured as one programme
  double peakDb = LoudnessFacts::kNone;  // the highest true peak (dBTP), or sample peak (dBFS)
  double gainDb = 0.0;                   // the album's gain
  bool needed = false;                   // the album is not at its target: its files are scaled

  bool operator==(const AlbumFacts&) const = default;
};

// A peak normalization's check of what an encoder will meet: the true peak of the scaled audio
// (inter-sample peaks, measured on the stretches around its highest samples).
struct TruePeakCheck {
  bool checked = false;
  double truePeakAfter = LoudnessFacts::kNone;  // dBTP
  // Over 0 dBTP: the highest level of the list that would keep it at or under 0 dBTP.
  double lowerLevelDb = 0.0;

  bool Over() const { return checked && truePeakAfter > 0.0; }
  bool operator==(const TruePeakCheck&) const = default;
};

}  // namespace quorvel
