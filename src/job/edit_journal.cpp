// SPDX-License-Identifier: MIT
#include "job/edit_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "job/journal_location.h"
#include "platform/checksum.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

constexpr std::array<char, 8> kHeadMagic = {'Q', 'V', 'J', 'R', 'N', 'L', 0, 1};
constexpr std::array<char, 8> kRecordMagic = {'Q', 'V', 'R', 'E', 'C', 'R', 0, 1};
constexpr uint64_t kRecordSeed = 0x5265636F72640001ULL;
constexpr int64_t kPage = 4096;
constexpr uint32_t kMaxPathBytes = 65536;

int32_t passBlockLimit = 0;

int64_t RoundUp(int64_t value, int64_t unit) {
  return (value + unit - 1) / unit * unit;
}

int64_t SlotBase(const JournalHead& head) {
  return RoundUp(head.headBytes, kPage);
}

uint64_t HeadChecksum(JournalHead head, const std::string& path) {
  head.checksum = 0;
  return Checksum64(path.data(), path.size(), Checksum64(&head, sizeof head));
}

uint64_t RecordChecksum(JournalRecord record, uint64_t copyChecksum) {
  record.checksum = 0;
  return Checksum64(&record, sizeof record, copyChecksum ^ kRecordSeed);
}

// Makes the journal's new name durable: the folder's entry is synced as well.
void SyncFolder(const std::string& directory) {
  PosixFile folder;
  folder.OpenForReading(directory, O_DIRECTORY);
  folder.Sync();
  folder.Close();
}

bool SameFile(const struct stat& a, uint64_t device, uint64_t inode) {
  return static_cast<uint64_t>(a.st_dev) == device && static_cast<uint64_t>(a.st_ino) == inode;
}

// The record in a slot, with its copy; nullopt when the slot holds no valid record.
std::optional<ResumePoint> ReadSlot(PosixFile& journal, const JournalHead& head, int slot,
                                    uint64_t& sequence) {
  const int64_t at = SlotBase(head) + slot * static_cast<int64_t>(head.slotBytes);
  JournalRecord record{};
  journal.ReadAt(at, &record, sizeof record);
  if (record.magic != kRecordMagic || record.copyBytes > head.slotBytes - sizeof record) {
    return std::nullopt;
  }
  ResumePoint point;
  point.copy.resize(record.copyBytes);
  journal.ReadAt(at + static_cast<int64_t>(sizeof record), point.copy.data(), point.copy.size());
  if (RecordChecksum(record, Checksum64(point.copy.data(), point.copy.size())) != record.checksum) {
    return std::nullopt;  // torn: the other slot holds the record before it
  }
  const int64_t totalFrames = static_cast<int64_t>(head.state.frames) + head.padFrames;
  const bool blockValid = record.block >= 0 && record.block * head.passBlockFrames < totalFrames;
  switch (static_cast<EditStage>(record.stage)) {
    case EditStage::kStarted:
    case EditStage::kFinishing:
      break;
    case EditStage::kBlock:
      if (!head.rewrite || !blockValid) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  point.stage = static_cast<EditStage>(record.stage);
  point.block = record.block;
  point.sourceChecksum = record.sourceChecksum;
  sequence = record.sequence;
  return point;
}

bool HeadIsSane(const JournalHead& head, int64_t journalSize) {
  return head.magic == kHeadMagic && head.stateBytes == sizeof(WavFile::EditState) &&
         head.pathBytes > 0 && head.pathBytes <= kMaxPathBytes &&
         head.headBytes == sizeof(JournalHead) + head.pathBytes &&
         head.slotBytes >= sizeof(JournalRecord) && head.passBlockFrames > 0 &&
         head.state.frames >= 0 && head.padFrames >= 0 &&
         head.state.dataOffset >= kCanonicalDataOffset &&
         head.journalBytes == SlotBase(head) + 2 * static_cast<int64_t>(head.slotBytes) &&
         head.journalBytes == journalSize;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
  }
  throw IoError::FromErrno(errno);
}

bool RemoveUnfinishedJournal(const std::string& path) {
  PosixFile journal;
  try {
    journal.OpenForReading(path, O_NOFOLLOW);
  } catch (const IoError&) {
    return false;
  }
  const bool removed = journal.TryLock() && file_calls::Unlink(path.c_str()) == 0;
  journal.CloseQuietly();
  return removed;
}

