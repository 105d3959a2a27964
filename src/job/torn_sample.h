// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "job/sector_hashes.h"

namespace quorvel {

// A sample of a scaling in place that a write stopped inside: its first `written` bytes (0 <
// written < the sample's size) are those of the scaled sample, the others those of the sample as
// it was. Puts into `values` (as little-endian bit patterns) the scaled samples it can have been:
// of the samples whose last bytes are the ones left, those whose scaled first bytes are the ones
// written. The scaling is monotone in the sample, so they are worked out from the lowest and the
// highest of those samples instead of by trying each; a few for any gain (a quiet file's large
// gain makes more, never more than there are samples to try).
void TornSampleValues(const SectorScaler& scaler, const unsigned char* torn, size_t written,
                      std::vector<uint64_t>& values);

}  // namespace quorvel
