// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "job/file_report.h"

namespace quorvel::test {

// The report of a file's entry as the job begins it.
FileReport BegunReport(const std::string& path);
// `report` finished with `outcome`.
FileReport FinishedReport(FileReport report, FileOutcome outcome);

}  // namespace quorvel::test
