// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace quorvel::test {

// What an independent meter read of a file: its integrated loudness and its true peak.
struct ToolLoudness {
  double lufs = 0.0;
  double truePeak = 0.0;  // dBTP
};

// The ffmpeg command that measures `file` with its ebur128 filter, `filterOptions` (":name=value"
// ...) added to the filter's own.
std::string FfmpegLoudnessCommand(const std::string& file, const std::string& filterOptions = "");
// The reading in that command's output: the metadata gives the integrated loudness to 3 decimals,
// the summary the true peak in dB; nothing when either is missing.
std::optional<ToolLoudness> FfmpegLoudnessIn(const std::string& output);
// The reading in loudgain's output for one file: "Loudness: L LUFS" and "Peak: P (T dBTP)".
std::optional<ToolLoudness> LoudgainLoudnessIn(const std::string& output);

}  // namespace quorvel::test
