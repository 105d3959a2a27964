// SPDX-License-Identifier: MIT
#include "job/undo_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <set>

#include "job/journal_location.h"
#include "job/staged_file.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "platform/private_folder.h"

namespace quorvel {
namespace {

// The disk space a record takes: the silence it keeps lies in holes, which take none.
int64_t SpaceOf(const std::string& path) {
  // Uses lstat, so a link is not followed; a link, a folder or a name that is gone counts as no
  // space.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  // st_blocks counts units of 512 bytes on Linux, whatever the file system's block size: 8 blocks
  // are 4096 bytes.
  return static_cast<int64_t>(info.st_blocks) * 512;
}

// Entries sorts with this, and Reserve relies on the result: the records of one run stand side by
// side, the oldest run first.
bool Older(const UndoEntry& a, const UndoEntry& b) {
  return a.run != b.run ? a.run < b.run : a.sequence < b.sequence;
}

}  // namespace

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

std::string UndoDirectory() {
  return JournalDirectory() + "/undo";
}

int64_t UndoSpaceBytes(const TrimSettings& settings) {
  // A negative setting gives 0, which turns the store off. The value is widened before the shift,
  // as 4096 MB is 4294967296 bytes, more than an int holds.
  return int64_t{std::max(settings.undoSpace, 0)} << 20;
}

UndoRun UndoRun::Next() {
  static std::atomic<uint64_t> last = 0;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t id =
      static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  // Two runs of one process within a tick of the clock still come in order.
  uint64_t previous = last.load();
  // A failed exchange loads the value another thread stored into `previous`, so the next try
  // builds on that. On success `previous` keeps the old value, and the return below works out the
  // same id again: with 100 stored and a clock at 100 or less, both give 101.
  while (!last.compare_exchange_weak(previous, std::max(id, previous + 1))) {
  }
  return {std::max(id, previous + 1)};
}

// The fields are padded with zeros to a fixed width, so byte order of the names is order by run,
// then by sequence.
std::string UndoRecordName(uint64_t run, uint64_t sequence, uint64_t inode) {
  char name[80];
  std::snprintf(name, sizeof name, "%016" PRIx64 "-%08" PRIx64 "-%016" PRIx64 "%s", run, sequence,
                inode, kUndoSuffix);
  return name;
}

// sscanf alone is too lenient: it takes capitals, for one. Building the name again from the parsed
// fields and comparing refuses every spelling but the one UndoRecordName writes.
std::optional<UndoEntry> ParseUndoRecordName(const std::string& name) {
  UndoEntry entry;
  char rest[8] = {};
  // The fields in hex, then exactly the suffix.
  if (name.size() != 16 + 1 + 8 + 1 + 16 + std::string(kUndoSuffix).size() ||
      std::sscanf(name.c_str(), "%16" SCNx64 "-%8" SCNx64 "-%16" SCNx64 "%7s", &entry.run,
                  &entry.sequence, &entry.inode, rest) != 4 ||
      std::string(rest) != kUndoSuffix ||
      UndoRecordName(entry.run, entry.sequence, entry.inode) != name) {
    return std::nullopt;
  }
  entry.name = name;
  return entry;
}

std::string UndoStore::MakeFolder() {
  const std::string folder = UndoDirectory();
  // Held while the folders are made, so that parallel workers make them once. The flag is set
  // last: when either call throws, the next caller tries again.
  std::lock_guard lock(mutex_);
  if (folderMade_) return folder;
  MakeJournalDirectory();
  MakePrivateFolder(folder, kUndoFolderLabel);
  folderMade_ = true;
  return folder;
}

// Takes no lock itself: Reserve calls it with mutex_ held, directly and through CountUsed, and a
// std::mutex can't be locked twice by one thread.
std::vector<UndoEntry> UndoStore::Entries() {
  const std::string folder = UndoDirectory();
  std::vector<UndoEntry> entries;
  for (const std::string& name : FolderNames(folder)) {
    if (name.ends_with(kUnfinishedUndoSuffix)) {
      RemoveStaleStagedFile(folder + "/" + name);
      continue;
    }
    std::optional<UndoEntry> entry = ParseUndoRecordName(name);
    // A file whose name is not a record's is passed over, so it is neither counted as used space
    // nor removed by Reserve.
    if (!entry) continue;
    entry->space = SpaceOf(folder + "/" + name);
    entries.push_back(*entry);
  }
  std::sort(entries.begin(), entries.end(), Older);
  return entries;
}

int64_t UndoStore::CountUsed() {
  int64_t used = 0;
  for (const UndoEntry& entry : Entries()) used += entry.space;
  return used;
}

std::string UndoStore::Reserve(int64_t bytes, uint64_t run) {
  std::lock_guard lock(mutex_);
  const std::string space = "the " + std::to_string(limit_ >> 20) + " MB of [Safety] UndoSpace";
  // Such a record could not fit even in an empty store, so it is refused before any older record
  // is given up for it.
  if (bytes > limit_) return space + " can't hold it";
  if (!counted_) {
    used_ = CountUsed();
    counted_ = true;
  }
  if (used_ + bytes > limit_) {
    // Counted again: other Quorvels may have added or removed records since.
    std::vector<UndoEntry> entries = Entries();
    int64_t used = 0;
    for (const UndoEntry& entry : entries) used += entry.space;
    // What this process has reserved and not yet added is not in the folder yet.
    used_ = std::max(used_, used);
    const std::string folder = UndoDirectory();
    // The undos under way have their journals beside the edits'.
    const std::vector<std::string> journals = FolderNames(JournalDirectory());
    const std::set<std::string> present(journals.begin(), journals.end());
    for (auto first = entries.begin(); first != entries.end() && used_ + bytes > limit_;) {
      const uint64_t oldest = first->run;
      // The entries are sorted by run, so no older run can follow this one.
      if (oldest >= run) break;  // never this run's own, nor a later one's
      auto last = first;
      // A run goes as a whole: the space is checked only between runs. With a limit of 10 MB, 9
      // used and 3 wanted, an oldest run of two 3 MB records loses both, which leaves 3 used, then
      // 6 with the new record.
      for (; last != entries.end() && last->run == oldest; ++last) {
        // A record that an undo is giving back stays until that undo is done.
        if (present.contains(last->name + kRestoreSuffix)) continue;
        // A record that is already gone (ENOENT) was still in the count, so its space is taken off
        // too. After any other error the record stays counted and the next one is tried.
        if (file_calls::Unlink((folder + "/" + last->name).c_str()) == 0 || errno == ENOENT) {
          used_ -= last->space;
        }
      }
      first = last;
    }
    if (used_ + bytes > limit_) return space + " are taken by this run's other edits";
  }
  used_ += bytes;
  return {};
}

void UndoStore::Unreserve(int64_t bytes) {
  std::lock_guard lock(mutex_);
  used_ -= bytes;
}

void UndoStore::Added(int64_t reserved, int64_t bytes) {
  std::lock_guard lock(mutex_);
  // Swaps the reserved size for the real one: 64 KB reserved and 40 KB taken lowers used_ by 24
  // KB.
  used_ += bytes - reserved;
}

bool UndoStore::Remove(const std::string& name) {
  const std::string path = UndoDirectory() + "/" + name;
  // Measured before the unlink, as SpaceOf finds nothing afterwards.
  const int64_t space = SpaceOf(path);
  if (file_calls::Unlink(path.c_str()) == 0) {
    std::lock_guard lock(mutex_);
    // Before the first count there is nothing to correct: that count will find the folder without
    // this record.
    if (counted_) used_ = std::max<int64_t>(used_ - space, 0);
    return true;
  }
  if (errno == ENOENT) return false;
  throw IoError::FromErrno(errno);
}

std::unique_ptr<OpenedUndoRecord> OpenUndoRecord(const std::string& name, std::string& refusal) {
  auto opened = std::make_unique<OpenedUndoRecord>();
  opened->name = name;
  try {
    // With O_NOFOLLOW a symbolic link under the record's name fails to open instead of leading to
    // another file.
    opened->file.OpenForReading(UndoDirectory() + "/" + name, O_NOFOLLOW);
    const struct stat info = opened->file.Stat();
    // Checked on the open file, not on its path, so the file that passes is the one that is read.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      refusal = "the undo record is not the user's own";
      return nullptr;
    }
    std::optional<UndoRecord> record = ReadUndoRecord(opened->file, refusal);
    if (!record) return nullptr;
    opened->record = std::move(*record);
  } catch (const IoError& error) {
    refusal = error.Code() == kIoFileNotFound
                  ? "the undo record is gone"
                  : std::string("the undo record can't be read (") + error.what() + ")";
    return nullptr;
  }
  return opened;
}

