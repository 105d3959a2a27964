// SPDX-License-Identifier: MIT
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

#include "platform/file_attributes.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "platform/posix_file.h"
#include "settings/ini_document.h"
#include "settings/settings_location.h"

namespace quorvel {
namespace {

struct SettingsKey {
  const char* section;
  const char* name;
  bool TrimSettings::*flag;       // set for a Boolean key
  int32_t TrimSettings::*number;  // set for an Integer key
};

// The 28 keys, in the order in which they are read and written.
const std::array<SettingsKey, 28> kKeys = {{
    {"Trim", "TrimBegin", &TrimSettings::trimBegin, nullptr},
    {"Trim", "CompactFile", &TrimSettings::compactFile, nullptr},
    {"Trim", "TrimEnd", &TrimSettings::trimEnd, nullptr},
    {"Trim", "TruncateFile", &TrimSettings::truncateFile, nullptr},
    {"Trim", "TrimBeginLengthScan", nullptr, &TrimSettings::trimBeginLengthScan},
    {"Trim", "TrimEndLengthScan", nullptr, &TrimSettings::trimEndLengthScan},
    {"Trim", "TrimBeginLengthZSi", nullptr, &TrimSettings::trimBeginLengthZSi},
    {"Trim", "TrimEndLengthZSi", nullptr, &TrimSettings::trimEndLengthZSi},
    {"Trim", "RemoveRemnants", &TrimSettings::removeRemnants, nullptr},
    {"Norm", "Normalize", &TrimSettings::normalize, nullptr},
    {"Norm", "NormalizeLevel", nullptr, &TrimSettings::normalizeLevel},
    {"Norm", "Track2352", &TrimSettings::track2352, nullptr},
    {"Norm", "EndSilenceLength", nullptr, &TrimSettings::endSilenceLength},
    {"Norm", "NormalizeMode", nullptr, &TrimSettings::normalizeMode},
    {"Norm", "LoudnessTarget", nullptr, &TrimSettings::loudnessTarget},
    {"Norm", "TruePeakLimit", nullptr, &TrimSettings::truePeakLimit},
    {"Norm", "AlbumGain", &TrimSettings::albumGain, nullptr},
    {"Silence", "SilenceIsDigital", &TrimSettings::silenceIsDigital, nullptr},
    {"Silence", "SilenceLevel", nullptr, &TrimSettings::silenceLevel},
    {"Silence", "Detection", nullptr, &TrimSettings::silenceDetection},
    {"Silence", "DetectionWindow", nullptr, &TrimSettings::detectionWindow},
    {"Silence", "FadeLength", nullptr, &TrimSettings::fadeLength},
    {"Silence", "KeepMargin", nullptr, &TrimSettings::keepMargin},
    {"Safety", "SafeAgainstPowerLoss", &TrimSettings::safeAgainstPowerLoss, nullptr},
    {"Safety", "UndoSpace", nullptr, &TrimSettings::undoSpace},
    {"Safety", "KeepFileTime", &TrimSettings::keepFileTime, nullptr},
    {"Metadata", "KeepMetadata", &TrimSettings::keepMetadata, nullptr},
    {"Metadata", "WriteReplayGain", &TrimSettings::writeReplayGain, nullptr},
}};

// ---- Reading the file ----

enum class ReadStatus { kRead, kMissing, kFailed };

// Reads a regular file whole; an IoError when it can't be opened or read, and when it is anything
// else (a directory, a pipe).
void ReadWholeRegularFile(const std::string& path, std::string& bytes, struct stat& info) {
  PosixFile file;
  file.OpenWith(path, O_RDONLY | O_NONBLOCK);
  info = file.Stat();
  if (!S_ISREG(info.st_mode)) throw IoError(kIoAccessDenied, "Not a regular file");
  char buffer[8192];
  for (size_t got;
       (got = file.ReadSomeAt(static_cast<int64_t>(bytes.size()), buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, got);
  }
  file.Close();
}

// The same as a status: only a missing file is Missing, every other failure is Failed.
ReadStatus ReadRegularFile(const std::string& path, std::string& bytes, struct stat& info) {
  try {
    ReadWholeRegularFile(path, bytes, info);
  } catch (const IoError& error) {
    return error.Errno() == ENOENT ? ReadStatus::kMissing : ReadStatus::kFailed;
  }
  return ReadStatus::kRead;
}

void ReadKeys(const IniDocument& ini, TrimSettings& settings) {
  const TrimSettings defaults = DefaultSettings();
  for (const SettingsKey& key : kKeys) {
    const std::string text = ini.Value(key.section, key.name).value_or("");
    if (key.flag != nullptr) {
      settings.*key.flag = ParseSettingsInteger(text, defaults.*key.flag ? 1 : 0) != 0;
    } else {
      settings.*key.number = ParseSettingsInteger(text, defaults.*key.number);
    }
  }
}

// The settings a file's text holds: missing or unreadable keys take their defaults, values
// outside their lists or ranges are replaced by the key's default.
TrimSettings SettingsOfText(const std::string& bytes) {
  TrimSettings settings = DefaultSettings();
  ReadKeys(IniDocument(bytes), settings);
  ReplaceOutOfRange(settings);
  return settings;
}

// ---- Writing the file ----

std::string ValueText(const SettingsKey& key, const TrimSettings& settings) {
  if (key.flag != nullptr) return settings.*key.flag ? "1" : "0";
  return std::to_string(settings.*key.number);
}

// The existing file's text with the keys set; nothing else of it changes.
std::string MergedContent(const std::string& old, const TrimSettings& settings) {
  IniDocument ini(old);
  for (const SettingsKey& key : kKeys)
    ini.SetValue(key.section, key.name, ValueText(key, settings));
  return ini.Text();
}

// The file to replace: the settings file, or what it links to.
std::string SaveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) throw SettingsWriteError(path);
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// The new file gets the old one's mode and, where we may, its owner; a new settings file gets
// the mode that creating it would give.
void TakeOverAttributes(PosixFile& file, const struct stat* old) {
  if (old == nullptr) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    file.SetMode(0666 & ~mask);
    return;
  }
  if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
    try {
      file.SetOwner(old->st_uid, old->st_gid);
    } catch (const IoError& error) {
      // A user may not give a file away; the saved file is then theirs.
      if (error.Errno() != EPERM) throw;
    }
  }
  file.SetMode(old->st_mode & 07777);
}

