#include "settings/settings_file.h"

#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel {
namespace {

struct SettingsKey {
  const char* section;
  const char* name;
  bool TrimSettings::*flag;       // set for a Boolean key
  int32_t TrimSettings::*number;  // set for an Integer key
};

// The 15 keys, in the order in which they are read and written.
const std::array<SettingsKey, 15> kKeys = {{
    {"Trim", "TrimBegin", &TrimSettings::trimBegin, nullptr},
    {"Trim", "CompactFile", &TrimSettings::compactFile, nullptr},
    {"Trim", "TrimEnd", &TrimSettings::trimEnd, nullptr},
    {"Trim", "TruncateFile", &TrimSettings::truncateFile, nullptr},
    {"Trim", "TrimBeginLengthScan", nullptr, &TrimSettings::trimBeginLengthScan},
    {"Trim", "TrimEndLengthScan", nullptr, &TrimSettings::trimEndLengthScan},
    {"Trim", "TrimBeginLengthZSi", nullptr, &TrimSettings::trimBeginLengthZSi},
    {"Trim", "TrimEndLengthZSi", nullptr, &TrimSettings::trimEndLengthZSi},
    {"Norm", "Normalize", &TrimSettings::normalize, nullptr},
    {"Norm", "NormalizeLevel", nullptr, &TrimSettings::normalizeLevel},
    {"Norm", "Track2352", &TrimSettings::track2352, nullptr},
    {"Norm", "EndSilenceLength", nullptr, &TrimSettings::endSilenceLength},
    {"Silence", "SilenceIsDigital", &TrimSettings::silenceIsDigital, nullptr},
    {"Silence", "SilenceLevel", nullptr, &TrimSettings::silenceLevel},
    {"Safety", "SafeAgainstPowerLoss", &TrimSettings::safeAgainstPowerLoss, nullptr},
}};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Duplicate keys are kept as they stand; a read takes the first of them.
constexpr bool kIsUtf8 = false;
constexpr bool kMultiKey = true;
constexpr bool kMultiLine = false;

// ---- Integer values ----

std::optional<int64_t> DigitsValue(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > (int64_t{1} << 32)) return std::nullopt;  // beyond every 32-bit value already
  }
  return value;
}

// ---- The file's text as the INI parser is to see it ----

enum class LineKind { kBlank, kComment, kSection, kKey, kGarbage };

// How the INI parser would take the line. It drops what it can't take (Garbage), and it
// mishandles a "[" without "]".
LineKind ClassifyLine(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return LineKind::kBlank;
  const std::string_view body = line.substr(start);
  if (body[0] == ';' || body[0] == '#') return LineKind::kComment;
  if (body[0] == '[') {
    return body.find(']') != std::string_view::npos ? LineKind::kSection : LineKind::kGarbage;
  }
  const size_t equals = body.find('=');
  return equals == std::string_view::npos || equals == 0 ? LineKind::kGarbage : LineKind::kKey;
}

// Lines end at "\r\n", "\n" or "\r", as for the INI parser.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

void TrimBlankLines(std::vector<std::string>& lines) {
  while (!lines.empty() && ClassifyLine(lines.back()) == LineKind::kBlank) lines.pop_back();
  size_t first = 0;
  while (first < lines.size() && ClassifyLine(lines[first]) == LineKind::kBlank) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
}

struct IniText {
  bool hasBom = false;
  std::string text;                        // what the INI parser reads
  std::vector<std::string> trailingLines;  // comments after the last section or key
};

// Prepares the file's text so that the INI parser keeps all of it: NUL bytes (which would end
// its text) are dropped, lines it can't take are kept as comments, and the comments after the
// last entry (which it would drop) are set aside to be written back after it.
IniText PrepareIniText(std::string raw) {
  IniText ini;
  if (raw.starts_with(kUtf8Bom)) {
    ini.hasBom = true;
    raw.erase(0, kUtf8Bom.size());
  }
  std::erase(raw, '\0');
  std::vector<std::string> lines = SplitLines(raw);
  size_t entryEnd = 0;  // one past the last section or key line
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineKind kind = ClassifyLine(lines[i]);
    if (kind == LineKind::kGarbage) lines[i] = ";" + lines[i];
    if (kind == LineKind::kSection || kind == LineKind::kKey) entryEnd = i + 1;
  }
  // A leading blank line keeps the opening comments with the first entry, where they stand,
  // instead of making them a "file comment" that is written apart from it.
  ini.text.push_back('\n');
  for (size_t i = 0; i < entryEnd; ++i) {
    ini.text += lines[i];
    ini.text += '\n';
  }
  ini.trailingLines.assign(lines.begin() + static_cast<std::ptrdiff_t>(entryEnd), lines.end());
  TrimBlankLines(ini.trailingLines);
  return ini;
}

// ---- Reading the file ----

enum class ReadStatus { kRead, kMissing, kFailed };

// Reads a regular file whole. Anything else (a directory, a pipe) counts as a failure, and so
// does a file that can't be opened or read; only a missing file is Missing.
ReadStatus ReadRegularFile(const std::string& path, std::string& bytes, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kFailed;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[8192];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return ok ? ReadStatus::kRead : ReadStatus::kFailed;
}

void LoadIni(CSimpleIniA& ini, const std::string& bytes) {
  if (ini.LoadData(PrepareIniText(bytes).text) < 0) ini.Reset();
}

