// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/file_calls.h"

namespace quorvel::test {

// The positions of the writes a run makes, in order, collected through the seam
// (file_calls::SetCallObserver(WritePositions::Observe, &writes)), to stop a later run of the same
// edit at one of them.
struct WritePositions {
  std::vector<int64_t> positions;

  static void Observe(const file_calls::CallEvent& event, void* context) {
    if (event.kind == file_calls::Call::kWrite)
      static_cast<WritePositions*>(context)->positions.push_back(event.position);
  }

  // The call of `trace` (counted from 1, as a fault plan counts) that made the first write at
  // `position`; 0 when none did.
  long CallOfFirstWriteAt(int64_t position, const std::vector<file_calls::Call>& trace) const {
    const auto nth = std::find(positions.begin(), positions.end(), position) - positions.begin();
    if (nth == static_cast<std::ptrdiff_t>(positions.size())) return 0;
    long call = 0;
    for (long seen = -1; call < static_cast<long>(trace.size()) && seen < nth; ++call) {
      if (trace[static_cast<size_t>(call)] == file_calls::Call::kWrite) ++seen;
    }
    return call;
  }
};

}  // namespace quorvel::test