int32_t PassBlockFramesFor(int64_t shiftBytes, bool syncing) {
  const int32_t maxFrames = passBlockLimit > 0 ? passBlockLimit
                            : syncing          ? 8 * WavFile::kIoBlockFrames
                                               : WavFile::kIoBlockFrames;
  const int32_t step = passBlockLimit > 0 ? 1 : WavFile::kPassBlockFrames;
  const int64_t shiftFrames = shiftBytes / 4;
  if (shiftFrames >= maxFrames) return maxFrames;
  if (shiftFrames >= std::max(maxFrames / (syncing ? 4 : 16), step)) {
    return static_cast<int32_t>(shiftFrames / step * step);
  }
  return maxFrames;
}

void SetPassBlockLimitForTesting(int32_t maxFrames) {
  passBlockLimit = maxFrames;
}

std::unique_ptr<EditJournal> EditJournal::Begin(const std::string& path, WavFile& wav,
                                                const EditPlan& plan, bool syncing) {
  std::unique_ptr<EditJournal> journal(new EditJournal);
  const struct stat info = wav.FileStat();
  const std::string directory = MakeJournalDirectory();
  journal->filePath_ = AbsolutePath(path);
  journal->journalPath_ = JournalPathFor(info.st_dev, info.st_ino, journal->filePath_);
  journal->file_.OpenForReading(path);
  if (!SameFile(journal->file_.Stat(), info.st_dev, info.st_ino)) throw IoError(ESTALE);

  JournalHead& head = journal->head_;
  std::memset(&head, 0, sizeof head);
  head.magic = kHeadMagic;
  head.pathBytes = static_cast<uint32_t>(journal->filePath_.size());
  head.headBytes = sizeof head + head.pathBytes;
  head.stateBytes = sizeof(WavFile::EditState);
  head.device = info.st_dev;
  head.inode = info.st_ino;
  head.originalSize = info.st_size;
  head.state = wav.Snapshot();
  head.padFrames = plan.padFrames;
  head.passBlockFrames = plan.passBlockFrames;
  const int64_t audioBytes = 4 * (static_cast<int64_t>(head.state.frames) + plan.padFrames);
  head.paddedSize = std::max<int64_t>(info.st_size, head.state.dataOffset + audioBytes);
  head.finalSize = !plan.truncate ? head.paddedSize
                   : plan.rewrite ? kCanonicalDataOffset + audioBytes
                                  : head.state.dataOffset + audioBytes;
  const size_t copyBytes =
      plan.rewrite ? wav.OverlapBytes(4 * static_cast<size_t>(plan.passBlockFrames)) : 0;
  head.slotBytes = static_cast<uint32_t>(RoundUp(sizeof(JournalRecord) + copyBytes, kPage));
  head.journalBytes = SlotBase(head) + 2 * static_cast<int64_t>(head.slotBytes);
  head.rewrite = plan.rewrite;
  head.scale = plan.scale;
  head.truncate = plan.truncate;
  head.syncing = syncing;
  journal->file_.ReadAt(0, head.oldHead.data(), head.oldHead.size());
  head.checksum = HeadChecksum(head, journal->filePath_);

  // Written in full under a name of its own first, so that a journal under its real name is
  // always complete; the rename never replaces another edit's journal.
  const std::string unfinished = UnfinishedJournalPath(journal->journalPath_);
  try {
    journal->journal_.Create(unfinished, S_IRUSR | S_IWUSR);
  } catch (const IoError& error) {
    // Left by an edit of this file that stopped before it began writing: it goes, unless that
    // edit is still running.
    if (error.Code() != EEXIST || !RemoveUnfinishedJournal(unfinished)) throw;
    journal->journal_.Create(unfinished, S_IRUSR | S_IWUSR);
  }
  try {
    journal->journal_.TryLock();
    journal->journal_.WriteAt(0, &head, sizeof head);
    journal->journal_.WriteAt(sizeof head, journal->filePath_.data(), head.pathBytes);
    journal->journal_.Truncate(head.journalBytes);
    journal->WriteMarker(EditStage::kStarted);
    journal->WriteMarker(EditStage::kStarted);
    if (syncing) journal->journal_.Sync();
    if (file_calls::Rename(unfinished.c_str(), journal->journalPath_.c_str()) != 0) {
      throw IoError::FromErrno(errno);
    }
  } catch (...) {
    journal->journal_.CloseQuietly();
    file_calls::Unlink(unfinished.c_str());
    throw;
  }
  if (syncing) SyncFolder(directory);
  return journal;
}

