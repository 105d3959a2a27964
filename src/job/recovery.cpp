// SPDX-License-Identifier: MIT
#include "job/recovery.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/wav_file.h"
#include "job/edit_journal.h"
#include "job/edit_runner.h"
#include "job/journal_check.h"
#include "job/journal_location.h"
#include "job/recovery_entry.h"
#include "job/undo_recovery.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

// Finishes edits that were cut off, working from the journals left in the journal folder. The scan
// at a start goes from each journal to the file path it records, while the check before a file is
// processed goes from a claimed file to the journals that match its inode and identity. These
// paths and the one where the user names the file meet in FinishEdit, which compares the content
// with the journal before CarryOutEdit runs. The file's claim has to be held from those checks
// until the edit ends. Outcomes travel back as a RecoveryResult, with the explanation already
// logged where it was found.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A folder that can't be opened gives an empty list, just like an empty folder. Finished and
// unfinished journals come back mixed, so the callers tell them apart by suffix.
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
  // readdir returns names in no fixed order; sorting keeps the order of recoveries and log entries
  // the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

InterruptedEdit EditOfJournal(const std::string& journalPath) {
  InterruptedEdit edit;
  edit.journalPath = journalPath;
  return edit;
}

// The edit was left as it was, for `refusal`.
RecoveryResult Leave(InterruptedEdit& edit, RefusalCode refusal) {
  edit.applied = false;
  edit.refusal = refusal;
  return refusal == RefusalCode::kRecoveryFailed ? RecoveryResult::kFailed
         : refusal == RefusalCode::kJournalBusy  ? RecoveryResult::kBusy
                                                 : RecoveryResult::kRefused;
}

// The journal does not fit its file, for `mismatch`: nothing is written and the journal is kept.
RecoveryResult Refuse(const JournalMismatch& mismatch, InterruptedEdit& edit) {
  edit.mismatch = mismatch;
  return Leave(edit, RefusalCode::kJournalRefused);
}

RecoveryResult Refuse(MismatchCode code, InterruptedEdit& edit) {
  return Refuse(JournalMismatch{.code = code}, edit);
}

// The file may well be the journal's own (a disk that came back under another device number),
// but nothing shows it: the user is told what state it is in and how to finish it.
RecoveryResult RefuseUnproven(const JournalMismatch& mismatch, EditJournal& journal,
                              const ResumePoint& point, const std::string& filePath,
                              InterruptedEdit& edit) {
  edit.mismatch = mismatch;
  edit.filePath = filePath;
  edit.stoppedAt = StoppedEditOf(journal.Head(), point);
  return Leave(edit, RefusalCode::kFileUnproven);
}

// Whether the file is checked to be the journal's own before its content is, or only its content
// (the user named the file, or it was found by its identity already).
enum class IdentityCheck { kCheck, kContentOnly };

JournalMismatch OpenFailure(const IoError& error) {
  if (error.Code() == kIoFileNotFound) return {.code = MismatchCode::kFileGone};
  return {
      .code = MismatchCode::kFileCantOpen, .errorCode = error.Code(), .errorText = error.what()};
}

