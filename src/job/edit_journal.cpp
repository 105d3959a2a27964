// SPDX-License-Identifier: MIT
#include "job/edit_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "job/fade_journal.h"
#include "job/journal_location.h"
#include "platform/absolute_path.h"
#include "platform/checksum.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

int64_t RoundUp(int64_t value, int64_t unit) {
  return (value + unit - 1) / unit * unit;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a journal's new name, or its removal, durable: the folder's entry is synced as well.
void SyncFolder(const std::string& directory) {
  PosixFile folder;
  folder.OpenForReading(directory, O_DIRECTORY);
  folder.Sync();
  folder.Close();
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

uint64_t ChecksumOfFile(PosixFile& file, int64_t position, size_t bytes) {
  return ChecksumOfRange(file, position, static_cast<int64_t>(bytes));
}

// Whether the process that made an unfinished journal may still be writing it: the process id
// its name carries is alive (this one included: it may be between making it and locking it).
bool CreatorMayBeAlive(const std::string& path) {
  const std::string name = BaseName(path);
  const size_t dot = name.find('.');
  const size_t end = name.find(kUnfinishedSuffix);
  if (dot == std::string::npos || end == std::string::npos || end <= dot + 1) return false;
  const long pid = std::strtol(name.substr(dot + 1, end - dot - 1).c_str(), nullptr, 10);
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool RemoveUnfinishedJournal(const std::string& path) {
  PosixFile journal;
  try {
    journal.OpenForReading(path, O_NOFOLLOW);
  } catch (const IoError&) {
    return false;
  }
  // The lock first: its maker takes it right after making the file, and keeps it until the
  // rename; in between, only the process id tells that the maker is still there.
  bool removed = false;
  try {
    removed =
        journal.TryLock() && !CreatorMayBeAlive(path) && file_calls::Unlink(path.c_str()) == 0;
  } catch (const IoError&) {
    // Left for the next start.
  }
  journal.CloseQuietly();
  return removed;
}

int32_t PassBlockFramesFor(int64_t shiftBytes, int32_t bytesPerFrame, bool syncing,
                           int32_t maxFrames) {
  const bool capped = maxFrames > 0;
  if (!capped) {
    const int64_t blockBytes = syncing ? kSyncedBlockBytes : WavFile::kIoBlockBytes;
    maxFrames = WavFile::BlockFramesOf(blockBytes, bytesPerFrame);
  }
  // A block as long as the shift, in whole steps of the normal blocks (any frame count when
  // capped).
  const int64_t shiftFrames =
      capped ? shiftBytes / bytesPerFrame : WavFile::BlockFramesOf(shiftBytes, bytesPerFrame);
  if (shiftFrames >= maxFrames) return maxFrames;
  if (shiftBytes >= bytesPerFrame && shiftFrames >= maxFrames / (syncing ? 4 : 16)) {
    return static_cast<int32_t>(shiftFrames);
  }
  return maxFrames;
}

PassSteps StepsFor(int64_t shiftBytes, int64_t passFrames, int32_t bytesPerFrame,
                   int32_t maxFrames) {
  const bool capped = maxFrames > 0;
  const int64_t blockLimit =
      capped ? maxFrames : WavFile::BlockFramesOf(WavFile::kIoBlockBytes, bytesPerFrame);
  const int64_t minGroupBytes =
      capped ? int64_t{maxFrames} * bytesPerFrame / 16 : kMinStepGroupBytes;
  const int64_t shiftFrames = shiftBytes / bytesPerFrame;
  if (shiftFrames == 0 || shiftBytes < minGroupBytes) return {};
  PassSteps steps;
  steps.groupBlocks = static_cast<int32_t>((shiftFrames + blockLimit - 1) / blockLimit);
  steps.blockFrames = static_cast<int32_t>(shiftFrames / steps.groupBlocks);
  const int64_t groupFrames = int64_t{steps.groupBlocks} * steps.blockFrames;
  const int64_t groups = (passFrames + groupFrames - 1) / groupFrames;
  // 16 steps, more where the backup (a step's share of the pass) would pass kMaxBackupBytes.
  const int64_t passBytes = passFrames * bytesPerFrame;
  const int64_t wanted = std::clamp<int64_t>((passBytes + kMaxBackupBytes - 1) / kMaxBackupBytes,
                                             kPassSteps, kMaxPassSteps);
  steps.steps = static_cast<int32_t>(std::clamp<int64_t>(groups, 1, wanted));
  return steps;
}

bool SyncsEveryBlock(const SampleFormat& format, int64_t dataOffset, int64_t shiftBytes,
                     bool scale) {
  const int64_t blockBytes =
      format.BytesOf(PassBlockFramesFor(shiftBytes, format.BytesPerFrame(), false));
  return !(scale && shiftBytes == 0 && SectorHashesFit(format, dataOffset, blockBytes));
}

void EditJournal::OpenFile(const std::string& path) {
  file_.CloseQuietly();
  file_.OpenForReading(path);
}

void EditJournal::FillHead(WavFile& wav, const EditPlan& plan, bool syncing,
                           const PeakSectorHashes* peak) {
  JournalHead& head = head_;
  std::memset(&head, 0, sizeof head);
  const struct stat info = file_.Stat();
  head.magic = kHeadMagic;
  head.pathBytes = static_cast<uint32_t>(filePath_.size());
  head.headBytes = sizeof head + head.pathBytes;
  head.stateBytes = sizeof(JournalState);
  head.identity = JournalIdentity::Of(file_.Identity());
  head.originalSize = info.st_size;
  head.state = JournalState::Of(wav.Snapshot());
  head.padFrames = plan.padFrames;
  head.passBlockFrames = plan.passBlockFrames;
  head.bytesPerFrame = wav.BytesPerFrame();
  const int64_t audioBytes =
      wav.Format().BytesOf(static_cast<int64_t>(head.state.frames) + plan.padFrames);
  head.paddedSize = std::max<int64_t>(info.st_size, head.state.dataOffset + audioBytes);
  head.finalSize = !plan.truncate ? head.paddedSize
                   : plan.rewrite ? CanonicalDataOffsetOf(head.state.header) + audioBytes
                                  : head.state.dataOffset + audioBytes;
  head.rewrite = plan.rewrite;
  head.scale = plan.scale;
  head.truncate = plan.truncate;
  head.syncing = syncing;
  head.keepTimes = plan.keepTimes;
  if (plan.keepTimes) {
    head.accessSeconds = plan.timesBefore.accessSeconds;
    head.accessNanoseconds = plan.timesBefore.accessNanoseconds;
    head.modifySeconds = plan.timesBefore.modifySeconds;
    head.modifyNanoseconds = plan.timesBefore.modifyNanoseconds;
  }
  head.fadeInFrames = plan.fade.inFrames;
  head.fadeOutFrames = plan.fade.outFrames;
  fadeOriginals_ = FadeOriginalsOf(wav, plan.fade.inFrames, plan.fade.outFrames);
  head.fadeBytes = static_cast<int64_t>(fadeOriginals_.size());
  head.fadeChecksum = Checksum64(fadeOriginals_.data(), fadeOriginals_.size());
  const int64_t blockBytes = wav.Format().BytesOf(plan.passBlockFrames);
  const bool inPlace =
      plan.rewrite && head.state.dataOffset == CanonicalDataOffsetOf(head.state.header);
  // A scaling in place destroys each block's whole source: its sectors' hashes tell what is
  // written from what is not, where a copy would cost one more write of the audio.
  if (inPlace && plan.scale && SectorHashesFit(wav.Format(), head.state.dataOffset, blockBytes)) {
    head.sectorMode = static_cast<uint32_t>(syncing ? SectorMode::kTable : SectorMode::kPerBlock);
    // The hashes before the scaling are the peak pass's, and those after it follow from them
    // where the scaling can be undone: the table needs no pass of its own.
    if (syncing && peak != nullptr && !wav.Format().IsFloat() && GainIsInvertible(wav.Gain())) {
      head.sectorMode = static_cast<uint32_t>(SectorMode::kInverseTable);
    }
  }
  if (syncing && plan.rewrite && plan.passSteps > 0) {
    head.sectorMode = static_cast<uint32_t>(SectorMode::kSteps);
    head.groupBlocks = plan.groupBlocks;
    head.passSteps = plan.passSteps;
  }
  size_t slotPayload = 0;
  switch (static_cast<SectorMode>(head.sectorMode)) {
    case SectorMode::kCopies:
      slotPayload = plan.rewrite ? wav.OverlapBytes(static_cast<size_t>(blockBytes)) : 0;
      break;
    case SectorMode::kPerBlock:
      slotPayload = static_cast<size_t>(blockBytes / kSectorBytes) * sizeof(SectorHash);
      break;
    case SectorMode::kTable:
    case SectorMode::kInverseTable:
      head.tableBytes = PassSectors(head) * TableEntryBytes(Mode());
      break;
    case SectorMode::kSteps:
      head.backupBytes = BackupBytesOf(BackupRangesOf(head));
      break;
  }
  head.slotBytes = static_cast<uint32_t>(RoundUp(kRecordCopiesBytes + slotPayload, kJournalPage));
  file_.ReadAt(0, head.oldHead.data(),
               static_cast<size_t>(std::min<int64_t>(info.st_size, kStoredHeadBytes)));
  // (Through the edit's own file object: a file read once into memory is not read again.)
  head.headerChecksum =
      ChecksumOfRange([&wav](int64_t at, std::span<unsigned char> to) { wav.ReadBytesAt(at, to); },
                      0, head.state.dataOffset);
  head.witnessBlock = -1;
  if (inPlace && plan.scale) FindWitness();
}

// A scaling in place may leave the header as it was. Its witness is the last block whose
// scaling changes its audio: while the file still holds that block as it was, the pass has not
// got there (only that block's own write changes it), and every block after it comes out of the
// scaling as it went in, so that scaling it again changes nothing. A scaling that changes no block
// has none: applied again, it changes nothing either.
void EditJournal::FindWitness() {
  JournalHead& head = head_;
  const SampleFormat format = head.state.format.Format();
  const SectorScaler scaler{format, head.state.gain, head.state.floatGain};
  // Looked at a piece at a time (whole frames, about 64 KiB), from the end.
  const int64_t pieceFrames = std::max<int64_t>(1, 65536 / head.bytesPerFrame);
  std::vector<unsigned char> piece(static_cast<size_t>(pieceFrames * head.bytesPerFrame));
  std::vector<unsigned char> scaled(piece.size());
  const auto changes = [&](int64_t frame, int64_t frames) {
    const auto bytes = static_cast<size_t>(frames * head.bytesPerFrame);
    file_.ReadAt(head.state.dataOffset + frame * head.bytesPerFrame, piece.data(), bytes);
    std::copy_n(piece.begin(), bytes, scaled.begin());
    scaler.Scale(scaled.data(), bytes / static_cast<size_t>(format.bytesPerSample));
    return !std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(bytes),
                       scaled.begin());
  };
  for (int64_t block = (head.state.frames - 1) / head.passBlockFrames; block >= 0; --block) {
    const int64_t first = block * head.passBlockFrames;
    const int64_t frames = std::min<int64_t>(head.passBlockFrames, head.state.frames - first);
    bool changed = false;
    for (int64_t at = first + frames; at > first && !changed;) {
      const int64_t part = std::min(pieceFrames, at - first);
      at -= part;
      changed = changes(at, part);
    }
    if (!changed) continue;
    head.witnessBlock = block;
    head.witnessBytes = static_cast<uint32_t>(frames * head.bytesPerFrame);
    head.witnessChecksum = ChecksumOfFile(file_, head.state.dataOffset + first * head.bytesPerFrame,
                                          head.witnessBytes);
    return;
  }
}

// One piece of the table of a synced scaling in place: the bytes of its part of the pass before
// and after the scaling, and their sectors' hashes.
struct EditJournal::TablePiece {
  std::vector<unsigned char> before;
  std::vector<unsigned char> after;  // kScaledBytes: the piece is scaled a part at a time
  std::vector<SectorHash> hashes;
  size_t size = 0;

  static constexpr size_t kScaledBytes = 64 * 1024;  // whole sectors and samples

  void Hash(const SectorScaler& scaler) noexcept {
    hashes.clear();  // (its capacity holds a whole piece: nothing is allocated here)
    for (size_t at = 0; at < size; at += kScaledBytes) {
      const size_t part = std::min(kScaledBytes, size - at);
      std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(at), part, after.begin());
      scaler.Scale(after.data(), part / static_cast<size_t>(scaler.format.bytesPerSample));
      HashSectors({before.data() + at, part}, {after.data(), part}, hashes);
    }
  }
};

// The piece `index` of the pass as the file holds it, the padding as zero frames.
void EditJournal::ReadPiece(int64_t index, TablePiece& piece) {
  const JournalHead& head = head_;
  const int64_t audioBytes = head.state.frames * head.bytesPerFrame;
  const int64_t passBytes = PassFrames(head) * head.bytesPerFrame;
  const int64_t at = index * kTablePieceBytes;
  piece.size = static_cast<size_t>(std::min(kTablePieceBytes, passBytes - at));
  const auto fromFile = static_cast<size_t>(std::clamp<int64_t>(audioBytes - at, 0, piece.size));
  file_.ReadAt(head.state.dataOffset + at, piece.before.data(), fromFile);
  std::fill(piece.before.begin() + static_cast<std::ptrdiff_t>(fromFile),
            piece.before.begin() + static_cast<std::ptrdiff_t>(piece.size),
            head.state.format.Format().SilenceByte());
}

// The hashes of every sector of the pass before and after the scaling, the padding as zero
// frames (recovery writes them again before it looks at the sectors), written into the journal's
// table a piece at a time. The scaling and hashing, most of the work, is shared by up to
// kHashThreads threads, a round of as many pieces at a time; every read and write of the files is
// made between the rounds, in order, the same as with one thread.
void EditJournal::HashPass() {
  const JournalHead& head = head_;
  const SectorScaler scaler{head.state.format.Format(), head.state.gain, head.state.floatGain};
  const int64_t passBytes = PassFrames(head) * head.bytesPerFrame;
  const int64_t pieces = (passBytes + kTablePieceBytes - 1) / kTablePieceBytes;
  if (pieces == 0) return;
  const auto threads = std::clamp<int64_t>(
      std::min<int64_t>(std::thread::hardware_concurrency(), kHashThreads), 1, pieces);
  std::vector<TablePiece> round(static_cast<size_t>(threads));
  for (TablePiece& piece : round) {
    piece.before.resize(static_cast<size_t>(std::min(kTablePieceBytes, passBytes)));
    piece.after.resize(std::min(TablePiece::kScaledBytes, piece.before.size()));
    piece.hashes.reserve(static_cast<size_t>(kTablePieceSectors));
  }
  int64_t first = 0;  // the round's first piece
  const auto readRound = [&] {
    round.resize(static_cast<size_t>(std::min(threads, pieces - first)));
    for (size_t i = 0; i < round.size(); ++i) ReadPiece(first + static_cast<int64_t>(i), round[i]);
  };
  readRound();
  uint64_t checksum = 0;
  std::atomic<size_t> next = 0;
  bool done = false;
  std::exception_ptr failure;
  const auto betweenRounds = [&]() noexcept {
    try {
      for (size_t i = 0; i < round.size(); ++i) {
        const int64_t sector = (first + static_cast<int64_t>(i)) * kTablePieceSectors;
        journal_.WriteAt(TableAt(head) + sector * static_cast<int64_t>(sizeof(SectorHash)),
                         round[i].hashes.data(), round[i].hashes.size() * sizeof(SectorHash));
        checksum = ChainTablePiece(checksum, round[i].hashes);
      }
      first += threads;
      done = first >= pieces;
      if (!done) readRound();
    } catch (...) {
      failure = std::current_exception();
      done = true;
    }
    next = 0;
  };
  std::barrier rounds(static_cast<std::ptrdiff_t>(threads), betweenRounds);
  const auto work = [&] {
    while (!done) {
      for (size_t i = next++; i < round.size(); i = next++) round[i].Hash(scaler);
      rounds.arrive_and_wait();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (int64_t i = 1; i < threads; ++i) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        (void)rounds.arrive_and_drop();  // one thread fewer: the others hash its pieces
      }
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
  head_.tableChecksum = checksum;
}

// The hashes before the scaling, taken by the peak pass: those of the sectors that the pass
// reads as the peak pass did (all but the last of the audio, which the end cut may shorten),
// hashed again for the rest (the padding as the zero frames it becomes). A piece at a time.
void EditJournal::CopyPeakTable(PeakSectorHashes& peak) {
  const int64_t sectors = PassSectors(head_);
  const int64_t passBytes = PassFrames(head_) * head_.bytesPerFrame;
  const int64_t same =
      std::min(head_.state.frames * head_.bytesPerFrame / kSectorBytes, peak.Sectors());
  std::vector<uint64_t> piece;
  uint64_t checksum = 0;
  for (int64_t first = 0; first < sectors; first += kTablePieceSectors) {
    const int64_t count = std::min(kTablePieceSectors, sectors - first);
    const int64_t fromPeak = std::clamp<int64_t>(same - first, 0, count);
    const std::span<const uint64_t> taken = peak.Read(first, fromPeak);
    piece.assign(taken.begin(), taken.end());
    if (fromPeak < count) {
      const int64_t at = (first + fromPeak) * kSectorBytes;
      const int64_t bytes = std::min((count - fromPeak) * kSectorBytes, passBytes - at);
      HashEachSector(PassSource(head_, file_, at, static_cast<size_t>(bytes)), piece);
    }
    journal_.WriteAt(TableAt(head_) + first * static_cast<int64_t>(sizeof(uint64_t)), piece.data(),
                     piece.size() * sizeof(uint64_t));
    checksum = ChainTablePiece(checksum, piece);
  }
  head_.tableChecksum = checksum;
}

bool EditJournal::ReadTable() {
  if (head_.tableBytes == 0) return true;
  const bool beforeOnly = Mode() == SectorMode::kInverseTable;
  table_.emplace(journal_, TableAt(head_), PassSectors(head_), beforeOnly);
  if (beforeOnly) inverse_.emplace(head_.state.format.Format(), head_.state.gain);
  return table_->ChecksumIs(head_.tableChecksum);
}

// The sources the steps destroy before they are written, as the file holds them before the edit
// (the padding as the zero frames it becomes).
void EditJournal::WriteBackup() {
  backup_.emplace(journal_, BackupAt(head_), BackupRangesOf(head_));
  head_.backupChecksum = backup_->Write([this](int64_t position, std::span<unsigned char> to) {
    ReadPassSource(head_, file_, position, to);
  });
}

bool EditJournal::ReadBackup() {
  if (Mode() != SectorMode::kSteps) return true;
  std::vector<BackupRange> ranges = BackupRangesOf(head_);
  if (BackupBytesOf(ranges) != head_.backupBytes) return false;
  backup_.emplace(journal_, BackupAt(head_), std::move(ranges));
  return backup_->ChecksumIs(head_.backupChecksum);
}

// The layout goes after the slots; the file's sizes on the way are those of its writes.
void EditJournal::TakeLayout(const MetadataLayout& layout) {
  JournalHead& head = head_;
  layout_ = layout;
  layoutBytes_ = SerializeLayout(layout);
  int64_t largest = std::max(head.paddedSize, layout.finalSize);
  for (const FileWrite& write : layout.writes) largest = std::max(largest, write.End());
  head.paddedSize = largest;
  head.finalSize = layout.finalSize;
  head.layoutBytes = static_cast<int64_t>(layoutBytes_.size());
  head.layoutChecksum = Checksum64(layoutBytes_.data(), layoutBytes_.size());
}

// What the commit writes over, as it will find it: the file's bytes as they are now (none past
// its end), with the padding's zero frames where they reach (the pass and the fades write only
// inside the audio, which the commit leaves alone).
void EditJournal::TakeRegionsBefore() {
  const auto [padAt, padBytes] = PaddingRange(head_);
  const unsigned char silence = head_.state.format.Format().SilenceByte();
  regionsBefore_.clear();
  for (const FileWrite& write : CommitWrites()) {
    const size_t at = regionsBefore_.size();
    regionsBefore_.resize(at + write.bytes.size());
    const int64_t held =
        std::clamp<int64_t>(head_.originalSize - write.position, 0, write.End() - write.position);
    file_.ReadAt(write.position, regionsBefore_.data() + at, static_cast<size_t>(held));
    for (int64_t p = std::max(write.position, padAt); p < std::min(write.End(), padAt + padBytes);
         ++p) {
      regionsBefore_[at + static_cast<size_t>(p - write.position)] = silence;
    }
  }
  head_.regionBytes = static_cast<int64_t>(regionsBefore_.size());
  head_.regionChecksum = Checksum64(regionsBefore_.data(), regionsBefore_.size());
}

bool EditJournal::ReadRegions() {
  size_t bytes = 0;
  for (const FileWrite& write : CommitWrites()) bytes += write.bytes.size();
  if (static_cast<int64_t>(bytes) != head_.regionBytes) return false;
  regionsBefore_.resize(bytes);
  journal_.ReadAt(RegionsAt(head_), regionsBefore_.data(), bytes);
  return Checksum64(regionsBefore_.data(), bytes) == head_.regionChecksum;
}

bool EditJournal::ReadFades() {
  fadeOriginals_.resize(static_cast<size_t>(head_.fadeBytes));
  journal_.ReadAt(FadeAt(head_), fadeOriginals_.data(), fadeOriginals_.size());
  return Checksum64(fadeOriginals_.data(), fadeOriginals_.size()) == head_.fadeChecksum;
}

bool EditJournal::ReadLayout() {
  if (head_.layoutBytes == 0) return true;
  std::vector<unsigned char> bytes(static_cast<size_t>(head_.layoutBytes));
  journal_.ReadAt(LayoutAt(head_), bytes.data(), bytes.size());
  if (Checksum64(bytes.data(), bytes.size()) != head_.layoutChecksum) return false;
  layout_ = ParseLayout(bytes);
  return layout_.has_value();
}

// The head goes last: its checksum covers the table's, known once the table is written. (The
// journal has no name yet, and the order reaches the disk with the one sync.)
void EditJournal::WriteContent() {
  head_.journalBytes = RegionsAt(head_) + head_.regionBytes;
  journal_.Truncate(head_.journalBytes);
  if (!layoutBytes_.empty()) {
    journal_.WriteAt(LayoutAt(head_), layoutBytes_.data(), layoutBytes_.size());
  }
  if (!fadeOriginals_.empty()) {
    journal_.WriteAt(FadeAt(head_), fadeOriginals_.data(), fadeOriginals_.size());
  }
  journal_.WriteAt(RegionsAt(head_), regionsBefore_.data(), regionsBefore_.size());
  if (Mode() == SectorMode::kTable) HashPass();
  if (Mode() == SectorMode::kInverseTable) CopyPeakTable(*peakHashes_);
  if (Mode() == SectorMode::kSteps) WriteBackup();
  head_.checksum = HeadChecksum(head_, filePath_);
  journal_.WriteAt(0, &head_, sizeof head_);
  journal_.WriteAt(sizeof head_, filePath_.data(), head_.pathBytes);
  // Synced once, with everything before them. A pass in steps begins its first step under them:
  // they vouch for the source of its first block.
  const uint64_t started = Mode() == SectorMode::kSteps ? StepSourceChecksum(0) : 0;
  WriteMarker(EditStage::kStarted, started, false);
  WriteMarker(EditStage::kStarted, started, false);
  if (head_.syncing) journal_.Sync();
}

// Where the file system can't make a file without a name: the journal is written under a name
// of its own first (with the maker's process id), locked at once, and renamed when complete.
void EditJournal::CreateNamed() {
  const std::string unfinished = UnfinishedJournalPath(journalPath_, ::getpid());
  journal_.Create(unfinished, S_IRUSR | S_IWUSR);
  try {
    if (!journal_.TryLock()) throw IoError::About("the journal " + unfinished, EWOULDBLOCK);
    WriteContent();
    if (file_calls::Rename(unfinished.c_str(), journalPath_.c_str()) != 0) {
      throw IoError::FromErrno(errno);
    }
  } catch (...) {
    journal_.CloseQuietly();
    file_calls::Unlink(unfinished.c_str());
    throw;
  }
}

std::unique_ptr<EditJournal> EditJournal::Begin(const std::string& path, WavFile& wav,
                                                const EditPlan& plan, bool syncing,
                                                const MetadataLayout* layout,
                                                PeakSectorHashes* peakHashes) {
  std::unique_ptr<EditJournal> journal(new EditJournal);
  const std::string directory = MakeJournalDirectory();
  journal->filePath_ = AbsolutePath(path);
  journal->file_.OpenForReading(path);
  const struct stat opened = wav.FileStat();
  const struct stat info = journal->file_.Stat();
  if (FileKeyOf(info) != FileKeyOf(opened)) throw IoError(ESTALE);
  journal->FillHead(wav, plan, syncing, peakHashes);
  journal->peakHashes_ = peakHashes;
  journal->schedule_ = ScheduleOf(journal->head_);
  if (layout != nullptr) journal->TakeLayout(*layout);
  journal->TakeRegionsBefore();
  journal->journalPath_ = directory + "/" + JournalNameOf(journal->head_.identity.ToFileIdentity());

  // Written in full before it has its name, so that a journal under its name is always complete
  // and locked by its edit; the name never replaces another edit's journal.
  if (journal->journal_.CreateUnnamed(directory, S_IRUSR | S_IWUSR)) {
    try {
      if (!journal->journal_.TryLock()) throw IoError::About("the journal", EWOULDBLOCK);
      journal->WriteContent();
      journal->journal_.LinkAs(journal->journalPath_);
    } catch (...) {
      journal->journal_.CloseQuietly();
      throw;
    }
  } else {
    journal->CreateNamed();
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
    loaded.refusal = {.code = MismatchCode::kJournalCantOpen,
                      .errorCode = error.Code(),
                      .errorText = error.what()};
    return loaded;
  }
  try {
    if (!journal->journal_.TryLock()) {
      loaded.status = LoadStatus::kBusy;
      return loaded;
    }
    const struct stat info = journal->journal_.Stat();
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      loaded.refusal = {.code = MismatchCode::kJournalNotOwn};
      return loaded;
    }
    JournalHead& head = journal->head_;
    loaded.refusal = {.code = MismatchCode::kJournalDamaged};
    if (info.st_size < static_cast<off_t>(sizeof head.magic)) return loaded;
    journal->journal_.ReadAt(0, &head.magic, sizeof head.magic);
    if (IsOtherJournalVersion(head.magic)) {
      // Its checksums and records are another build's: read as this build's, they would only
      // fail, or worse.
      loaded.refusal = {.code = MismatchCode::kOtherJournalFormat,
                        .journalFormat = int{head.magic.back()},
                        .readFormat = int{kHeadMagic.back()}};
      return loaded;
    }
    if (info.st_size < static_cast<off_t>(sizeof head)) return loaded;
    journal->journal_.ReadAt(0, &head, sizeof head);
    if (!HeadIsSane(head, info.st_size)) return loaded;
    journal->filePath_.resize(head.pathBytes);
    journal->journal_.ReadAt(sizeof head, journal->filePath_.data(), head.pathBytes);
    if (HeadChecksum(head, journal->filePath_) != head.checksum) return loaded;
    if (!journal->ReadLayout() || !journal->ReadTable() || !journal->ReadBackup() ||
        !journal->ReadFades() || !journal->ReadRegions()) {
      return loaded;
    }
    journal->schedule_ = ScheduleOf(head);
    loaded.filePath = journal->filePath_;
    if (BaseName(journalPath) != JournalNameOf(head.identity.ToFileIdentity())) {
      loaded.refusal = {.code = MismatchCode::kJournalRenamed};
      return loaded;
    }
    std::optional<SlotRecord> slots[2] = {ReadSlot(journal->journal_, head, 0),
                                          ReadSlot(journal->journal_, head, 1)};
    uint64_t sequence = 0;
    std::optional<ResumePoint> resume = ResumePointOf(slots, sequence);
    if (!resume) return loaded;
    loaded.resume = std::move(*resume);
    if (journal->Mode() == SectorMode::kPerBlock && loaded.resume.stage == EditStage::kBlock) {
      // The record of a block holds its sectors' hashes.
      const ResumePoint& point = loaded.resume;
      if (point.copy.size() !=
          static_cast<size_t>(SectorsOf(head, point.block)) * sizeof(SectorHash)) {
        return loaded;
      }
      journal->sectors_.resize(point.copy.size() / sizeof(SectorHash));
      std::memcpy(journal->sectors_.data(), point.copy.data(), point.copy.size());
    }
    journal->resuming_ = true;
    journal->resumeStage_ = loaded.resume.stage;
    journal->resumeBlock_ = loaded.resume.block;
    journal->sequence_ = sequence + 1;
    journal->writtenChecksum_ = loaded.resume.writtenChecksum;
    loaded.refusal = {};
    loaded.status = LoadStatus::kLoaded;
  } catch (const IoError& error) {
    loaded.refusal = {.code = MismatchCode::kJournalUnreadable,
                      .errorCode = error.Code(),
                      .errorText = error.what()};
    return loaded;
  }
  loaded.journal = std::move(journal);
  return loaded;
}

WavFile::EditState EditJournal::StateAt(const ResumePoint& point) const {
  WavFile::EditState state = head_.state.ToEditState();
  if (point.stage != EditStage::kStarted) state.frames += head_.padFrames;
  const bool passDone = point.stage == EditStage::kFading || point.stage == EditStage::kFinishing;
  if (passDone && head_.rewrite) state.dataOffset = CanonicalDataOffsetOf(state.header);
  return state;
}

std::vector<FileWrite> EditJournal::CommitWrites() const {
  if (layout_) return layout_->writes;
  ResumePoint finishing;
  finishing.stage = EditStage::kFinishing;
  return WavFile::CommitWritesOf(StateAt(finishing));
}

void EditJournal::WriteRecord(EditStage stage, int64_t block, std::span<const unsigned char> copy,
                              uint64_t copyChecksum, uint64_t sourceChecksum,
                              uint64_t writtenChecksum, bool sync) {
  JournalRecord record;
  std::memset(&record, 0, sizeof record);
  record.magic = kRecordMagic;
  record.sequence = sequence_;
  record.block = block;
  record.stage = static_cast<uint32_t>(stage);
  record.copyBytes = static_cast<uint32_t>(copy.size());
  record.sourceChecksum = sourceChecksum;
  record.writtenChecksum = writtenChecksum;
  record.copyChecksum = copyChecksum;
  record.checksum = RecordChecksum(record);
  const std::array<JournalRecord, 2> copies = {record, record};
  const int64_t at = SlotAt(head_, static_cast<int>(sequence_ % 2));
  journal_.WriteAt(at + kRecordCopiesBytes, copy.data(), copy.size());
  journal_.WriteAt(at, copies.data(), sizeof copies);
  if (head_.syncing && sync) journal_.Sync();
  ++sequence_;
}

void EditJournal::WriteMarker(EditStage stage, uint64_t checksum, bool sync) {
  WriteRecord(stage, 0, {}, Checksum64(nullptr, 0), checksum, 0, sync);
}

void EditJournal::SyncFile() {
  if (head_.syncing) file_.Sync();
}

void EditJournal::BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                                   size_t overlapBytes) {
  if (block > 0 && (block - 1) % 16 == 0 && RecordsEachBlock(Mode())) {
    const auto [position, bytes] = WrittenRange(head_, SampledBlockBefore(block));
    writtenChecksum_ = ChecksumOfFile(file_, position, bytes);
  }
  switch (Mode()) {
    case SectorMode::kCopies:
      break;
    case SectorMode::kPerBlock:
      sectorsBefore_.clear();
      HashEachSector(source, sectorsBefore_);
      return;
    case SectorMode::kTable:
    case SectorMode::kInverseTable:
    case SectorMode::kSteps:  // a record per step instead (EndStep)
      return;
  }
  const std::span<const unsigned char> copy = source.first(overlapBytes);
  lastSourceChecksum_ = BlockSourceChecksum(head_, source, overlapBytes);
  WriteRecord(EditStage::kBlock, block, copy, Checksum64(copy.data(), copy.size()),
              lastSourceChecksum_, block > 0 ? writtenChecksum_ : 0);
}