EditJournal::Loaded EditJournal::Load(const std::string& journalPath) {
  Loaded loaded;
  std::unique_ptr<EditJournal> journal(new EditJournal);
  journal->journalPath_ = journalPath;
  try {
    journal->journal_.OpenWith(journalPath, O_RDWR | O_NOFOLLOW);
  } catch (const IoError& error) {
    loaded.refusal = std::string("the journal can't be opened (") + error.what() + ")";
    return loaded;
  }
  if (!journal->journal_.TryLock()) {
    loaded.busy = true;
    return loaded;
  }
  try {
    const struct stat info = journal->journal_.Stat();
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      loaded.refusal = "the journal is not the user's own";
      return loaded;
    }
    JournalHead& head = journal->head_;
    loaded.refusal = "the journal is damaged";
    if (info.st_size < static_cast<off_t>(sizeof head)) return loaded;
    journal->journal_.ReadAt(0, &head, sizeof head);
    if (!HeadIsSane(head, info.st_size)) return loaded;
    journal->filePath_.resize(head.pathBytes);
    journal->journal_.ReadAt(sizeof head, journal->filePath_.data(), head.pathBytes);
    if (HeadChecksum(head, journal->filePath_) != head.checksum) return loaded;
    loaded.filePath = journal->filePath_;
    bool found = false;
    uint64_t newest = 0;
    for (int slot = 0; slot < 2; ++slot) {
      uint64_t sequence = 0;
      std::optional<ResumePoint> point = ReadSlot(journal->journal_, head, slot, sequence);
      if (!point || sequence % 2 != static_cast<uint64_t>(slot)) continue;
      if (found && sequence < newest) continue;
      found = true;
      newest = sequence;
      loaded.resume = std::move(*point);
    }
    if (!found) return loaded;
    journal->sequence_ = newest + 1;
    loaded.refusal.clear();
  } catch (const IoError& error) {
    loaded.refusal = std::string("the journal can't be read (") + error.what() + ")";
    return loaded;
  }
  loaded.journal = std::move(journal);
  return loaded;
}

std::string EditJournal::CheckFile(const ResumePoint& point) {
  return CheckFileAt(filePath_, point);
}

std::string EditJournal::CheckFileAt(const std::string& path, const ResumePoint& point) {
  file_.CloseQuietly();
  try {
    file_.OpenForReading(path);
  } catch (const IoError& error) {
    return error.Code() == kIoFileNotFound
               ? "the file is no longer there"
               : std::string("the file can't be opened (") + error.what() + ")";
  }
  const struct stat info = file_.Stat();
  if (!IsEditedFile(info)) return "the file was moved or replaced";
  const bool sizeExpected =
      (info.st_size >= head_.originalSize && info.st_size <= head_.paddedSize) ||
      info.st_size == head_.finalSize;
  if (!sizeExpected) return "the file has changed since (its size)";
  if (point.stage == EditStage::kFinishing) return {};  // the commit may have begun
  std::array<unsigned char, 36> fileHead{};
  file_.ReadAt(0, fileHead.data(), fileHead.size());
  if (fileHead != head_.oldHead) return "the file has changed since (its header)";
  if (point.stage != EditStage::kBlock) return {};
  // The block the pass is at: what the file holds of its source, with the bytes that its own
  // write may have destroyed taken from the journal, must be what the pass read.
  const int64_t totalFrames = static_cast<int64_t>(head_.state.frames) + head_.padFrames;
  const int64_t first = point.block * head_.passBlockFrames;
  const auto bytes =
      4 * static_cast<size_t>(std::min<int64_t>(head_.passBlockFrames, totalFrames - first));
  if (point.copy.size() > bytes) return "the journal is damaged";
  std::vector<unsigned char> rest(bytes - point.copy.size());
  file_.ReadAt(head_.state.dataOffset + 4 * first + static_cast<int64_t>(point.copy.size()),
               rest.data(), rest.size());
  const uint64_t copySum = Checksum64(point.copy.data(), point.copy.size());
  if (Checksum64(rest.data(), rest.size(), copySum) != point.sourceChecksum) {
    return "the file has changed since (its audio)";
  }
  return {};
}

