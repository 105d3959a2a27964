// SPDX-License-Identifier: MIT
#include "job/journal_location.h"

#include "platform/private_folder.h"
#include "platform/user_folders.h"

namespace quorvel {
namespace {

// Without any home folder the journals still get a fixed place.
std::string StateHome() {
  const std::string state = XdgBaseFolder("XDG_STATE_HOME", ".local/state");
  return state.empty() ? "/.local/state" : state;
}

}  // namespace

std::string JournalDirectory() {
  return StateHome() + "/quorvel";
}

std::string MakeJournalDirectory() {
  const std::string directory = JournalDirectory();
  // Comes before the return, so a caller gets the path only once the folder has been made and
  // accepted.
  MakePrivateFolder(directory, kJournalFolderLabel);
  return directory;
}

bool JournalDirectoryExists() {
  return CheckPrivateFolder(JournalDirectory(), kJournalFolderLabel);
}

std::string UnfinishedJournalPath(const std::string& journalPath, pid_t maker) {
  const std::string suffix = kJournalSuffix;
  // The path must end in kJournalSuffix: its length is cut off without a comparison. For maker 42,
  // "a.journal" becomes "a.42.journal.new", so two processes write under different names.
  const std::string base = journalPath.substr(0, journalPath.size() - suffix.size());
  return base + "." + std::to_string(maker) + kUnfinishedSuffix;
}

}  // namespace quorvel