void EditJournal::FillSource(int64_t block, std::span<unsigned char> source) {
  if (backup_)
    backup_->Overlay(block * head_.passBlockFrames * int64_t{head_.bytesPerFrame}, source);
}

void EditJournal::BlockReady(int64_t block, std::span<const unsigned char> written) {
  if (Mode() == SectorMode::kSteps) {
    // The end of a step's last block as written: the next step's record vouches for it.
    if (block == schedule_.LastBlockOf(schedule_.StepOf(block))) {
      const size_t bytes = std::min<size_t>(written.size(), WrittenRange(head_, block).second);
      writtenChecksum_ = Checksum64(written.data() + written.size() - bytes, bytes);
    }
    return;
  }
  if (Mode() != SectorMode::kPerBlock) return;
  sectors_.clear();
  for (size_t at = 0, i = 0; at < written.size(); at += kSectorBytes, ++i) {
    const uint64_t after =
        SectorChecksum(written.data() + at, std::min<size_t>(kSectorBytes, written.size() - at));
    sectors_.push_back({sectorsBefore_.at(i), after});
  }
  const std::span<const unsigned char> hashes(
      reinterpret_cast<const unsigned char*>(sectors_.data()),
      sectors_.size() * sizeof(SectorHash));
  lastSourceChecksum_ = SectorSourceChecksum(sectorsBefore_);
  WriteRecord(EditStage::kBlock, block, hashes, Checksum64(hashes.data(), hashes.size()),
              lastSourceChecksum_, block > 0 ? writtenChecksum_ : 0);
}

