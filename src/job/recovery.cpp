// SPDX-License-Identifier: MIT
#include "job/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/wav_file.h"
#include "job/edit_journal.h"
#include "job/journal_location.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "platform/posix_file.h"

namespace quorvel {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> JournalNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(directory.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (EndsWith(name, kJournalSuffix) || EndsWith(name, kUnfinishedSuffix)) {
      names.push_back(name);
    }
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the journal of another path, for the same inode, fits the file at `path`: the file
// was moved after its edit was interrupted. An inode number that went to a new file does not fit.
bool IsMovedHere(const std::string& journalPath, const std::string& path) {
  EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  if (!loaded.journal) return loaded.busy;
  try {
    return loaded.journal->CheckFileAt(path, loaded.resume).empty();
  } catch (const IoError&) {
    return true;  // can't tell: safer to leave the file alone
  }
}

RecoveryResult Refuse(JobHost& host, const std::string& reason, const std::string& journalPath) {
  host.LogDetail("An interrupted edit was not applied: " + reason +
                 ". Nothing was written; its journal is kept as " + journalPath + ".");
  return RecoveryResult::kRefused;
}

RecoveryResult Recover(EditJournal::Loaded& loaded, const std::string& journalPath, JobHost& host) {
  if (!loaded.refusal.empty()) return Refuse(host, loaded.refusal, journalPath);
  EditJournal& journal = *loaded.journal;
  WavFile wav;
  try {
    const std::string mismatch = journal.CheckFile(loaded.resume);
    if (!mismatch.empty()) return Refuse(host, mismatch, journalPath);
    wav.Resume(journal.FilePath(), journal.StateAt(loaded.resume));
    // Opened again, now for writing: it must still be the file that was checked.
    if (!journal.IsEditedFile(wav.FileStat())) {
      wav.Abandon();
      return Refuse(host, "the file was moved or replaced", journalPath);
    }
    CarryOutEdit(wav, journal, loaded.resume);
  } catch (const IoError& error) {
    wav.Abandon();
    host.LogDetail(std::string("An interrupted edit could not be completed (") + error.what() +
                   "); it is tried again at the next start.");
    return RecoveryResult::kFailed;
  }
  host.LogDetail("An interrupted edit was completed from its journal.");
  return RecoveryResult::kCompleted;
}

// The result of a recovery in an entry of its own.
FileResult RecoveryResultOf(const std::string& filePath, bool recovered) {
  FileResult result;
  result.outcome = recovered ? FileOutcome::kRecovered : FileOutcome::kNotRecovered;
  result.path = filePath;
  return result;
}

// A preview writes nothing: the journal's edit is only named.
void ReportPending(const std::string& journalPath, JobHost& host) {
  const EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  if (loaded.busy) return;
  host.LogFileEntry(LogNameOfPath(loaded.filePath.empty() ? journalPath : loaded.filePath));
  host.LogDetail("An interrupted edit is pending (journal " + journalPath +
                 "); the next start that is not a preview finishes it.");
  host.LogAppendToEntry("Not recovered!");
  host.FileFinished(RecoveryResultOf(loaded.filePath, false));
  host.EntryComplete();
}

}  // namespace

RecoveryResult RecoverJournal(const std::string& journalPath, JobHost& host, bool ownEntry) {
  EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  if (loaded.busy) {
    if (!ownEntry) host.LogDetail("Another Quorvel is editing this file.");
    return RecoveryResult::kBusy;
  }
  if (ownEntry) {
    host.LogFileEntry(LogNameOfPath(loaded.filePath.empty() ? journalPath : loaded.filePath));
  }
  const RecoveryResult result = Recover(loaded, journalPath, host);
  if (ownEntry) {
    const bool recovered = result == RecoveryResult::kCompleted;
    host.LogAppendToEntry(recovered ? "Recovered." : "Not recovered!");
    host.FileFinished(RecoveryResultOf(loaded.filePath, recovered));
    host.EntryComplete();
  }
  return result;
}

int RecoverInterruptedEdits(JobHost& host, bool mayWrite) {
  const std::string directory = JournalDirectory();
  int found = 0;
  for (const std::string& name : JournalNames(directory)) {
    const std::string path = directory + "/" + name;
    if (EndsWith(name, kUnfinishedSuffix)) {
      if (mayWrite) RemoveUnfinishedJournal(path);
    } else if (mayWrite) {
      RecoverJournal(path, host, true);
      ++found;
    } else {
      ReportPending(path, host);
      ++found;
    }
  }
  return found;
}

bool RecoverPendingEdit(const std::string& path, JobHost& host, bool mayWrite) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;  // opening it will say what is wrong
  std::string absolute;
  try {
    absolute = AbsolutePath(path);
  } catch (const IoError&) {
    return true;
  }
  const std::string directory = JournalDirectory();
  const std::string prefix = JournalPrefixFor(info.st_dev, info.st_ino);
  const std::string ownJournal = JournalPathFor(info.st_dev, info.st_ino, absolute);
  bool mayProcess = true;
  for (const std::string& name : JournalNames(directory)) {
    if (name.compare(0, prefix.size(), prefix) != 0 || !EndsWith(name, kJournalSuffix)) continue;
    const std::string journalPath = directory + "/" + name;
    if (journalPath == ownJournal && !mayWrite) {
      host.LogDetail(
          "An interrupted edit of this file is pending; it is finished at the next "
          "start (journal " +
          journalPath + ").");
      mayProcess = false;
    } else if (journalPath == ownJournal) {
      mayProcess =
          RecoverJournal(journalPath, host, false) == RecoveryResult::kCompleted && mayProcess;
    } else if (IsMovedHere(journalPath, path)) {
      host.LogDetail(
          "An interrupted edit of this file is pending under its former name; move it "
          "back there and start Quorvel again (journal " +
          journalPath + ").");
      mayProcess = false;
    }
  }
  return mayProcess;
}

}  // namespace quorvel
