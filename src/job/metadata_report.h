// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "job/metadata_summary.h"
#include "job/report_wording.h"

namespace quorvel {

// The report's line of its own: "Tags and markers kept (6 chunks): 3 cue points and 1 loop moved
// by 1.50s; 1 region removed; 4 ReplayGain values rewritten for the new level." A preview's wording
// says it in the conditional. Empty when nothing is kept.
std::string MetadataReportLine(const MetadataSummary& summary, const ReportWording& wording);

}  // namespace quorvel