void EditJournal::AfterBlockWrite(int64_t block) {
  switch (Mode()) {
    case SectorMode::kCopies:
      SyncFile();
      return;
    case SectorMode::kPerBlock:
      return;
    case SectorMode::kTable:
    case SectorMode::kInverseTable:
      // Synced once, after the pass: the disk may work on the block meanwhile.
      StartWriteback(block);
      return;
    case SectorMode::kSteps:
      StartWriteback(block);
      if (const int32_t step = schedule_.StepOf(block);
          block == schedule_.LastBlockOf(step) && step + 1 < schedule_.Steps()) {
        EndStep(step);
      }
      return;
  }
}

// Where the pass is synced later, the disk may begin to write a block at once: the sync then has
// less to wait for.
void EditJournal::StartWriteback(int64_t block) {
  if (!head_.syncing) return;
  const int64_t blockBytes = int64_t{head_.passBlockFrames} * head_.bytesPerFrame;
  file_.StartWriteback(CanonicalDataOffsetOf(head_.state.header) + block * blockBytes,
                       BlockFrames(head_, block) * head_.bytesPerFrame);
}

// The step is written: on the disk before its record, which comes before the next step's first
// write (whose sources the step before had to keep).
void EditJournal::EndStep(int32_t step) {
  SyncFile();
  WriteRecord(EditStage::kStep, step + 1, {}, Checksum64(nullptr, 0), StepSourceChecksum(step + 1),
              writtenChecksum_);
}