std::unique_ptr<OpenedUndoRecord> LatestUndoRecordOf(const FileIdentity& identity) {
  // The limit of 0 does not matter here, since Entries does not look at it.
  UndoStore store(0);
  std::vector<UndoEntry> entries = store.Entries();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    // The inode number in the name spares opening the other files' records. It does not settle the
    // match, as another file may have the same number; the identity inside the record is compared
    // for that.
    if (entry->inode != identity.inode) continue;
    std::string refusal;
    std::unique_ptr<OpenedUndoRecord> opened = OpenUndoRecord(entry->name, refusal);
    if (opened == nullptr) continue;
    const FileIdentity recorded = opened->record.head.identity.ToFileIdentity();
    if (MatchIdentity(recorded, identity) == IdentityMatch::kSame) return opened;
  }
  return nullptr;
}

std::vector<ListedUndoRecord> ReadableUndoRecords() {
  UndoStore store(0);
  std::vector<ListedUndoRecord> records;
  for (const UndoEntry& entry : store.Entries()) {
    std::string refusal;
    std::unique_ptr<OpenedUndoRecord> opened = OpenUndoRecord(entry.name, refusal);
    if (opened != nullptr) records.push_back({entry.name, std::move(opened->record), entry.space});
  }
  return records;
}

}  // namespace quorvel
