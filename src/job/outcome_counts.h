// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <iterator>
#include <optional>

#include "job/file_report.h"

namespace quorvel {

enum class RestoreOutcome;

// How many files of a run came to each outcome, the files left alone, and the audio the cleaned
// ones lost: what a run's summary (the window's status bar, the JSON report's last object) says.
struct OutcomeCounts {
  std::array<int, std::size(kFileOutcomes)> files{};  // by outcome
  int notProcessed = 0;
  double secondsRemoved = 0;    // by the cleaned files
  double secondsPreviewed = 0;  // what the previews say a run would remove
  // Files whose cuts took audio as the remnant of a neighbouring track: cleaned, and previewed
  // (whose cuts would take it).
  int remnantFiles = 0;
  int previewRemnantFiles = 0;
  // The files an undo of a run took: given back, not given back (refused, busy, failed, or with
  // nothing kept), and those the run had not changed.
  int undone = 0;
  int notUndone = 0;
  int nothingToUndo = 0;

  int Of(FileOutcome outcome) const { return files[static_cast<size_t>(outcome)]; }
  // An entry's outcome changed from `before` (none for a new one) to `now`; its plan removes
  // `seconds` of audio (counted for a cleaned file, and for a preview as what it would remove),
  // and takes a remnant of a neighbouring track or not.
  void Count(std::optional<FileOutcome> before, FileOutcome now, double seconds,
             bool tookRemnant = false);
  void CountUndo(RestoreOutcome outcome);
  // How many files the job processed (each outcome), and how many an undo took.
  int FilesProcessed() const;
  int FilesUndone() const { return undone + notUndone + nothingToUndo; }
};

}  // namespace quorvel