// Finishes the edit on the file at `path`, claimed by `claim`, once it fits the journal.
RecoveryResult FinishEdit(EditJournal::Loaded& loaded, const std::string& path, FileClaim& claim,
                          IdentityCheck check, InterruptedEdit& edit) {
  EditJournal& journal = *loaded.journal;
  edit = EditOfJournal(journal.JournalPath());
  WavFile wav;
  try {
    if (check == IdentityCheck::kCheck) {
      const JournalMismatch other = CheckFileIdentity(journal.Head(), claim.File());
      if (other.code == MismatchCode::kFileUnproven) {
        return RefuseUnproven(other, journal, loaded.resume, path, edit);
      }
      if (other.Found()) return Refuse(other, edit);
    }
    const JournalMismatch mismatch =
        CheckFileContent(journal.Head(), loaded.resume, claim.File(),
                         {journal.CommitWrites(), journal.RegionsBefore()}, journal.Sectors(),
                         journal.Table(), journal.Backup(), journal.FadeOriginals());
    if (mismatch.Found()) return Refuse(mismatch, edit);
    wav.Resume(path, journal.StateAt(loaded.resume));
    journal.OpenFile(path);
    // Opened again, now for writing: it must still be the file that was checked.
    if (!claim.IsClaimed(wav.FileStat()) || !claim.IsClaimed(journal.File().Stat())) {
      wav.Abandon();
      return Refuse(MismatchCode::kFileReplaced, edit);
    }
    edit.fileTimeError = CarryOutEdit(wav, journal, loaded.resume).fileTimeError;
  } catch (const IoError& error) {
    wav.Abandon();
    journal.Release();
    edit.errorText = error.what();
    if (journal.Removed()) {
      // Only the sync of the journal's folder failed: the file is finished and synced.
      edit.applied = true;
      return RecoveryResult::kCompleted;
    }
    return Leave(edit, RefusalCode::kRecoveryFailed);
  }
  edit.applied = true;
  return RecoveryResult::kCompleted;
}

RecoveryResult Recover(EditJournal::Loaded& loaded, const std::string& path, FileClaim* held,
                       IdentityCheck check, InterruptedEdit& edit) {
  FileClaim own;
  FileClaim& claim = held != nullptr ? *held : own;
  if (held == nullptr) {
    try {
      if (!own.Take(path, FileAccess::kReadWrite)) return Leave(edit, RefusalCode::kJournalBusy);
    } catch (const IoError& error) {
      return Refuse(OpenFailure(error), edit);
    }
  }
  return FinishEdit(loaded, path, claim, check, edit);
}

// A damaged journal, or one that is gone: left as it is.
RecoveryResult RefuseLoaded(const EditJournal::Loaded& loaded, InterruptedEdit& edit) {
  edit.journalGone = loaded.Missing();
  return Refuse(loaded.refusal, edit);
}

// Recovers the journal at `journalPath` in an entry of its own, named after its file; none when
// another Quorvel holds the journal.
void RecoverInEntry(const std::string& journalPath, JobHost& host) {
  EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  if (loaded.status == EditJournal::LoadStatus::kBusy) return;
  RecoveryEntry entry(host, EntryKind::kJournal, loaded.filePath, EditOfJournal(journalPath));
  InterruptedEdit edit = EditOfJournal(journalPath);
  if (loaded.status == EditJournal::LoadStatus::kRefused) {
    RefuseLoaded(loaded, edit);
  } else {
    Recover(loaded, loaded.journal->FilePath(), nullptr, IdentityCheck::kCheck, edit);
  }
  entry.Finish(edit);
}

// A preview writes nothing: the journal's edit is only named.
void ReportPending(const std::string& journalPath, JobHost& host) {
  const EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  if (loaded.status == EditJournal::LoadStatus::kBusy) return;
  RecoveryEntry entry(host, EntryKind::kJournal, loaded.filePath, EditOfJournal(journalPath));
  InterruptedEdit edit = EditOfJournal(journalPath);
  Leave(edit, RefusalCode::kPendingUntilRun);
  entry.Finish(edit);
}

// The journal folder can't be trusted or read: nothing in it is used, and the user is told.
void ReportUnusableFolder(const IoError& error, JobHost& host) {
  InterruptedEdit edit;
  edit.errorText = error.what();
  Leave(edit, RefusalCode::kStateFolderUnusable);
  RecoveryEntry entry(host, EntryKind::kStateFolder, JournalDirectory(), edit);
  entry.Finish(edit);
}

}  // namespace

