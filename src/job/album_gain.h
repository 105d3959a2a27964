// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/loudness_gain.h"
#include "job/file_report.h"
#include "job/loudness_facts.h"
#include "job/loudness_plan.h"
#include "platform/file_identity.h"
#include "settings/trim_settings.h"

namespace quorvel {

// What shows that a file is still the one a first pass measured: its key, size and change time.
struct FileStamp {
  FileKey file;
  int64_t size = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;

  static FileStamp Of(const struct stat& info);
  bool operator==(const FileStamp&) const = default;
};

// One file of an album as the first pass found it: measured (its kept audio's loudness, or the
// peak of its audio), or left out with the report that says why.
struct AlbumMember {
  bool measured = false;
  bool ownEntry = false;  // a path that the run's own entry takes: no file of the album
  FileStamp stamp;
  std::optional<KeptLoudness> loudness;  // by loudness
  double peakLevel = 0.0;                // by peak: the peak as a fraction of full scale
  FileReport leftOut;  // not measured: the refusal or failure, for the file's entry
};

// The one gain of the files of a run, from a first pass over all of them before the first is
// written: by loudness, their loudness together (BS.1770's gating over all their blocks) and the
// highest true peak; by peak, the one gain that brings the highest peak to the target level.
struct AlbumGain {
  TrimSettings settings;  // what every file of the album is processed with
  AlbumFacts facts;
  LoudnessDecision decision;  // by loudness
  double peakGain = 1.0;      // by peak: the linear gain (target / highest peak)
  // By loudness: the highest true peak (never below a sample peak; 1.0: the meter's full scale).
  double truePeak = 0.0;
  std::vector<AlbumMember> members;  // in the run's order
};

// Decides the album's gain from its members as measured (settings: the run's).
void DecideAlbum(AlbumGain& album);

// How the rewrite pass carries out a peak album's gain on a file of `format` whose peak is
// `peak` (its integer samples' max(-min, max), or a float file's largest magnitude `floatPeak`):
// integers floor(8192 x gain), no more than the largest gain that cannot clip the file.
PassScaling PeakAlbumScaling(double gain, const SampleFormat& format, int64_t peak);

}  // namespace quorvel