bool EditJournal::IsEditedFile(const struct stat& info) const {
  return SameFile(info, head_.device, head_.inode);
}

WavFile::EditState EditJournal::StateAt(const ResumePoint& point) const {
  WavFile::EditState state = head_.state;
  if (point.stage != EditStage::kStarted) state.frames += head_.padFrames;
  if (point.stage == EditStage::kFinishing && head_.rewrite) {
    state.dataOffset = kCanonicalDataOffset;
  }
  return state;
}

void EditJournal::WriteRecord(EditStage stage, int64_t block, std::span<const unsigned char> copy,
                              uint64_t copyChecksum, uint64_t sourceChecksum) {
  JournalRecord record;
  std::memset(&record, 0, sizeof record);
  record.magic = kRecordMagic;
  record.sequence = sequence_;
  record.block = block;
  record.stage = static_cast<uint32_t>(stage);
  record.copyBytes = static_cast<uint32_t>(copy.size());
  record.sourceChecksum = sourceChecksum;
  record.checksum = RecordChecksum(record, copyChecksum);
  const int64_t at =
      SlotBase(head_) + static_cast<int64_t>(sequence_ % 2) * static_cast<int64_t>(head_.slotBytes);
  journal_.WriteAt(at + static_cast<int64_t>(sizeof record), copy.data(), copy.size());
  journal_.WriteAt(at, &record, sizeof record);
  if (head_.syncing) journal_.Sync();
  ++sequence_;
}

void EditJournal::WriteMarker(EditStage stage) {
  WriteRecord(stage, 0, {}, Checksum64(nullptr, 0), 0);
}

void EditJournal::SyncFile() {
  if (head_.syncing) file_.Sync();
}

void EditJournal::BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                                   size_t overlapBytes) {
  const std::span<const unsigned char> copy = source.first(overlapBytes);
  const uint64_t copySum = Checksum64(copy.data(), copy.size());
  const uint64_t sourceSum =
      Checksum64(source.data() + overlapBytes, source.size() - overlapBytes, copySum);
  WriteRecord(EditStage::kBlock, block, copy, copySum, sourceSum);
}

void EditJournal::AfterBlockWrite(int64_t) {
  SyncFile();
}

void EditJournal::AfterPadding() {
  if (head_.padFrames > 0) SyncFile();
}

void EditJournal::Finishing() {
  WriteMarker(EditStage::kFinishing);
}

void EditJournal::Complete() {
  SyncFile();
  file_.Close();
  if (file_calls::Unlink(journalPath_.c_str()) != 0) throw IoError::FromErrno(errno);
  journal_.Close();
}

void CarryOutEdit(WavFile& wav, EditJournal& journal, const ResumePoint& from,
                  const std::function<void()>& beforeCommit) {
  const JournalHead& head = journal.Head();
  struct Detach {
    WavFile& wav;
    ~Detach() { wav.SetJournal(nullptr); }
  } detach{wav};
  wav.SetJournal(&journal);
  wav.SetPassBlockFrames(head.passBlockFrames);
  if (from.stage == EditStage::kStarted) {
    wav.AppendSilence(head.padFrames);
    journal.AfterPadding();
  }
  if (head.rewrite && from.stage != EditStage::kFinishing) {
    const bool resumed = from.stage == EditStage::kBlock;
    wav.RewritePass(
        head.scale, resumed ? from.block : 0,
        resumed ? std::span<const unsigned char>(from.copy) : std::span<const unsigned char>());
  }
  wav.SetJournal(nullptr);
  if (from.stage != EditStage::kFinishing) journal.Finishing();
  if (beforeCommit) beforeCommit();
  if (head.truncate) wav.TruncateAfterData();
  wav.Commit();
  journal.Complete();
}

}  // namespace quorvel
