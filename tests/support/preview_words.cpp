// SPDX-License-Identifier: MIT
#include "support/preview_words.h"

#include <array>

#include "job/report_wording.h"

namespace quorvel::test {

// Swaps every preview phrase for the run phrase in the same field of the other wording table, so
// that a preview's log can be compared with a real run's.
std::string InRunWords(std::string text) {
  static constexpr std::array kFields = {
      &ReportWording::removedFromBeginning, &ReportWording::removedFromEnd,
      &ReportWording::compactedPrefix,      &ReportWording::truncatedPrefix,
      &ReportWording::recoveredSuffix,      &ReportWording::alreadyCompacted,
      &ReportWording::normalizedPrefix,     &ReportWording::alreadyNormalized,
      &ReportWording::increasedPrefix,      &ReportWording::increasedSuffix,
      &ReportWording::alreadySectorSized,   &ReportWording::changedTitle,
      &ReportWording::unchangedTitle,       &ReportWording::metadataKept,
      &ReportWording::metadataMoved,        &ReportWording::metadataClamped,
      &ReportWording::metadataShortened,    &ReportWording::metadataRemoved,
      &ReportWording::metadataLoudness,     &ReportWording::metadataRewritten,
  };
  // Each pass searches the text as the passes before left it, so the order of the fields counts
  // where phrases overlap.
  for (auto field : kFields) {
    const std::string from = kPreviewWording.*field;
    const std::string to = kRunWording.*field;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      // Resumes behind the inserted phrase: with "a" becoming "ba", a search from the old position
      // would find the same "a" forever.
      at += to.size();
    }
  }
  return text;
}

}  // namespace quorvel::test
