// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_entries.h"
#include "scratch_dir.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "settings/trim_settings.h"

namespace quorvel::fuzz {
namespace {

// A valid set unlike the defaults in every field, so that a save of it must show in every key.
TrimSettings OtherSettings(const TrimSettings& s) {
  TrimSettings other = s;
  other.trimBegin = !s.trimBegin;
  other.compactFile = !s.compactFile;
  other.trimEnd = !s.trimEnd;
  other.truncateFile = !s.truncateFile;
  other.normalize = !s.normalize;
  other.track2352 = !s.track2352;
  other.silenceIsDigital = !s.silenceIsDigital;
  other.trimBeginLengthScan = s.trimBeginLengthScan == 2 ? 8 : 2;
  other.trimEndLengthScan = s.trimEndLengthScan == 4 ? 6 : 4;
  other.trimBeginLengthZSi = (s.trimBeginLengthZSi + 3) % 10;
  other.trimEndLengthZSi = (s.trimEndLengthZSi + 7) % 10;
  other.silenceLevel = (s.silenceLevel + 4) % 11;
  other.normalizeLevel = (s.normalizeLevel + 13) % 25;
  other.endSilenceLength = (s.endSilenceLength + 11) % 21;
  return other;
}

void Save(const TrimSettings& settings, const char* what) {
  try {
    SaveSettingsFile(settings);
  } catch (const SettingsWriteError&) {
    Require(false, std::string("the save of ") + what + " failed on a writable file");
  }
}

// Nothing but the settings file is left in the directory (no temporary file of a save).
void CheckOnlyTheSettingsFile(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    Require(entry.path().filename() == "Quorvel.ini",
            "a save left " + entry.path().filename().string() + " behind");
  }
}

}  // namespace

void FuzzSettingsFile(const uint8_t* data, size_t size) {
  const std::string dir = ScratchDir() + "/settings";
  ::mkdir(dir.c_str(), 0700);
  WorkingDirectory inside(dir);
  const std::vector<uint8_t> bytes(data, data + size);
  WriteWholeFile(kWorkingDirectorySettingsFile, bytes);

  const TrimSettings loaded = LoadSettingsFile();
  Require(IsInRange(loaded), "a loaded setting lies outside its range");
  Require(ReadWholeFile(kWorkingDirectorySettingsFile) == bytes,
          "loading changed the settings file");

  // What is saved is what the next load reads, whatever else the file holds.
  Save(loaded, "the loaded settings");
  const std::vector<uint8_t> once = ReadWholeFile(kWorkingDirectorySettingsFile);
  Require(LoadSettingsFile() == loaded, "the loaded settings do not survive a save");
  // A save touches only the lines of its keys, so saving the same settings again changes nothing.
  Save(loaded, "the same settings again");
  const std::vector<uint8_t> twice = ReadWholeFile(kWorkingDirectorySettingsFile);
  Trace("after the first save:\n" + std::string(once.begin(), once.end()) +
        "\nafter the second save:\n" + std::string(twice.begin(), twice.end()));
  Require(twice == once, "saving the same settings again changed the file");

  const TrimSettings other = OtherSettings(loaded);
  Save(other, "changed settings");
  Require(LoadSettingsFile() == other, "changed settings do not survive a save");
  CheckOnlyTheSettingsFile(dir);
}

}  // namespace quorvel::fuzz
