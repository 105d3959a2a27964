// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "job/report_codes.h"
#include "settings/trim_settings.h"

namespace quorvel {

class WavFile;

// One line of our own under a refused file's entry, and the code of what it says.
struct RefusalLine {
  DetailCode code = DetailCode::kNone;
  std::string text;  // empty: no line
};

// The line for a file refused with `refusal`: what the file is (the format found, its length
// against the minimum of the scan windows, that it does not exist, that this user may not write
// it) and what would make it work. `wav` is the job's file object, still open when the refusal
// came after the file was opened; its own line for a format or size it does not take is used as
// it stands. Reads at most the file's header; never fails (what can't be read is said so). None
// for a refusal whose own lines say what happened.
RefusalLine RefusalDetail(const std::string& path, RefusalCode refusal,
                          const TrimSettings& settings, const WavFile& wav);

// The parts of it, for the tests and for whoever extends them.
// The length against the minimum: "The file is 10.00s long; the scan windows of Options need ...".
RefusalLine TooShortDetail(int64_t frames, uint32_t sampleRate, const TrimSettings& settings);
// Why the file can't be written (or does not exist), from its status and this user's access.
RefusalLine NotWritableDetail(const std::string& path);
// What the first bytes and the format chunk say the file is, and how to get a WAV file Quorvel
// takes.
RefusalLine FormatDetail(const std::string& path, RefusalCode refusal);

}  // namespace quorvel
