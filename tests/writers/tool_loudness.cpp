// SPDX-License-Identifier: MIT
#include "tool_loudness.h"

#include <cstdio>

#include "tool_run.h"

namespace quorvel::test {

// Builds the ffmpeg command and picks loudness and peak out of the text ffmpeg or loudgain
// printed, giving a reading only when both numbers are found.
std::string FfmpegLoudnessCommand(const std::string& file, const std::string& filterOptions) {
  return "ffmpeg -nostats -hide_banner -i " + file + " -af ebur128=peak=true:metadata=1" +
         filterOptions + ",ametadata=print:key=lavfi.r128.I:file=- -f null -";
}

std::optional<ToolLoudness> FfmpegLoudnessIn(const std::string& output) {
  const std::optional<double> lufs = LastNumberAfter(output, "lavfi.r128.I=");
  const std::optional<double> peak = LastNumberAfter(output, "Peak:");
  if (!lufs || !peak) return std::nullopt;
  return ToolLoudness{*lufs, *peak};
}

std::optional<ToolLoudness> LoudgainLoudnessIn(const std::string& output) {
  const std::optional<double> lufs = LastNumberAfter(output, "Loudness:");
  const size_t open = output.rfind("Peak:");
  // The search starts at the last "Peak:", so an earlier parenthesis can't match: "Peak: 0.5
  // (-6.02 dBTP)" is scanned from just after '(' and gives -6.02, not 0.5.
  const size_t paren = output.find('(', open == std::string::npos ? 0 : open);
  double peak = 0.0;
  if (!lufs || open == std::string::npos || paren == std::string::npos ||
      std::sscanf(output.c_str() + paren + 1, "%lf", &peak) != 1) {
    return std::nullopt;
  }
  return ToolLoudness{*lufs, peak};
}

}  // namespace quorvel::test
