// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

#include "engine/frame_runs.h"

namespace quorvel {

// How googletest shows a RunScan in a failure.
inline void PrintTo(const RunScan& scan, std::ostream* os) {
  *os << (scan.found ? "run at " : "none, open ") << (scan.found ? scan.edge : scan.open);
}

}  // namespace quorvel