void ReadKeys(const CSimpleIniA& ini, TrimSettings& settings) {
  const TrimSettings defaults = DefaultSettings();
  for (const SettingsKey& key : kKeys) {
    const std::string text = ini.GetValue(key.section, key.name, "");
    if (key.flag != nullptr) {
      settings.*key.flag = ParseSettingsInteger(text, defaults.*key.flag ? 1 : 0) != 0;
    } else {
      settings.*key.number = ParseSettingsInteger(text, defaults.*key.number);
    }
  }
}

// ---- Writing the file ----

std::string ValueText(const SettingsKey& key, const TrimSettings& settings) {
  if (key.flag != nullptr) return settings.*key.flag ? "1" : "0";
  return std::to_string(settings.*key.number);
}

// The existing file's content with the 15 keys set; duplicates of a key become its one entry.
std::string MergedContent(const std::string& old, const TrimSettings& settings) {
  const IniText text = PrepareIniText(old);
  CSimpleIniA ini(kIsUtf8, kMultiKey, kMultiLine);
  ini.SetSpaces(false);
  if (ini.LoadData(text.text) < 0) throw SettingsWriteError();
  for (const SettingsKey& key : kKeys) {
    const std::string value = ValueText(key, settings);
    if (ini.SetValue(key.section, key.name, value.c_str(), nullptr, /*forceReplace=*/true) < 0) {
      throw SettingsWriteError();
    }
  }
  std::string content;
  if (ini.Save(content, /*addSignature=*/false) < 0) throw SettingsWriteError();
  if (!text.trailingLines.empty()) content += "\n";
  for (const std::string& line : text.trailingLines) {
    content += line;
    content += '\n';
  }
  if (text.hasBom) {
    content.insert(0, kUtf8Bom);
  } else if (content.starts_with(kUtf8Bom)) {
    // A signature that stood after blank lines would now open the file and be read as its
    // signature next time; a blank line keeps it where it means what it meant.
    content.insert(content.begin(), '\n');
  }
  return content;
}

// The file to replace: the settings file, or what it links to.
std::string SaveTarget() {
  struct stat info {};
  if (::lstat(kSettingsFileName, &info) != 0 || !S_ISLNK(info.st_mode)) return kSettingsFileName;
  char* resolved = ::realpath(kSettingsFileName, nullptr);
  if (resolved == nullptr) throw SettingsWriteError();
  std::string target = resolved;
  std::free(resolved);
  return target;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The new file gets the old one's mode and, where we may, its owner; a new settings file gets
// the mode that creating it would give.
bool TakeOverAttributes(int fd, const struct stat* old) {
  if (old == nullptr) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0;
  }
  if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
      ::fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) {
    // A user may not give a file away; the saved file is then theirs.
    return false;
  }
  return ::fchmod(fd, old->st_mode & 07777) == 0;
}

// Writes a temporary file next to the target and renames it over the target. On any failure
// the temporary file is removed and the target is as it was.
void ReplaceFile(const std::string& target, const std::string& content, const struct stat* old) {
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw SettingsWriteError();
  bool ok = TakeOverAttributes(fd, old) && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    throw SettingsWriteError();
  }
}

}  // namespace

SettingsWriteError::SettingsWriteError()
    : std::runtime_error(std::string("Unable to write to ") + kSettingsFileName) {}

int32_t ParseSettingsInteger(const std::string& text, int32_t fallback) {
  std::string_view rest = text;
  bool hex = false;
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    rest.remove_prefix(2);
    hex = true;
  } else if (!rest.empty() && rest[0] == '$') {
    rest.remove_prefix(1);
    hex = true;
  }
  if (hex) {
    const std::optional<int64_t> value = DigitsValue(rest, 16);
    return value && *value <= INT32_MAX ? static_cast<int32_t>(*value) : fallback;
  }
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  const std::optional<int64_t> value = DigitsValue(rest, 10);
  if (!value) return fallback;
  const int64_t signedValue = negative ? -*value : *value;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return fallback;
  return static_cast<int32_t>(signedValue);
}

TrimSettings LoadSettingsFile() {
  TrimSettings settings = DefaultSettings();
  std::string bytes;
  struct stat info {};
  // A file that is missing or can't be read gives the defaults, silently.
  if (ReadRegularFile(kSettingsFileName, bytes, info) != ReadStatus::kRead) return settings;
  CSimpleIniA ini(kIsUtf8, kMultiKey, kMultiLine);
  LoadIni(ini, bytes);
  ReadKeys(ini, settings);
  ReplaceOutOfRange(settings);
  return settings;
}

void SaveSettingsFile(const TrimSettings& settings) {
  const std::string target = SaveTarget();
  std::string old;
  struct stat oldInfo {};
  const ReadStatus status = ReadRegularFile(target, old, oldInfo);
  // What can't be read can't be kept; and a file we may not write is not replaced behind its back.
  // A file without write permission for anyone is read-only for every user, root included, as
  // WAV files are.
  if (status == ReadStatus::kFailed) throw SettingsWriteError();
  if (status == ReadStatus::kRead &&
      ((oldInfo.st_mode & 0222) == 0 ||
       ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
    throw SettingsWriteError();
  }
  ReplaceFile(target, MergedContent(old, settings),
              status == ReadStatus::kRead ? &oldInfo : nullptr);
}

}  // namespace quorvel
