// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "settings/trim_settings.h"

namespace quorvel {

// What the next Start or drop will do with these settings, in a few words for the status bar:
// "Trim both ends (digital silence), truncate, normalize to -1.0dB, pad to CD sectors".
std::string SettingsSummary(const TrimSettings& settings);

// The same, with whether they are the ones the settings file holds: "..., as saved" or
// "..., for this run only (not saved)".
std::string SettingsSummary(const TrimSettings& settings, const TrimSettings& saved);

}  // namespace quorvel
