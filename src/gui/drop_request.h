// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "gui/job_request.h"

namespace quorvel {

// The request of a drop of `paths` (files and folders, in the drop's order), or of the files of
// `quorvel --open`, which are taken as a drop: a folder stands for the WAV files directly inside
// it, and one without any keeps its place, so that its entry says so. With `preview` (the window's
// "Preview drops") the files are previewed.
JobRequest DropRequest(const std::vector<std::string>& paths, bool preview);

}  // namespace quorvel
