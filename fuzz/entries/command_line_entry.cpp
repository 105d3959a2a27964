// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/command_line_parser.h"
#include "batch/setting_options.h"
#include "fuzz_check.h"
#include "fuzz_entries.h"
#include "job/trim_job.h"
#include "quiet_host.h"
#include "scratch_dir.h"

namespace quorvel::fuzz {
namespace {

const char* const kBatchLetters = "BCENTXbcentx";

struct FixtureFile {
  const char* name;
  std::vector<uint8_t> bytes;
  mode_t mode;
};

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A canonical 16-bit stereo WAV file: silence, a tone, silence.
std::vector<uint8_t> SmallWav(uint32_t frames) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  PutLe(out, 36 + 4 * frames, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, 2, 2);
  PutLe(out, 44100, 4);
  PutLe(out, 44100 * 4, 4);
  PutLe(out, 4, 2);
  PutLe(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(out, 4 * frames, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const bool loud = i >= frames / 4 && i < frames - frames / 4;
    PutLe(out, loud ? 0x1234 : 0, 2);
    PutLe(out, loud ? 0xE000 : 0, 2);
  }
  return out;
}

// The files the batch pattern can find: WAV files of two cases, one read-only, a hidden one,
// a broken one and a text file (and a directory, which must never match).
const std::vector<FixtureFile>& Fixtures() {
  static const std::vector<FixtureFile> files = {
      {"a.wav", SmallWav(200), 0644},
      {"B.WAV", SmallWav(300), 0644},
      {"c d.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}, 0644},
      {"notes.txt", {'h', 'i', '\n'}, 0644},
      {"r.wav", SmallWav(100), 0444},
      {".hidden.wav", SmallWav(150), 0644},
  };
  return files;
}

void PrepareBatchDir(const std::string& dir) {
  ::mkdir(dir.c_str(), 0700);
  ::mkdir((dir + "/sub.wav").c_str(), 0700);
  for (const FixtureFile& file : Fixtures()) {
    const std::string path = dir + "/" + file.name;
    ::chmod(path.c_str(), 0644);
    WriteWholeFile(path, file.bytes);
    ::chmod(path.c_str(), file.mode);
  }
}

// A switch word starts with "-", or is "/" or "/" and one character; any other word is a
// file-name word (a longer one that starts with "/" is a pattern from the root).
bool IsSwitchWord(const std::string& word) {
  return !word.empty() && (word[0] == '-' || (word[0] == '/' && word.size() <= 2));
}

// Words separated by NUL bytes. No word can name a file outside the batch directory: every "/"
// but the first character of a switch word becomes "_", and a file-name word that starts with
// "/" starts at the batch directory instead of the root.
std::vector<std::string> WordsFrom(const uint8_t* data, size_t size, const std::string& dir) {
  std::vector<std::string> words;
  if (size == 0) return words;
  std::string word;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0) {
      word.push_back(static_cast<char>(data[i]));
      continue;
    }
    if (IsSwitchWord(word)) {
      // Not even a switch's value may hold a path, should the parser ever take it for one.
      std::replace(word.begin() + 1, word.end(), '/', '_');
    } else {
      const bool fromRoot = !word.empty() && word[0] == '/';
      if (fromRoot) word.erase(0, 1);
      std::replace(word.begin(), word.end(), '/', '_');
      if (fromRoot) word = dir + "/" + word;
      // ".." is a folder outside the batch directory, which --open would take the files of.
      if (word == ".." || word.ends_with("/..")) word += "_";
    }
    words.push_back(word);
    word.clear();
  }
  return words;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "*" and "?" without regard to ASCII case, by dynamic programming over both texts.
bool Matches(const std::string& name, const std::string& pattern) {
  std::vector<bool> row(name.size() + 1, false);
  row[0] = true;
  for (const char p : pattern) {
    std::vector<bool> next(name.size() + 1, false);
    if (p == '*') {
      bool any = false;
      for (size_t n = 0; n <= name.size(); ++n) next[n] = any = any || row[n];
    } else {
      for (size_t n = 1; n <= name.size(); ++n) {
        next[n] = row[n - 1] && (p == '?' || LowerAscii(p) == LowerAscii(name[n - 1]));
      }
    }
    row.swap(next);
  }
  return row[name.size()];
}

bool IsLongOption(const std::string& word) {
  return word.size() > 2 && word[0] == '-' && word[1] == '-';
}

bool IsKnownLongOption(const std::string& word) {
  return word == "--help" || word == "--version" || word == "--dry-run" || word == "--open";
}

// Whether a word before "--" is a setting option or --settings: the model below leaves those
// (their values, what they set) to the unit tests, and only the batch's own checks hold then.
bool SetsSettings(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    bool off = false;
    if (word.starts_with("--settings") || FindSettingOption(word, off) != nullptr) return true;
  }
  return false;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void CheckParse(const std::vector<std::string>& words, const CommandLine& line,
                const CharSet& allowed) {
  for (int c = 0; c < 256; ++c) {
    if (line.switchesSeen.Contains(static_cast<char>(c))) {
      Require(allowed.Contains(static_cast<char>(c)), "a letter seen that is not allowed");
    }
  }
  // The file words before the refused word, the help or the version (or all of them), whole and
  // in order.
  std::vector<std::string> files;
  std::string refused;
  bool ended = false;
  bool stopped = false;
  for (const std::string& word : words) {
    if (ended || !IsSwitchWord(word)) {
      files.push_back(word);
      continue;
    }
    if (word == "--") {
      ended = true;
      continue;
    }
    if (IsLongOption(word)) {
      if (!IsKnownLongOption(word)) refused = word;
      stopped = word == "--help" || word == "--version";
    } else if (word.size() == 1) {
      refused = word;
    } else if (word[1] == 'h') {
      stopped = true;
    } else if (!allowed.Contains(word[1])) {
      refused = std::string(1, word[1]);
    }
    if (!refused.empty() || stopped) break;
  }
  Require(line.refused == refused, "the refused text is not that of the first bad word");
  Require(line.fileArgs == files, "file words not kept whole and in order");
}

// The fixtures whose names match the pattern, in byte order, each after `folder`.
std::vector<std::string> FixtureMatches(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> found;
  for (const FixtureFile& file : Fixtures()) {
    if (Matches(file.name, pattern)) found.push_back(folder + file.name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The paths the batch is to process, in order. Every word names something in the batch directory
// (its folder part, if any, is that directory). With --open each word is a path, and a folder
// stands for its ".wav" files: "." is the batch directory, any other folder is sub.wav, which
// holds none. Otherwise a word that names a file is that file, any other is a pattern, and a
// path is taken once, at its first place.
std::vector<std::string> ExpectedPaths(const CommandLine& line, bool& someUnmatched) {
  std::vector<std::string> paths;
  someUnmatched = false;
  for (const std::string& word : line.fileArgs) {
    const std::string name = word.substr(word.find_last_of('/') + 1);
    std::vector<std::string> found;
    if (line.open) {
      if (!IsDirectory(word)) {
        found.push_back(word);
      } else if (name == ".") {
        found = FixtureMatches(word + "/", "*.wav");
      }
    } else if (IsRegular(word)) {
      found.push_back(word);
    } else {
      found = FixtureMatches(word.substr(0, word.size() - name.size()), name);
    }
    if (found.empty()) someUnmatched = true;
    for (const std::string& path : found) {
      if (line.open || std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(path);
      }
    }
  }
  return paths;
}

// Whether an entry's title says its file went through (cleaned, or nothing to do; for a dry run,
// what a run would do).
bool WentThrough(const FileReport& report) {
  return report.outcome == FileOutcome::kCleaned || report.outcome == FileOutcome::kNothingToDo ||
         report.outcome == FileOutcome::kPreviewed || report.outcome == FileOutcome::kRecovered;
}

void CheckBatch(const CommandLine& line, const BatchOutcome& outcome, const QuietHost& host,
                const TrimSettings& before, const TrimSettings& live, const TrimJob& job) {
  Require(!job.Busy(), "a file is still open after the batch");
  if (line.refused.empty() && (line.help || line.version)) {
    Require(outcome.result == BatchOutcome::Kind::kInformation, "the help or version not shown");
    Require(host.titles.empty() && host.starts.empty() && live == before,
            "the help or version ran something");
    return;
  }
  if (!line.refused.empty() || line.fileArgs.empty()) {
    Require(outcome.result == BatchOutcome::Kind::kUsageError, "a bad command line ran");
    const std::string error =
        !line.refused.empty()
            ? "****** Quorvel batch error: Unknown parameter \"" + line.refused + "\""
            : "****** Quorvel batch error: invalid number of parameters.";
    Require(outcome.helpText.rfind(error + "\n\nCommand line options:\n", 0) == 0,
            "the help text does not start with its error line");
    Require(host.titles.empty() && host.starts.empty(), "a bad command line logged something");
    Require(live == before, "a bad command line changed the settings");
    return;
  }
  bool someUnmatched = false;
  const std::vector<std::string> expected = ExpectedPaths(line, someUnmatched);
  size_t first = 0;
  if (line.open) {
    Require(live == before, "--open changed the settings");
    Require(outcome.stayOpen, "--open does not keep the window open");
  } else {
    Require(host.starts.size() == 1 && host.starts[0].fileWords == line.fileArgs &&
                !host.starts[0].open,
            "the batch does not start with its file words");
    const CharSet& seen = line.switchesSeen;
    Require(live.trimBegin == !seen.Contains('b') && live.trimEnd == !seen.Contains('e') &&
                live.compactFile == seen.Contains('C') &&
                live.truncateFile == !seen.Contains('t') && live.normalize == seen.Contains('N'),
            "the switches did not set the five settings");
    Require(host.starts[0].settings == live, "the batch does not start with its settings");
    Require(host.titles.size() > 0 && host.details[0].size() == 1, "the batch has no entry");
    Require(outcome.stayOpen == seen.Contains('x'), "-x not followed");
    first = 1;
    if (expected.empty()) {
      Require(outcome.result == BatchOutcome::Kind::kNoFilesMatching,
              "nothing matched, yet it ran");
      Require(host.results.empty() && host.ends.size() == 1 && host.ends[0].noFilesMatching &&
                  host.titles.size() == 2,
              "the no-match entry is missing");
      Require(ExitStatusOf(outcome, host.verdict) == 1, "no match yet exit status not 1");
      return;
    }
  }
  Require(outcome.result == BatchOutcome::Kind::kProcessed, "the files were not processed");
  Require(host.titles.size() == expected.size() + first && host.results.size() == expected.size(),
          "not one entry per file");
  bool refused = false;
  for (size_t i = 0; i < expected.size(); ++i) {
    const FileReport& report = host.results[i];
    Require(report.path == expected[i] && report.finished,
            "the entries do not follow the files in their order");
    Require(report.preview == line.dryRun, "a dry run's file is no preview");
    refused = refused || !WentThrough(report);
  }
  const bool failed = refused || (!line.open && someUnmatched);
  Require(ExitStatusOf(outcome, host.verdict) == (failed ? 1 : 0),
          "the exit status does not tell the truth");
}

}  // namespace

void FuzzCommandLine(const uint8_t* data, size_t size) {
  const std::string dir = ScratchDir() + "/batch";
  ClearJournals();
  const std::vector<std::string> words = WordsFrom(data, size, dir);
  const CharSet allowed(kBatchLetters);
  const CommandLine line = ParseCommandLine(words, allowed);
  const bool modelled = !SetsSettings(words);
  if (modelled) CheckParse(words, line, allowed);

  for (const std::string& word : words) {
    Require(word.find('/', 1) == std::string::npos || word.rfind(dir + "/", 0) == 0,
            "a word could name a file outside the batch directory: " + word);
  }
  PrepareBatchDir(dir);
  WorkingDirectory inside(dir);
  TrimSettings live = DefaultSettings();
  live.trimBeginLengthScan = 2;
  live.trimEndLengthScan = 2;
  live.endSilenceLength = 3;
  const TrimSettings before = live;
  QuietHost host;
  TrimJob job(host);
  const BatchOutcome outcome = RunBatch(line, job, host, live);
  if (modelled) CheckBatch(line, outcome, host, before, live, job);
  // A file the job refused is as it was, and a dry run writes nothing at all.
  for (const FixtureFile& file : Fixtures()) {
    bool untouched = line.dryRun;
    for (const FileReport& report : host.results) {
      if (LogNameOfPath(report.path) == file.name && !WentThrough(report)) untouched = true;
    }
    if (untouched) Require(ReadWholeFile(file.name) == file.bytes, "a refused file changed");
  }
}

}  // namespace quorvel::fuzz
