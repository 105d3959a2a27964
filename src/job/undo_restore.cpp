// SPDX-License-Identifier: MIT
#include "job/undo_restore.h"

#include <algorithm>
#include <optional>

#include "engine/gain_inverse.h"
#include "job/journal_format.h"
#include "job/journal_location.h"
#include "job/restore_journal.h"
#include "platform/checksum.h"
#include "platform/file_copy.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

constexpr int64_t kWitnessBytes = 64 * 1024;

const char* const kFileChanged = "the file has changed since its edit";

// The undo of one record on its file: the checks before anything is written, and the steps.
//
// The audio goes back first, a block at a time: from where the edit put it (scaled back when the
// edit scaled it), or from the kept samples, to where it was. A compaction moved it down, so the
// blocks go back up last block first: a block's write then never reaches the place of a block
// still to come, only, when the move is shorter than the block, its own; such a block's result is
// in its journal record before it is written. Then the bytes before and after the audio as they
// were, the file's size, the header last.
class Restore {
 public:
  Restore(OpenedUndoRecord& opened, PosixFile& file, bool syncing)
      : record_(opened.record), recordFile_(opened.file), file_(file), syncing_(syncing) {
    if (record_.Audio() == UndoAudio::kInverted) {
      inverse_.emplace(record_.Format(), record_.head.gain);
    }
  }

  // The file is byte for byte as the edit left it (its identity is the caller's to check).
  std::string CheckEdited() {
    const UndoHead& head = record_.head;
    if (file_.Size() != head.editedSize) return std::string(kFileChanged) + " (its size)";
    if (!HeadIntact()) return std::string(kFileChanged) + " (its header)";
    const int64_t tailAt = head.editedAudioAt + head.audioBytes;
    if (ChecksumOfRange(file_, tailAt, head.editedSize - tailAt) != head.editedTailChecksum) {
      return std::string(kFileChanged) + " (what follows its audio)";
    }
    if (FadesChecksum(file_, head, head.editedAudioAt) != head.editedFadesChecksum) {
      return std::string(kFileChanged) + " (its audio)";
    }
    std::vector<unsigned char> bytes;
    for (int64_t block = 0; block < Blocks(); ++block) {
      const bool intact = record_.Audio() == UndoAudio::kKept
                              ? EditedBlockIntact(block)
                              : ReadOriginalFromEdited(block, bytes);
      if (!intact) return std::string(kFileChanged) + " (its audio)";
    }
    return {};
  }

  // What the record keeps is as it was kept.
  std::string CheckKept() {
    const UndoHead& head = record_.head;
    if (ChecksumOfRange(recordFile_, head.savedAt, record_.SavedBytes()) != head.savedChecksum) {
      return "its undo record is damaged";
    }
    if (record_.Audio() != UndoAudio::kKept) return {};
    std::vector<unsigned char> bytes;
    for (int64_t block = 0; block < Blocks(); ++block) {
      if (!ReadKeptBlock(block, bytes)) return "its undo record is damaged (its samples)";
    }
    return {};
  }

  // The file holds what an undo stopped at `point` leaves, and the record what it needs.
  std::string CheckResumable(const RestorePoint& point) {
    const UndoHead& head = record_.head;
    const int64_t size = file_.Size();
    const int64_t audioEnd = head.audioAt + head.audioBytes;
    switch (point.stage) {
      case RestoreStage::kStarted: {
        const std::string edited = CheckEdited();
        return edited.empty() ? CheckKept() : edited;
      }
      case RestoreStage::kStep: {
        if (point.step >= Steps()) return "the undo's journal is damaged";
        if (!point.copy.empty() &&
            (IsFadeStep(point.step) || static_cast<int64_t>(point.copy.size()) !=
                                           record_.BlockLength(BlockOfStep(point.step)))) {
          return "the undo's journal is damaged";
        }
        if (size < head.editedSize || size > std::max(head.editedSize, audioEnd)) {
          return std::string(kFileChanged) + " (its size)";
        }
        // The steps write no byte before the audio's old place: the edit's header is still there.
        if (!HeadIntact()) return std::string(kFileChanged) + " (its header)";
        // The fades' step takes its bytes from the record alone.
        for (int64_t step = point.copy.empty() ? point.step : point.step + 1; step < Blocks();
             ++step) {
          if (!SourceIntact(BlockOfStep(step))) return std::string(kFileChanged) + " (its audio)";
        }
        return CheckKept();
      }
      case RestoreStage::kFinishing:
        if (size < audioEnd || Witness() != point.witness) {
          return "the file has changed since its undo began";
        }
        return CheckKept();
      case RestoreStage::kDone:
        return {};
    }
    return "the undo's journal is damaged";
  }

