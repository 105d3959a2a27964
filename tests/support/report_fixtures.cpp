// SPDX-License-Identifier: MIT
#include "support/report_fixtures.h"

namespace quorvel::test {

// Makes bare reports for tests; finishing one changes the by-value parameter, not the report the
// caller holds.
FileReport BegunReport(const std::string& path) {
  FileReport report;
  report.path = path;
  return report;
}

FileReport FinishedReport(FileReport report, FileOutcome outcome) {
  report.finished = true;
  report.outcome = outcome;
  return report;
}

}  // namespace quorvel::test
