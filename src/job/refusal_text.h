// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "engine/format_refusal.h"
#include "job/detail_facts.h"
#include "job/report_codes.h"

namespace quorvel {

// The words of a refusal, part of the wording module (report_text.h).

// The text a refused file's entry title gets: "Not a PCM WAV file!", "File too small to be
// processed (1.00s) !", ...; empty for kNone and for the codes of interrupted edits.
std::string RefusalText(RefusalCode refusal, const DetailFacts& facts);

// The line of our own under a refused file's entry: what the file is and what would make it
// work; empty for DetailCode::kNone.
std::string DetailLine(const DetailFacts& facts);

// What the file object said of a format or size it does not take: "Format tag 0x0055: not
// integer PCM or IEEE float, which are taken.", "A RIFF file of 4294967296 bytes: ...".
std::string FormatRefusalText(const FormatRefusal& refusal);

}  // namespace quorvel