RecoveryResult RecoverOwnJournal(const std::string& journalPath, FileClaim& held,
                                 std::vector<InterruptedEdit>& edits) {
  EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  InterruptedEdit edit = EditOfJournal(journalPath);
  RecoveryResult result = RecoveryResult::kBusy;
  if (loaded.status == EditJournal::LoadStatus::kBusy) {
    Leave(edit, RefusalCode::kJournalBusy);
  } else if (loaded.status == EditJournal::LoadStatus::kRefused) {
    result = RefuseLoaded(loaded, edit);
  } else {
    result = Recover(loaded, loaded.journal->FilePath(), &held, IdentityCheck::kCheck, edit);
  }
  edits.push_back(edit);
  return result;
}

RecoveryResult RecoverJournalInto(const std::string& journalPath, const std::string& filePath,
                                  JobHost& host) {
  EditJournal::Loaded loaded = EditJournal::Load(journalPath);
  RecoveryEntry entry(host, EntryKind::kJournal, filePath, EditOfJournal(journalPath));
  RecoveryResult result = RecoveryResult::kBusy;
  InterruptedEdit edit = EditOfJournal(journalPath);
  if (loaded.status == EditJournal::LoadStatus::kBusy) {
    Leave(edit, RefusalCode::kJournalBusy);
  } else if (loaded.status == EditJournal::LoadStatus::kRefused) {
    result = RefuseLoaded(loaded, edit);
  } else {
    result = Recover(loaded, filePath, nullptr, IdentityCheck::kContentOnly, edit);
  }
  entry.Finish(edit);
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
      RecoverInEntry(path, host);
      ++found;
    } else {
      ReportPending(path, host);
      ++found;
    }
  }
  return found + RecoverInterruptedUndos(host, mayWrite, shouldStop);
}

bool RecoverPendingEdit(const std::string& path, FileClaim& claim, JobHost& host, bool mayWrite,
                        std::vector<InterruptedEdit>& edits) {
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
  for (const std::string& name : JournalNames(directory)) {
    if (name.compare(0, prefix.size(), prefix) != 0 || !EndsWith(name, kJournalSuffix)) continue;
    const std::string journalPath = directory + "/" + name;
    EditJournal::Loaded loaded = EditJournal::Load(journalPath);
    // The same inode number on another disk, being edited there.
    if (loaded.status == EditJournal::LoadStatus::kBusy) continue;
    InterruptedEdit edit = EditOfJournal(journalPath);
    if (loaded.status == EditJournal::LoadStatus::kRefused) {
      // A damaged journal that has this file's own name is this file's; so is one of another
      // format on its inode and file system (the rest of its name was made another way).
      const bool otherFormat = loaded.refusal.code == MismatchCode::kOtherJournalFormat;
      if (name == ownName || (otherFormat && name.starts_with(ownStem))) {
        Refuse(loaded.refusal, edit);
        edits.push_back(edit);
        mayProcess = false;
      }
      continue;
    }
    const JournalMismatch other = CheckFileIdentity(loaded.journal->Head(), claim.File());
    if (other.code == MismatchCode::kFileReplaced) continue;
    if (!mayWrite) {
      Leave(edit, RefusalCode::kPendingUntilRun);
      mayProcess = false;
    } else if (other.code == MismatchCode::kFileUnproven) {
      RefuseUnproven(other, *loaded.journal, loaded.resume, path, edit);
      mayProcess = false;
    } else if (!host.MayStartWriting()) {
      Leave(edit, RefusalCode::kBatchEnded);
      mayProcess = false;  // left for the next start
    } else {
      // Found by its identity: the file may have been moved or linked since; it is edited
      // where it is now.
      mayProcess = FinishEdit(loaded, path, claim, IdentityCheck::kContentOnly, edit) ==
                       RecoveryResult::kCompleted &&
                   mayProcess;
    }
    edits.push_back(edit);
  }
  return FinishPendingUndo(claim, host, mayWrite, edits) && mayProcess;
}

}  // namespace quorvel
