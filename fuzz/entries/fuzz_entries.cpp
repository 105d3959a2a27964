// SPDX-License-Identifier: MIT
#include "fuzz_entries.h"

#include <array>

namespace quorvel::fuzz {

// Lists the entry points by name in a static table, so the returned span stays valid after the
// call.
std::span<const FuzzTarget> FuzzTargets() {
  static constexpr std::array<FuzzTarget, 4> kTargets = {{
      {"wav_open", FuzzWavOpen},
      {"trim_job", FuzzTrimJob},
      {"settings_file", FuzzSettingsFile},
      {"command_line", FuzzCommandLine},
  }};
  return kTargets;
}

}  // namespace quorvel::fuzz
