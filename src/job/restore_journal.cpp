// SPDX-License-Identifier: MIT
#include "job/restore_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "job/journal_location.h"
#include "job/undo_store.h"
#include "platform/checksum.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

// Keeps the progress of one undo in a file made of a checksummed head and two record slots, so
// that an undo cut short can be taken up where it stopped. Begin fills the file under a lock
// before giving it its name; Write then goes over the slot of the older record, and Load takes the
// newest record whose checksum holds. They share the sequence number, whose parity picks the slot,
// so it has to advance by one with each record written.
constexpr int kRestoreFormat = 1;
constexpr std::array<char, 8> kRestoreMagic = {'Q', 'V', 'U', 'N', 'R', 'S', 0, kRestoreFormat};
constexpr std::array<char, 8> kStepMagic = {'Q', 'V', 'U', 'N', 'S', 'T', 0, kRestoreFormat};
constexpr uint64_t kStepSeed = 0x556E646F53746570ULL;
constexpr int64_t kPage = 4096;

// Relies on integer division, for values of 0 or more: 4096 stays 4096 with a unit of 4096, and
// 4097 becomes 8192.
int64_t RoundUp(int64_t value, int64_t unit) {
  return (value + unit - 1) / unit * unit;
}

uint64_t RestoreHeadChecksum(RestoreHead head) {
  head.checksum = 0;
  return Checksum64(&head, sizeof head);
}

