// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "settings/trim_settings.h"

namespace quorvel {

// A save that could not be written: "Unable to write to " and the settings file's path
// ("./Quorvel.ini" for the one of the working directory).
class SettingsWriteError : public std::runtime_error {
 public:
  explicit SettingsWriteError(const std::string& path);
};

// Reads every field from the settings file (SettingsFilePath: the working directory's, else the
// user's configuration folder's): missing or unreadable keys take their defaults, and values
// outside their lists or ranges are replaced by the key's default.
TrimSettings LoadSettingsFile();

// Reads the settings of another file by the same rules (--settings FILE). A file that is missing,
// can't be read or is no regular file is an IoError: it never stands for the defaults.
TrimSettings LoadSettingsFrom(const std::string& path);

// Writes the 15 keys to the settings file that SettingsFilePath finds (creating the folder of the
// one in the user's configuration folder when it is missing), keeping everything else the file
// holds. Writes a temporary file in the same
// directory and renames it over the old one, so that a failed save leaves the old file as it was.
void SaveSettingsFile(const TrimSettings& settings);

// The number an Integer key's value text stands for: an optionally signed decimal number, or a
// hexadecimal one after "$" or "0x"/"0X", within the 32-bit signed range; otherwise `fallback`.
int32_t ParseSettingsInteger(const std::string& text, int32_t fallback);

}  // namespace quorvel
