// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "settings/trim_settings.h"

namespace quorvel {

class WavFile;

// The one detail line of our own under a refused file's entry: what the file is (the format
// found, its length against the minimum of the scan windows, that it does not exist, that this
// user may not write it) and what would make it work. `reason` is the text the entry's title
// got; `wav` is the job's file object, still open when the refusal came after the file was
// opened. Reads at most the file's header; never fails (what can't be read is said so). Empty
// for a refusal whose own lines say what happened.
std::string RefusalDetail(const std::string& path, const std::string& reason,
                          const TrimSettings& settings, const WavFile& wav);

// The parts of it, for the tests and for whoever extends them.
// The length against the minimum: "The file is 10.00s long; the scan windows of Options need ...".
std::string TooShortDetail(int64_t frames, uint32_t sampleRate, const TrimSettings& settings);
// Why the file can't be written (or does not exist), from its status and this user's access.
std::string NotWritableDetail(const std::string& path);
// What the first bytes and the format chunk say the file is, and how to get a WAV file Quorvel
// takes.
std::string FormatDetail(const std::string& path, const std::string& reason);

}  // namespace quorvel