uint64_t EditJournal::StepSourceChecksum(int32_t step) {
  const std::vector<unsigned char> source =
      StepBlockSource(head_, file_, *backup_, schedule_.FirstBlockOf(step));
  return Checksum64(source.data(), source.size());
}

bool EditJournal::ResolveBlock(int64_t block, std::span<unsigned char> bytes) {
  const bool hashed = Mode() == SectorMode::kPerBlock || HasTable(Mode());
  if (!resuming_ || !hashed) return false;
  const SectorScaler scaler{head_.state.format.Format(), head_.state.gain, head_.state.floatGain};
  bool resolved = false;
  if (Mode() == SectorMode::kPerBlock) {
    // Only the block of the newest record may have been written in part.
    if (resumeStage_ != EditStage::kBlock || block != resumeBlock_) return false;
    resolved = ResolveSectors(bytes, sectors_, scaler, DiskSplitOf(head_));
  } else if (Mode() == SectorMode::kTable) {
    // Only the block's part of the table is read.
    resolved =
        ResolveSectors(bytes, table_->Read(FirstSectorOf(head_, block), SectorsOf(head_, block)),
                       scaler, DiskSplitOf(head_));
  } else {
    resolved = ResolveSectorsByInverse(
        bytes, table_->ReadBefore(FirstSectorOf(head_, block), SectorsOf(head_, block)), scaler,
        *inverse_, DiskSplitOf(head_));
  }
  if (!resolved) {
    throw IoError::About("the audio changed during the recovery", ESTALE);
  }
  return true;
}