  // The largest copy a step's record holds.
  int64_t MaxCopyBytes() const {
    int64_t most = 0;
    for (int64_t block = 0; block < Blocks(); ++block) {
      if (NeedsCopy(block)) most = std::max(most, record_.BlockLength(block));
    }
    return most;
  }

  // Goes on from `from` to the end; a new undo starts from a "started" point.
  void Run(RestoreJournal& journal, const RestorePoint& from) {
    int64_t first = 0;
    if (from.stage == RestoreStage::kStep) {
      first = from.step;
      if (!from.copy.empty() && !IsFadeStep(from.step)) {
        WriteBlock(BlockOfStep(from.step), from.copy);
        ++first;
      }
    }
    if (from.stage == RestoreStage::kStarted || from.stage == RestoreStage::kStep) {
      for (int64_t step = first; step < Steps(); ++step) DoStep(journal, step);
      journal.Write(RestoreStage::kFinishing, 0, {}, Witness());
    }
    if (from.stage != RestoreStage::kDone) {
      WriteSaved();
      journal.Write(RestoreStage::kDone, 0);
    }
  }

 private:
  int64_t Blocks() const {
    return record_.Audio() == UndoAudio::kInPlace ? 0 : record_.head.blockCount;
  }
  // A step for each block, then one that gives the faded bytes back from the record.
  int64_t Steps() const { return Blocks() + (record_.HasFades() ? 1 : 0); }
  bool IsFadeStep(int64_t step) const { return step >= Blocks(); }
  bool Upward() const { return record_.head.editedAudioAt < record_.head.audioAt; }
  int64_t BlockOfStep(int64_t step) const { return Upward() ? Blocks() - 1 - step : step; }
  // A block written back over its own source: its result goes into its record first.
  bool NeedsCopy(int64_t block) const {
    const UndoAudio audio = record_.Audio();
    return (audio == UndoAudio::kMoved || audio == UndoAudio::kInverted) &&
           record_.head.audioAt - record_.head.editedAudioAt < record_.BlockLength(block);
  }

  bool HeadIntact() {
    return ChecksumOfRange(file_, 0, record_.head.editedAudioAt) == record_.head.editedHeadChecksum;
  }

  // Reads the block as the edit wrote it; false when it is not (a kept-samples edit's blocks:
  // their checksums are of what it wrote).
  bool EditedBlockIntact(int64_t block) {
    std::vector<unsigned char> bytes(static_cast<size_t>(record_.BlockLength(block)));
    file_.ReadAt(record_.head.editedAudioAt + record_.BlockStart(block), bytes.data(),
                 bytes.size());
    return Checksum64(bytes.data(), bytes.size()) ==
           record_.editedBlocks[static_cast<size_t>(block)];
  }