// The copy's checksum seeds the record's, so a record of one step beside the bytes of another does
// not match. The record comes by value: zeroing its field leaves the caller's as it was.
uint64_t StepChecksum(RestoreRecord record, std::span<const unsigned char> copy) {
  record.checksum = 0;
  return Checksum64(&record, sizeof record, Checksum64(copy.data(), copy.size()) ^ kStepSeed);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string RestoreJournalNameOf(const std::string& recordName) {
  return recordName + kRestoreSuffix;
}

// What stands before the suffix must itself parse as a record's name, so another file that merely
// ends the same way gives an empty string.
std::string RecordNameOfRestoreJournal(const std::string& journalName) {
  if (!journalName.ends_with(kRestoreSuffix)) return {};
  std::string record = journalName.substr(0, journalName.size() - std::strlen(kRestoreSuffix));
  return ParseUndoRecordName(record) ? record : std::string();
}

std::string RecordNameOfRestoreJournalAt(const std::string& journalPath) {
  return RecordNameOfRestoreJournal(BaseName(journalPath));
}

// The slots start one page in, after the head. Slot 2 does not exist: its offset is the file's
// whole length. With slotBytes at 8192 the slots lie at 4096 and 12288, and the file ends at
// 20480.
int64_t RestoreJournal::SlotAt(int slot) const {
  return kPage + slot * int64_t{head_.slotBytes};
}

std::string RestoreJournal::Path() const {
  return JournalDirectory() + "/" + RestoreJournalNameOf(recordName_);
}

std::unique_ptr<RestoreJournal> RestoreJournal::Begin(const std::string& recordName,
                                                      const UndoRecord& record, bool syncing,
                                                      int64_t maxCopyBytes) {
  std::unique_ptr<RestoreJournal> journal(new RestoreJournal);
  journal->recordName_ = recordName;
  RestoreHead& head = journal->head_;
  head.magic = kRestoreMagic;
  head.identity = record.head.identity;
  head.recordChecksum = record.head.checksum;
  // Fixed for the journal's life, so no later copy may exceed maxCopyBytes. For 65536 bytes, 48 +
  // 65536 = 65584 rounds up to 69632.
  head.slotBytes = static_cast<uint32_t>(
      RoundUp(static_cast<int64_t>(sizeof(RestoreRecord)) + maxCopyBytes, kPage));
  head.syncing = syncing ? 1 : 0;
  head.checksum = RestoreHeadChecksum(head);
  StagedFile& staged = journal->staged_;
  staged.Create(JournalDirectory(), RestoreJournalNameOf(recordName));
  try {
    // Locked from the start: a start that finds it named while this undo runs leaves it alone.
    if (!staged.File().TryLock()) throw IoError::About("the undo's journal", EWOULDBLOCK);
    PosixFile& file = staged.File();
    file.Truncate(journal->SlotAt(2));
    file.WriteAt(0, &head, sizeof head);
    // Written twice to fill both slots, as records 0 and 1: the first step goes over record 0 and,
    // if torn, still leaves record 1 to count.
    journal->Write(RestoreStage::kStarted, 0);
    journal->Write(RestoreStage::kStarted, 0);
    staged.Name(RestoreJournalNameOf(recordName), syncing);
  } catch (...) {
    staged.Discard();
    throw;
  }
  return journal;
}

RestoreJournal::Loaded RestoreJournal::Load(const std::string& journalPath) {
  Loaded loaded;
  std::unique_ptr<RestoreJournal> journal(new RestoreJournal);
  journal->recordName_ = RecordNameOfRestoreJournalAt(journalPath);
  // Set ahead for the early returns below; a busy journal returns with it too, so busy is to be
  // looked at before refusal.
  loaded.refusal = "the undo's journal is damaged";
  if (journal->recordName_.empty()) return loaded;
  try {
    journal->staged_.OpenNamed(journalPath);
    PosixFile& file = journal->staged_.File();
    if (!file.TryLock()) {
      loaded.busy = true;
      return loaded;
    }
    const struct stat info = file.Stat();
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      loaded.refusal = "the undo's journal is not the user's own";
      return loaded;
    }
    RestoreHead& head = journal->head_;
    if (info.st_size < kPage) return loaded;
    file.ReadAt(0, &head, sizeof head);
    // A slot at least as long as a record keeps the subtraction in the loop below from wrapping
    // around.
    if (head.magic != kRestoreMagic || RestoreHeadChecksum(head) != head.checksum ||
        head.slotBytes < sizeof(RestoreRecord) || info.st_size != journal->SlotAt(2)) {
      return loaded;
    }
    bool found = false;
    for (int slot = 0; slot < 2; ++slot) {
      RestoreRecord record{};
      file.ReadAt(journal->SlotAt(slot), &record, sizeof record);
      // The length is held to the slot before memory is set aside for the copy.
      if (record.magic != kStepMagic || record.copyBytes > head.slotBytes - sizeof record ||
          record.sequence % 2 != static_cast<uint64_t>(slot) ||
          record.stage < static_cast<uint32_t>(RestoreStage::kStarted) ||
          record.stage > static_cast<uint32_t>(RestoreStage::kDone) || record.step < 0) {
        continue;
      }
      std::vector<unsigned char> copy(record.copyBytes);
      file.ReadAt(journal->SlotAt(slot) + static_cast<int64_t>(sizeof record), copy.data(),
                  copy.size());
      if (StepChecksum(record, copy) != record.checksum) continue;  // torn: the other one counts
      if (found && record.sequence < journal->sequence_) continue;
      found = true;
      journal->sequence_ = record.sequence;
      loaded.point = {static_cast<RestoreStage>(record.stage), record.step, record.witness,
                      std::move(copy)};
    }
    if (!found) return loaded;
    // The next record takes the other slot, sparing the one just loaded: after 7 comes 8, in slot
    // 0. Had 7 been torn, 6 would count and a new 7 would replace it.
    ++journal->sequence_;
  } catch (const IoError& error) {
    loaded.refusal = std::string("the undo's journal can't be read (") + error.what() + ")";
    return loaded;
  }
  loaded.refusal.clear();
  loaded.journal = std::move(journal);
  return loaded;
}

void RestoreJournal::Write(RestoreStage stage, int64_t step, std::span<const unsigned char> copy,
                           uint64_t witness) {
  RestoreRecord record{};
  record.magic = kStepMagic;
  record.sequence = sequence_;
  record.step = step;
  record.stage = static_cast<uint32_t>(stage);
  record.copyBytes = static_cast<uint32_t>(copy.size());
  record.witness = witness;
  record.checksum = StepChecksum(record, copy);
  PosixFile& file = staged_.File();
  const int64_t at = SlotAt(static_cast<int>(sequence_ % 2));
  file.WriteAt(at + static_cast<int64_t>(sizeof record), copy.data(), copy.size());
  file.WriteAt(at, &record, sizeof record);
  if (Syncing()) file.Sync();
  // Reached only when the writes and the sync went through; after an exception the next record
  // goes to the same slot, and the previous one stays intact.
  ++sequence_;
}

void RestoreJournal::Remove() {
  const std::string path = Path();
  // A journal already gone counts as removed; any other failure leaves it open.
  if (file_calls::Unlink(path.c_str()) != 0 && errno != ENOENT) throw IoError::FromErrno(errno);
  staged_.Discard();
  if (Syncing()) SyncFolder(JournalDirectory());
}

}  // namespace quorvel
