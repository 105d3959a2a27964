// SPDX-License-Identifier: MIT
#include "job/recovery.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "engine/wav_file.h"
#include "job/edit_journal.h"
#include "job/edit_runner.h"
#include "job/journal_check.h"
#include "job/journal_location.h"
#include "job/trim_job.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

constexpr const char* kJournalBusyReason = "another Quorvel is editing this file";
constexpr const char* kPendingReason = "a preview writes nothing";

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

InterruptedEdit EditOfJournal(const std::string& journalPath) {
  InterruptedEdit edit;
  edit.journalPath = journalPath;
  return edit;
}

// Says that the edit was left as it was, and why; `edit` keeps the same for the file's result.
RecoveryResult Leave(InterruptedEdit& edit, RefusalCode refusal, const std::string& reason) {
  edit.applied = false;
  edit.refusal = refusal;
  edit.reason = reason;
  return refusal == RefusalCode::kRecoveryFailed ? RecoveryResult::kFailed
         : refusal == RefusalCode::kJournalBusy  ? RecoveryResult::kBusy
                                                 : RecoveryResult::kRefused;
}

// `journalPath` empty: there is no journal to keep.
RecoveryResult Refuse(JobHost& host, const std::string& reason, const std::string& journalPath,
                      InterruptedEdit& edit) {
  host.LogDetail("An interrupted edit was not applied: " + reason + ". Nothing was written" +
                 (journalPath.empty() ? "." : "; its journal is kept as " + journalPath + "."));
  edit.journalPath = journalPath;
  return Leave(edit, RefusalCode::kJournalRefused, reason);
}

// The journal is kept where it is, unless there is none.
std::string KeptJournal(const EditJournal::Loaded& loaded, const std::string& journalPath) {
  return loaded.missing ? std::string() : journalPath;
}

// The file may well be the journal's own (a disk that came back under another device number),
// but nothing shows it: the user is told what state it is in and how to finish it.
RecoveryResult RefuseUnproven(JobHost& host, const std::string& reason, EditJournal& journal,
                              const ResumePoint& point, const std::string& filePath,
                              InterruptedEdit& edit) {
  Refuse(host, reason, journal.JournalPath(), edit);
  edit.recoverCommand = "quorvel --recover " + journal.JournalPath() + " " + filePath;
  host.LogDetail("The edit of " + filePath + " " + DescribeStoppedEdit(journal.Head(), point) +
                 ". If it is the file that was being cleaned, \"" + edit.recoverCommand +
                 "\" checks its content and finishes the edit.");
  return Leave(edit, RefusalCode::kFileUnproven, reason);
}

std::string OpenFailure(const IoError& error) {
  return error.Code() == kIoFileNotFound
             ? "the file is no longer there"
             : std::string("the file can't be opened (") + error.what() + ")";
}

// Finishes the edit on the file at `path`, claimed by `claim`, once it fits the journal.
RecoveryResult FinishEdit(EditJournal::Loaded& loaded, const std::string& path, FileClaim& claim,
                          bool checkIdentity, JobHost& host, InterruptedEdit& edit) {
  EditJournal& journal = *loaded.journal;
  const std::string& journalPath = journal.JournalPath();
  WavFile wav;
  try {
    if (checkIdentity) {
      IdentityMatch match = IdentityMatch::kSame;
      const std::string other = CheckFileIdentity(journal.Head(), claim.File(), match);
      if (match == IdentityMatch::kUnproven) {
        return RefuseUnproven(host, other, journal, loaded.resume, path, edit);
      }
      if (!other.empty()) return Refuse(host, other, journalPath, edit);
    }
    const std::string mismatch =
        CheckFileContent(journal.Head(), loaded.resume, claim.File(), journal.HeadCommitWrites(),
                         journal.Sectors(), journal.Table());
    if (!mismatch.empty()) return Refuse(host, mismatch, journalPath, edit);
    wav.Resume(path, journal.StateAt(loaded.resume));
    journal.OpenFile(path);
    // Opened again, now for writing: it must still be the file that was checked.
    if (!claim.IsClaimed(wav.FileStat()) || !claim.IsClaimed(journal.File().Stat())) {
      wav.Abandon();
      return Refuse(host, "the file was moved or replaced", journalPath, edit);
    }
    CarryOutEdit(wav, journal, loaded.resume);
  } catch (const IoError& error) {
    edit.journalPath = journalPath;
    wav.Abandon();
    journal.Release();
    if (journal.Removed()) {
      // Only the sync of the journal's folder failed: the file is finished and synced.
      host.LogDetail(std::string("An interrupted edit was completed from its journal; the "
                                 "removal of the journal may not last a power cut (") +
                     error.what() + ").");
      edit.applied = true;
      return RecoveryResult::kCompleted;
    }
    host.LogDetail(std::string("An interrupted edit could not be completed (") + error.what() +
                   "); it is tried again at the next start.");
    return Leave(edit, RefusalCode::kRecoveryFailed,
                 std::string("it could not be completed (") + error.what() + ")");
  }
  host.LogDetail("An interrupted edit was completed from its journal.");
  edit = EditOfJournal(journalPath);
  edit.applied = true;
  return RecoveryResult::kCompleted;
}