  // Reads the block as the edit wrote it and turns it into what it was (scaled back where the
  // edit scaled it); false when it is not what the edit wrote. The checksum is of the block as
  // written, or of the original as the edit's journal took it (UndoDigest).
  bool ReadOriginalFromEdited(int64_t block, std::vector<unsigned char>& bytes) {
    bytes.resize(static_cast<size_t>(record_.BlockLength(block)));
    file_.ReadAt(record_.head.editedAudioAt + record_.BlockStart(block), bytes.data(),
                 bytes.size());
    const uint64_t expected = record_.editedBlocks[static_cast<size_t>(block)];
    const UndoDigest digest = record_.DigestOf(block);
    if (digest == UndoDigest::kWritten && Checksum64(bytes.data(), bytes.size()) != expected) {
      return false;
    }
    if (inverse_ && !InvertUnfaded(block, bytes)) return false;  // no edit wrote such a value
    return digest == UndoDigest::kWritten ||
           OriginalDigest(digest, bytes, record_.OverlapOf(block)) == expected;
  }

  // Scales back the block's bytes but those the fades changed, which no scaling wrote (the
  // fades' step writes their originals from the record).
  bool InvertUnfaded(int64_t block, std::span<unsigned char> bytes) {
    const UndoHead& head = record_.head;
    const int64_t start = record_.BlockStart(block);
    const int64_t length = static_cast<int64_t>(bytes.size());
    const int64_t from = std::clamp<int64_t>(head.fadeInBytes - start, 0, length);
    const int64_t to =
        std::clamp<int64_t>(head.audioBytes - head.fadeOutBytes - start, from, length);
    const auto sample = static_cast<size_t>(head.bytesPerSample);
    const size_t samples = static_cast<size_t>(to - from) / sample;
    return inverse_->Apply(bytes.data() + from, samples) == samples;
  }

  bool ReadKeptBlock(int64_t block, std::vector<unsigned char>& bytes) {
    const UndoHead& head = record_.head;
    bytes.resize(static_cast<size_t>(record_.BlockLength(block)));
    recordFile_.ReadAt(head.samplesAt + head.samplesAudioAt + record_.BlockStart(block),
                       bytes.data(), bytes.size());
    return Checksum64(bytes.data(), bytes.size()) ==
           record_.originalBlocks[static_cast<size_t>(block)];
  }

  // The block as it was before the edit, from where the undo takes it; false when that is not as
  // the edit (or the record) left it.
  bool ReadOriginal(int64_t block, std::vector<unsigned char>& bytes) {
    return record_.Audio() == UndoAudio::kKept ? ReadKeptBlock(block, bytes)
                                               : ReadOriginalFromEdited(block, bytes);
  }

  bool SourceIntact(int64_t block) {
    std::vector<unsigned char> bytes;
    return ReadOriginal(block, bytes);
  }

  // Checked before the first write: another program wrote to the file since.
  void OriginalBlock(int64_t block, std::vector<unsigned char>& bytes) {
    if (!ReadOriginal(block, bytes)) {
      throw IoError::About("the audio changed during the undo", ESTALE);
    }
  }

  void WriteBlock(int64_t block, std::span<const unsigned char> bytes) {
    file_.WriteAt(record_.head.audioAt + record_.BlockStart(block), bytes.data(), bytes.size());
    if (syncing_) file_.Sync();
  }

  void DoStep(RestoreJournal& journal, int64_t step) {
    if (IsFadeStep(step)) {
      journal.Write(RestoreStage::kStep, step);
      WriteFades();
      return;
    }
    const int64_t block = BlockOfStep(step);
    OriginalBlock(block, buffer_);
    journal.Write(RestoreStage::kStep, step,
                  NeedsCopy(block) ? std::span<const unsigned char>(buffer_)
                                   : std::span<const unsigned char>());
    WriteBlock(block, buffer_);
  }

  // The originals of the bytes the fades changed, saved after the suffix.
  void WriteFades() {
    const UndoHead& head = record_.head;
    const int64_t savedAt = head.savedAt + head.prefixBytes + head.suffixBytes;
    CopyFileBytes(recordFile_, savedAt, file_, head.audioAt, head.fadeInBytes);
    CopyFileBytes(recordFile_, savedAt + head.fadeInBytes, file_,
                  head.audioAt + head.audioBytes - head.fadeOutBytes, head.fadeOutBytes);
    if (syncing_) file_.Sync();
  }

