// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "batch/parallel_batch.h"
#include "job/album_gain.h"
#include "job/job_host.h"

namespace quorvel {

// Whether a run with these settings shares one gain among its files: album gain is on, and
// something needs it (a normalization, or ReplayGain tags with their album values).
bool IsAlbumRun(const TrimSettings& settings);

// The first pass of an album run: every file of `run` measured (as many at a time as the run's
// workers, each measurement with its share of the meter's threads) before the first is written,
// with the run's settings as they are now, and the album's gain decided from them. The host
// hears the pass's phase (JobPhase::kAlbum) and how many files are measured on its progress bar,
// nothing of the files themselves: a file that could not be measured keeps its report in its
// member, for its entry in the second pass. A file that the run's own entries take (a dropped
// folder without WAV files) is no member. Nothing when a stop was requested before the pass was
// through; an error that is no I/O error of a file travels on.
std::optional<AlbumGain> MeasureAlbum(const FileRun& run, JobHost& host);

// The meter's threads of each file when `workers` files are processed at a time.
int32_t MeterThreadsFor(int workers);

}  // namespace quorvel
