// SPDX-License-Identifier: MIT
#include "console/recover_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "batch/exit_status.h"
#include "console/console_host.h"
#include "job/journal_format.h"
#include "job/recovery.h"
#include "platform/io_error.h"
#include "platform/posix_file.h"

namespace quorvel {
namespace {

// Why `path` is no journal that the command can take, or nothing when it is a regular file that
// begins as a journal does (of this version or another: loading it tells what else is wrong with
// it, and the entry says so). Only reads.
std::optional<std::string> NotAJournal(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::string("it can't be found (") + IoError::FromErrno(errno).what() + ")";
  }
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  // A journal is never reached through a link: its folder refuses them too.
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  std::array<char, 8> magic{};
  try {
    PosixFile file;
    file.OpenForReading(path, O_NOFOLLOW);
    if (file.ReadSomeAt(0, magic.data(), magic.size()) != magic.size() ||
        (magic != kHeadMagic && !IsOtherJournalVersion(magic))) {
      return "it does not begin as a journal of Quorvel does";
    }
  } catch (const IoError& error) {
    return std::string("it can't be read (") + error.what() + ")";
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> RunRecoverCommand(const std::vector<std::string>& words, std::FILE* out,
                                     std::FILE* err) {
  if (words.empty() || words.front() != "--recover") return std::nullopt;
  if (words.size() != 3) {
    std::fputs(
        "quorvel: --recover takes a journal and the file it is for: quorvel --recover "
        "JOURNAL FILE\n",
        err);
    return kExitUsage;
  }
  // A word that names no journal is a mistake of the command line: FILE is not even opened.
  if (const std::optional<std::string> why = NotAJournal(words[1])) {
    std::fprintf(err, "quorvel: --recover: %s is not a journal: %s; nothing was written\n",
                 words[1].c_str(), why->c_str());
    return kExitUsage;
  }
  // The one line on `err` is the command's own.
  ConsoleHost host(out, nullptr, ProgressBar::kHidden);
  const RecoveryResult result = RecoverJournalInto(words[1], words[2], host);
  host.Finish();
  if (result == RecoveryResult::kCompleted) return kExitProcessed;
  std::fprintf(err, "quorvel: %s: Not recovered!\n", words[2].c_str());
  return kExitFailed;
}

}  // namespace quorvel