RecoveryResult Recover(EditJournal::Loaded& loaded, const std::string& path, FileClaim* held,
                       bool checkIdentity, JobHost& host, InterruptedEdit& edit) {
  const std::string journalPath = loaded.journal ? loaded.journal->JournalPath() : std::string();
  if (!loaded.refusal.empty()) return RecoveryResult::kRefused;
  FileClaim own;
  FileClaim& claim = held != nullptr ? *held : own;
  if (held == nullptr) {
    try {
      if (!own.Take(path, FileAccess::kReadWrite)) {
        host.LogDetail("Another Quorvel is editing this file.");
        return Leave(edit, RefusalCode::kJournalBusy, kJournalBusyReason);
      }
    } catch (const IoError& error) {
      return Refuse(host, OpenFailure(error), journalPath, edit);
    }
  }
  return FinishEdit(loaded, path, claim, checkIdentity, host, edit);
}

std::string EntryNameOf(const EditJournal::Loaded& loaded, const std::string& journalPath) {
  return LogNameOfPath(loaded.filePath.empty() ? journalPath : loaded.filePath);
}

// The result of a recovery in an entry of its own.
FileResult RecoveryResultOf(const std::string& filePath, const InterruptedEdit& edit) {
  FileResult result;
  result.outcome = edit.applied ? FileOutcome::kRecovered : FileOutcome::kNotRecovered;
  result.path = filePath;
  result.refusal = edit.refusal;
  result.reason = edit.reason;
  result.interruptedEdit = edit;
  return result;
}

void CompleteEntry(JobHost& host, const std::string& filePath, const InterruptedEdit& edit) {
  host.LogAppendToEntry(edit.applied ? "Recovered." : "Not recovered!");
  host.FileFinished(RecoveryResultOf(filePath, edit));
  host.EntryComplete();
}

// A preview writes nothing: the journal's edit is only named.
void ReportPending(const std::string& journalPath, JobHost& host) {
  const EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  if (loaded.busy) return;
  host.LogFileEntry(EntryNameOf(loaded, journalPath));
  host.LogDetail("An interrupted edit is pending (journal " + journalPath +
                 "); the next start that is not a preview finishes it.");
  InterruptedEdit edit = EditOfJournal(journalPath);
  Leave(edit, RefusalCode::kPendingUntilRun, kPendingReason);
  CompleteEntry(host, loaded.filePath, edit);
}

// The journal folder can't be trusted or read: nothing in it is used, and the user is told.
void ReportUnusableFolder(const IoError& error, JobHost& host) {
  std::string text = error.what();
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  host.LogFileEntry(text);
  host.LogDetail("Interrupted edits are not looked for there until this is mended.");
  InterruptedEdit edit;
  Leave(edit, RefusalCode::kStateFolderUnusable, error.what());
  CompleteEntry(host, JournalDirectory(), edit);
}

}  // namespace

RecoveryResult RecoverJournal(const std::string& journalPath, JobHost& host, bool ownEntry,
                              FileClaim* held) {
  EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  if (loaded.busy) {
    if (!ownEntry) host.LogDetail("Another Quorvel is editing this file.");
    return RecoveryResult::kBusy;
  }
  if (ownEntry) host.LogFileEntry(EntryNameOf(loaded, journalPath));
  RecoveryResult result = RecoveryResult::kRefused;
  InterruptedEdit edit;
  if (!loaded.refusal.empty()) {
    result = Refuse(host, loaded.refusal, KeptJournal(loaded, journalPath), edit);
  } else {
    result = Recover(loaded, loaded.journal->FilePath(), held, true, host, edit);
  }
  if (ownEntry) CompleteEntry(host, loaded.filePath, edit);
  return result;
}