  // The last bytes of the audio as given back, which only the steps write.
  uint64_t Witness() {
    const UndoHead& head = record_.head;
    const int64_t bytes = std::min(head.audioBytes, kWitnessBytes);
    return ChecksumOfRange(file_, head.audioAt + head.audioBytes - bytes, bytes);
  }

  // The bytes after the audio, the size, then the header and everything before the audio.
  void WriteSaved() {
    const UndoHead& head = record_.head;
    CopyFileBytes(recordFile_, head.savedAt + head.prefixBytes, file_,
                  head.audioAt + head.audioBytes, head.suffixBytes);
    if (file_.Size() != head.originalSize) file_.Truncate(head.originalSize);
    CopyFileBytes(recordFile_, head.savedAt, file_, 0, head.prefixBytes);
    if (syncing_) file_.Sync();
  }

  const UndoRecord& record_;
  PosixFile& recordFile_;
  PosixFile& file_;
  bool syncing_;
  std::optional<GainInverse> inverse_;
  std::vector<unsigned char> buffer_;
};

std::string IdentityRefusal(IdentityMatch match) {
  return match == IdentityMatch::kUnproven
             ? "the file's disk has another device number now, and nothing shows that it is the "
               "same file"
             : kOtherFileReason;
}

RestoreResult Refused(RestoreResult result, RestoreOutcome outcome, const std::string& reason) {
  result.outcome = outcome;
  result.reason = reason;
  return result;
}