void EditJournal::AfterPadding() {
  // The table and the backup hold the padding as zero frames, and recovery writes them again
  // first; a pass in steps syncs them with its first step.
  if (head_.padFrames > 0 && RecordsEachBlock(Mode())) SyncFile();
}

void EditJournal::BeforeFades() {
  // The audio the pass wrote without a sync per block is on the disk before the record says that
  // the pass is done; the record holds the end of the audio as the pass left it.
  if (!RecordsEachBlock(Mode())) SyncFile();
  const auto [position, bytes] = FinishedAudioRange(head_);
  WriteMarker(EditStage::kFading, ChecksumOfFile(file_, position, bytes));
}

void EditJournal::WriteFades(WavFile& wav) {
  quorvel::WriteFades(wav, head_, fadeOriginals_);
  SyncFile();
}

void EditJournal::Finishing() {
  // The audio, written without a sync per block, is on the disk before the record says so (the
  // fades are synced already).
  if (!HasFades() && !RecordsEachBlock(Mode())) SyncFile();
  // What the pass left at the end of the audio, and where only the pass changes the file: a file
  // that holds other bytes there by the time the truncation and the commit are made again is not
  // this edit's (an undo gave it back, say).
  const auto [position, bytes] = FinishedAudioRange(head_);
  const auto [proofAt, proofBytes] = PassProofRange(head_);
  WriteRecord(EditStage::kFinishing, 0, {}, Checksum64(nullptr, 0),
              ChecksumOfFile(file_, position, bytes), ChecksumOfFile(file_, proofAt, proofBytes));
}

void EditJournal::Complete() {
  SyncFile();
  file_.Close();
  if (file_calls::Unlink(journalPath_.c_str()) != 0) throw IoError::FromErrno(errno);
  removed_ = true;
  journal_.Close();
  // The journal's removal must not reach the disk before the file does: the file is synced
  // above; the folder now, so that a power cut can't bring the journal back over a finished file.
  // (The folder that held it: a journal named to `quorvel --recover` may lie anywhere.)
  if (head_.syncing) SyncFolder(FolderOf(journalPath_));
}

}  // namespace quorvel