// Writes `bytes` at the start of a new file; a write that stopped short is taken up where it
// stopped (a write that moves nothing is a full disk).
void WriteAll(PosixFile& file, std::string_view bytes) {
  int64_t position = 0;
  while (!bytes.empty()) {
    const size_t written = file.WriteSomeAt(position, bytes.data(), bytes.size());
    if (written == 0) throw IoError(kIoDiskFull);
    bytes.remove_prefix(written);
    position += static_cast<int64_t>(written);
  }
}

// A new file next to `target` with a name of its own (never an existing one, never through a
// link); its path is returned.
std::string CreateTemporary(const std::string& target, PosixFile& file) {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x", random() & 0xFFFFFF);
    const std::string temp = target + suffix;
    try {
      file.Create(temp, S_IRUSR | S_IWUSR);
      return temp;
    } catch (const IoError& error) {
      if (error.Errno() != EEXIST || attempt == 100) throw;
    }
  }
}

// Writes a temporary file next to the target and renames it over the target. On any failure
// the temporary file is removed and the target is as it was.
void ReplaceFile(const std::string& target, const std::string& content, const struct stat* old,
                 const std::string& path) {
  PosixFile file;
  std::string temp;
  try {
    temp = CreateTemporary(target, file);
  } catch (const IoError&) {
    throw SettingsWriteError(path);
  }
  try {
    // The new file is on the disk before its name replaces the old one, so that a crash leaves
    // one whole file or the other.
    TakeOverAttributes(file, old);
    WriteAll(file, content);
    file.Sync();
    file.Close();
    if (file_calls::Replace(temp.c_str(), target.c_str()) != 0) throw IoError::FromErrno(errno);
  } catch (const IoError&) {
    file.CloseQuietly();
    file_calls::Unlink(temp.c_str());
    throw SettingsWriteError(path);
  }
}

}  // namespace

SettingsWriteError::SettingsWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path) {}

int32_t ParseSettingsInteger(const std::string& text, int32_t fallback) {
  std::string_view rest = text;
  int base = 10;
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    rest.remove_prefix(2);
    base = 16;
  } else if (rest.starts_with('$')) {
    rest.remove_prefix(1);
    base = 16;
  }
  bool negative = false;
  if (base == 10 && (rest.starts_with('+') || rest.starts_with('-'))) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  // The digits alone (from_chars of an unsigned type takes no sign), all of the rest.
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) return fallback;
  const int64_t limit = negative ? -int64_t{INT32_MIN} : INT32_MAX;
  if (magnitude > static_cast<uint64_t>(limit)) return fallback;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                       : static_cast<int64_t>(magnitude));
}

TrimSettings LoadSettingsFile() {
  std::string bytes;
  struct stat info {};
  // A file that is missing or can't be read gives the defaults, silently.
  if (ReadRegularFile(SettingsFilePath(), bytes, info) != ReadStatus::kRead) {
    return DefaultSettings();
  }
  return SettingsOfText(bytes);
}

TrimSettings LoadSettingsFrom(const std::string& path) {
  std::string bytes;
  struct stat info {};
  ReadWholeRegularFile(path, bytes, info);
  return SettingsOfText(bytes);
}

void SaveSettingsFile(const TrimSettings& settings) {
  const std::string path = SettingsFilePath();
  if (path != kWorkingDirectorySettingsFile && !CreateSettingsFolder(path)) {
    throw SettingsWriteError(path);
  }
  const std::string target = SaveTarget(path);
  std::string old;
  struct stat oldInfo {};
  const ReadStatus status = ReadRegularFile(target, old, oldInfo);
  // What can't be read can't be kept; and a file we may not write is not replaced behind its back,
  // by the same read-only rule as WAV files (root included).
  if (status == ReadStatus::kFailed) throw SettingsWriteError(path);
  if (status == ReadStatus::kRead && (FileAttributes(target) & kAttributeReadOnly) != 0) {
    throw SettingsWriteError(path);
  }
  ReplaceFile(target, MergedContent(old, settings),
              status == ReadStatus::kRead ? &oldInfo : nullptr, path);
}

}  // namespace quorvel
