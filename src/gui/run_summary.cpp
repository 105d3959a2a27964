// SPDX-License-Identifier: MIT
#include "gui/run_summary.h"

#include "platform/number_format.h"

namespace quorvel {
namespace {

// Hands back a reference, so Count can lower one field and raise another through the same mapping.
// kCleaned leaves the switch for the return below it, which gives every path a result.
int& Counter(RunSummary& summary, FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kCleaned:
      break;
    case FileOutcome::kNothingToDo:
      return summary.nothingToDo;
    case FileOutcome::kRefused:
      return summary.refused;
    case FileOutcome::kFailed:
      return summary.failed;
    case FileOutcome::kPreviewed:
      return summary.previewed;
    case FileOutcome::kRecovered:
      return summary.recovered;
    case FileOutcome::kNotRecovered:
      return summary.notRecovered;
  }
  return summary.cleaned;
}

}  // namespace

void RunSummary::Count(std::optional<FileOutcome> before, FileOutcome now, double seconds) {
  // An entry that changes its outcome moves between counts: from kFailed to kCleaned, failed drops
  // by one and cleaned rises by one, so their sum stays the same.
  if (before) --Counter(*this, *before);
  ++Counter(*this, now);
  if (now == FileOutcome::kCleaned) secondsRemoved += seconds;
}

std::string RunSummary::Text() const {
  std::string text = std::to_string(cleaned) + " cleaned, " + std::to_string(nothingToDo) +
                     " with nothing to do, " + std::to_string(refused) + " refused, " +
                     std::to_string(failed) + " failed";
  // The four counts above show even at zero; from here on a count is named only when it is
  // positive.
  if (previewed > 0) text += ", " + std::to_string(previewed) + " previewed";
  if (notProcessed > 0) text += ", " + std::to_string(notProcessed) + " not processed";
  if (recovered > 0) text += ", " + std::to_string(recovered) + " recovered";
  if (notRecovered > 0) text += ", " + std::to_string(notRecovered) + " not recovered";
  return text + " - " + FormatFixed(secondsRemoved, 2) + "s of audio removed";
}

}  // namespace quorvel