RecoveryResult RecoverJournalInto(const std::string& journalPath, const std::string& filePath,
                                  JobHost& host) {
  EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  host.LogFileEntry(LogNameOfPath(filePath));
  RecoveryResult result = RecoveryResult::kBusy;
  InterruptedEdit edit = EditOfJournal(journalPath);
  if (loaded.busy) {
    host.LogDetail("Another Quorvel is editing this file.");
    Leave(edit, RefusalCode::kJournalBusy, kJournalBusyReason);
  } else if (!loaded.refusal.empty()) {
    result = Refuse(host, loaded.refusal, KeptJournal(loaded, journalPath), edit);
  } else {
    result = Recover(loaded, filePath, nullptr, false, host, edit);
  }
  CompleteEntry(host, filePath, edit);
  return result;
}

int RecoverInterruptedEdits(JobHost& host, bool mayWrite, const std::function<bool()>& shouldStop) {
  try {
    if (!JournalDirectoryExists()) return 0;
  } catch (const IoError& error) {
    ReportUnusableFolder(error, host);
    return 0;
  }
  const std::string directory = JournalDirectory();
  int found = 0;
  for (const std::string& name : JournalNames(directory)) {
    // A signal: the edit in progress was finished; the others wait for the next start.
    if (shouldStop ? shouldStop() : host.ShouldStop()) break;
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

bool RecoverPendingEdit(const std::string& path, FileClaim& claim, JobHost& host, bool mayWrite,
                        std::optional<InterruptedEdit>* found) {
  try {
    if (!JournalDirectoryExists()) return true;
  } catch (const IoError&) {
    return true;  // said at the start; an edit then fails to write its journal and says why
  }
  const std::string directory = JournalDirectory();
  const std::string prefix = JournalPrefixOf(claim.Identity().inode);
  const std::string ownName = JournalNameOf(claim.Identity());
  const std::string ownStem = JournalStemOf(claim.Identity());
  bool mayProcess = true;
  // What the result tells: the edit that keeps the file from being processed, else one applied.
  const auto tell = [&](const InterruptedEdit& edit) {
    if (found != nullptr && (!*found || (*found)->applied)) *found = edit;
  };
  for (const std::string& name : JournalNames(directory)) {
    if (name.compare(0, prefix.size(), prefix) != 0 || !EndsWith(name, kJournalSuffix)) continue;
    const std::string journalPath = directory + "/" + name;
    EditJournal::Loaded loaded = EditJournal::Load(journalPath);
    if (loaded.busy) continue;  // the same inode number on another disk, being edited there
    if (!loaded.journal) {
      // A damaged journal that has this file's own name is this file's; so is one of another
      // format on its inode and file system (the rest of its name was made another way).
      if (name == ownName || (loaded.otherFormat && name.starts_with(ownStem))) {
        InterruptedEdit edit;
        Refuse(host, loaded.refusal, journalPath, edit);
        tell(edit);
        mayProcess = false;
      }
      continue;
    }
    IdentityMatch match = IdentityMatch::kSame;
    const std::string other = CheckFileIdentity(loaded.journal->Head(), claim.File(), match);
    if (match == IdentityMatch::kDifferent) continue;
    InterruptedEdit edit = EditOfJournal(journalPath);
    if (!mayWrite) {
      host.LogDetail(
          "An interrupted edit of this file is pending; it is finished at the next start "
          "that is not a preview (journal " +
          journalPath + ").");
      Leave(edit, RefusalCode::kPendingUntilRun, kPendingReason);
      mayProcess = false;
    } else if (match == IdentityMatch::kUnproven) {
      RefuseUnproven(host, other, *loaded.journal, loaded.resume, path, edit);
      mayProcess = false;
    } else if (!host.MayStartWriting()) {
      Leave(edit, RefusalCode::kBatchEnded, "an earlier file's error ended the batch");
      mayProcess = false;  // left for the next start
    } else {
      // Found by its identity: the file may have been moved or linked since; it is edited
      // where it is now.
      mayProcess =
          FinishEdit(loaded, path, claim, false, host, edit) == RecoveryResult::kCompleted &&
          mayProcess;
    }
    tell(edit);
  }
  return mayProcess;
}

}  // namespace quorvel
