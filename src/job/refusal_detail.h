// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "job/detail_facts.h"
#include "job/report_codes.h"
#include "settings/trim_settings.h"

namespace quorvel {

class WavFile;

// The facts behind the line of our own under a refused file's entry (the wording module writes
// it): what the file is (the format found, its length against the minimum of the scan windows,
// that it does not exist, that this user may not write it). `wav` is the job's file object,
// still open when the refusal came after the file was opened; what it said of a format or size
// it does not take is kept as it stands. Reads at most the file's header; never fails (what
// can't be read is said so). None for a refusal whose own lines say what happened.
DetailFacts RefusalDetail(const std::string& path, RefusalCode refusal,
                          const TrimSettings& settings, const WavFile& wav);

// The parts of it, for the tests and for whoever extends them.
// The length against the minimum of the scan windows of the ends trimmed.
DetailFacts TooShortDetail(int64_t frames, uint32_t sampleRate, const TrimSettings& settings);
// Why the file can't be written (or does not exist), from its status and this user's access.
DetailFacts NotWritableDetail(const std::string& path);
// What the first bytes and the format chunk say the file is.
DetailFacts FormatDetail(const std::string& path, RefusalCode refusal);

}  // namespace quorvel
