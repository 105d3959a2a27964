// SPDX-License-Identifier: MIT
#include "gui/run_summary.h"

#include "platform/number_format.h"

namespace quorvel {
namespace {

// Keeps one counter per outcome and words them as a single line. Count moves an entry from the
// counter of its old outcome to that of the new one, using Counter to find the field; kNone has
// none and yields null.
int* Counter(RunSummary& summary, Outcome outcome) {
  switch (outcome) {
    case Outcome::kCleaned:
      return &summary.cleaned;
    case Outcome::kNothingToDo:
      return &summary.nothingToDo;
    case Outcome::kRefused:
      return &summary.refused;
    case Outcome::kFailed:
      return &summary.failed;
    case Outcome::kPreview:
      return &summary.previewed;
    case Outcome::kRecovered:
      return &summary.recovered;
    case Outcome::kNotRecovered:
      return &summary.notRecovered;
    case Outcome::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

void RunSummary::Count(Outcome before, Outcome now, double seconds) {
  // A new entry comes with kNone and is only added. A preview that is then cleaned lowers
  // previewed by one and raises cleaned by one, so it isn't counted twice.
  if (int* counter = Counter(*this, before)) --*counter;
  if (int* counter = Counter(*this, now)) ++*counter;
  if (now == Outcome::kCleaned) secondsRemoved += seconds;
}

std::string RunSummary::Text() const {
  std::string text = std::to_string(cleaned) + " cleaned, " + std::to_string(nothingToDo) +
                     " with nothing to do, " + std::to_string(refused) + " refused, " +
                     std::to_string(failed) + " failed";
  // The first four counts are shown even at zero, these only when there is something to tell.
  if (previewed > 0) text += ", " + std::to_string(previewed) + " previewed";
  if (notProcessed > 0) text += ", " + std::to_string(notProcessed) + " not processed";
  if (recovered > 0) text += ", " + std::to_string(recovered) + " recovered";
  if (notRecovered > 0) text += ", " + std::to_string(notRecovered) + " not recovered";
  return text + " - " + FormatFixed(secondsRemoved, 2) + "s of audio removed";
}

}  // namespace quorvel