// The file's undo that an interruption stopped, if it has one: finished first.
std::optional<RestoreResult> RecoverPendingRestoreOf(FileClaim& claim, UndoStore& store) {
  for (const std::string& journalPath : PendingRestoreJournalsOf(claim)) {
    if (std::optional<RestoreResult> result = RecoverRestoreOf(journalPath, store, claim)) {
      return result;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> PendingRestoreJournals() {
  std::vector<std::string> journals;
  const std::string folder = JournalDirectory();
  for (const std::string& name : FolderNames(folder)) {
    if (!RecordNameOfRestoreJournal(name).empty()) journals.push_back(folder + "/" + name);
  }
  return journals;
}

std::vector<std::string> PendingRestoreJournalsOf(const FileClaim& claim) {
  std::vector<std::string> journals;
  for (const std::string& journalPath : PendingRestoreJournals()) {
    const std::optional<UndoEntry> entry =
        ParseUndoRecordName(RecordNameOfRestoreJournalAt(journalPath));
    if (entry && entry->inode == claim.Identity().inode) journals.push_back(journalPath);
  }
  return journals;
}

std::optional<RestoreResult> RecoverRestoreOf(const std::string& journalPath, UndoStore& store,
                                              FileClaim& claim) {
  RestoreResult result = RecoverRestore(journalPath, store, &claim);
  if (result.outcome == RestoreOutcome::kRefused && result.reason == kOtherFileReason) {
    return std::nullopt;
  }
  return result;
}

RestoreResult UndoLatestEdit(const std::string& path, UndoStore& store, bool syncing,
                             std::optional<uint64_t> ofRun) {
  RestoreResult result;
  result.path = path;
  FileClaim claim;
  try {
    if (!claim.Take(path, FileAccess::kReadWrite)) {
      return Refused(result, RestoreOutcome::kBusy, kFileBusyReason);
    }
    if (std::optional<RestoreResult> pending = RecoverPendingRestoreOf(claim, store)) {
      pending->path = path;
      return *pending;
    }
  } catch (const IoError& error) {
    return Refused(result, RestoreOutcome::kFailed, error.what());
  }
  std::unique_ptr<OpenedUndoRecord> opened = LatestUndoRecordOf(claim.Identity());
  if (opened == nullptr) {
    return Refused(result, RestoreOutcome::kNothingKept,
                   "no edit of this file is kept to be undone");
  }
  if (ofRun && opened->record.head.run > *ofRun) {
    return Refused(result, RestoreOutcome::kRefused,
                   "it was edited again after the run being undone");
  }
  if (ofRun && opened->record.head.run < *ofRun) {
    return Refused(result, RestoreOutcome::kNothingKept,
                   "the store keeps no edit of it from the run being undone");
  }
  result.record = opened->record;
  Restore restore(*opened, claim.File(), syncing);
  std::unique_ptr<RestoreJournal> journal;
  try {
    std::string refusal = restore.CheckEdited();
    if (refusal.empty()) refusal = restore.CheckKept();
    if (!refusal.empty()) return Refused(result, RestoreOutcome::kRefused, refusal);
    journal = RestoreJournal::Begin(opened->name, opened->record, syncing, restore.MaxCopyBytes());
  } catch (const IoError& error) {
    return Refused(result, RestoreOutcome::kFailed, error.what());
  }
  try {
    restore.Run(*journal, RestorePoint{});
    store.Remove(opened->name);
    journal->Remove();
    claim.Close();
  } catch (const IoError& error) {
    journal->Release();
    claim.Release();
    return Refused(result, RestoreOutcome::kFailed,
                   std::string(error.what()) + "; the undo is finished at the next start");
  }
  result.outcome = RestoreOutcome::kRestored;
  return result;
}

RestoreResult RecoverRestore(const std::string& journalPath, UndoStore& store, FileClaim* held) {
  RestoreResult result;
  RestoreJournal::Loaded loaded = RestoreJournal::Load(journalPath);
  if (loaded.busy) return Refused(result, RestoreOutcome::kBusy, "another Quorvel is undoing it");
  if (!loaded.refusal.empty()) return Refused(result, RestoreOutcome::kRefused, loaded.refusal);
  RestoreJournal& journal = *loaded.journal;
  const RestorePoint& point = loaded.point;
  std::string refusal;
  std::unique_ptr<OpenedUndoRecord> opened = OpenUndoRecord(journal.RecordName(), refusal);
  try {
    if (opened == nullptr && point.stage == RestoreStage::kDone) {
      // The file was given back and its record removed; only the journal was left.
      journal.Remove();
      result.outcome = RestoreOutcome::kRecovered;
      return result;
    }
    if (opened == nullptr) return Refused(result, RestoreOutcome::kRefused, refusal);
    result.record = opened->record;
    result.path = opened->record.path;
    if (opened->record.head.checksum != journal.Head().recordChecksum) {
      return Refused(result, RestoreOutcome::kRefused,
                     "the undo's journal is not its record's (a copied journal)");
    }
    FileClaim own;
    FileClaim& claim = held != nullptr ? *held : own;
    if (held == nullptr) {
      try {
        if (!own.Take(result.path, FileAccess::kReadWrite)) {
          return Refused(result, RestoreOutcome::kBusy, kFileBusyReason);
        }
      } catch (const IoError& error) {
        return Refused(result, RestoreOutcome::kRefused,
                       error.Code() == kIoFileNotFound
                           ? "the file is no longer there"
                           : std::string("the file can't be opened (") + error.what() + ")");
      }
    }
    const IdentityMatch match =
        MatchIdentity(journal.Head().identity.ToFileIdentity(), claim.Identity());
    if (match != IdentityMatch::kSame) {
      return Refused(result, RestoreOutcome::kRefused, IdentityRefusal(match));
    }
    Restore restore(*opened, claim.File(), journal.Syncing());
    refusal = restore.CheckResumable(point);
    if (!refusal.empty()) {
      // Nothing was written yet: the journal has nothing left to do.
      if (point.stage == RestoreStage::kStarted) journal.Remove();
      return Refused(result, RestoreOutcome::kRefused, refusal);
    }
    restore.Run(journal, point);
    store.Remove(opened->name);
    journal.Remove();
    if (held == nullptr) own.Close();
  } catch (const IoError& error) {
    journal.Release();
    return Refused(result, RestoreOutcome::kFailed, error.what());
  }
  result.outcome = RestoreOutcome::kRecovered;
  return result;
}

}  // namespace quorvel
