// SPDX-License-Identifier: MIT
#pragma once

#include "job/file_report.h"

namespace quorvel {

// The report's former name, while the code that uses it moves over.
using FileResult = FileReport;

}  // namespace quorvel
