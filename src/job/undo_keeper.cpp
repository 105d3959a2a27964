// SPDX-License-Identifier: MIT
#include "job/undo_keeper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "engine/gain_inverse.h"
#include "job/journal_format.h"
#include "platform/absolute_path.h"
#include "platform/checksum.h"
#include "platform/file_copy.h"
#include "platform/io_error.h"
#include "platform/number_format.h"

namespace quorvel {
namespace {

constexpr size_t kMaxSummaryBytes = 4096;
constexpr int kNameAttempts = 16;
constexpr int64_t kSavedInMemory = int64_t{4} << 20;

bool AllZero(const unsigned char* bytes, size_t count) {
  return count == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// Writes `bytes` at `position` (a multiple of kUndoPage) into `to`, which is long enough already,
// but for its pages of zeros: the saved bytes are mostly the silence the edit cut, and a hole
// reads back as zeros without taking a byte of the disk.
void WriteLeavingHoles(PosixFile& to, int64_t position, std::span<const unsigned char> bytes) {
  constexpr auto kPage = static_cast<size_t>(kUndoPage);
  size_t start = 0;  // of the pages to write that are not yet written
  for (size_t at = 0; at < bytes.size(); at += kPage) {
    const size_t page = std::min(kPage, bytes.size() - at);
    if (!AllZero(bytes.data() + at, page)) continue;
    to.WriteAt(position + static_cast<int64_t>(start), bytes.data() + start, at - start);
    start = at + page;
  }
  to.WriteAt(position + static_cast<int64_t>(start), bytes.data() + start, bytes.size() - start);
}

std::string Megabytes(int64_t bytes) {
  return FormatFixed(static_cast<long double>(bytes) / (1 << 20), 1) + " MB";
}

}  // namespace

UndoEditShape ShapeOfEdit(const WavFile& wav, const EditPlan& edit, int64_t startCut,
                          int64_t keptFrames, int64_t fileSize) {
  const SampleFormat format = wav.Format();
  UndoEditShape shape;
  shape.originalSize = fileSize;
  // The cuts as SkipStart and CutEnd make them; nothing after the file's end is kept.
  shape.audioAt = std::min(wav.DataOffset() + format.BytesOf(startCut), fileSize);
  shape.audioBytes =
      std::min(format.BytesOf(std::max<int64_t>(keptFrames, 0)), fileSize - shape.audioAt);
  shape.editedAudioAt =
      edit.rewrite ? std::min(wav.CanonicalOffset(), shape.audioAt) : shape.audioAt;
  shape.format = format;
  shape.rewrite = edit.rewrite;
  shape.scale = edit.scale;
  shape.gain = wav.Gain();
  shape.passBlockFrames = edit.passBlockFrames;
  shape.fadeInBytes = std::min(format.BytesOf(edit.fade.inFrames), shape.audioBytes);
  shape.fadeOutBytes = std::min(format.BytesOf(edit.fade.outFrames), shape.audioBytes);
  return shape;
}

UndoEditShape ShapeOfEdit(const WavFile& wav, const TrimPlan& plan, int64_t fileSize) {
  return ShapeOfEdit(wav, plan.edit, plan.startCut, plan.endPos - plan.startCut, fileSize);
}

UndoAudio UndoAudioOf(const UndoEditShape& shape) {
  if (!shape.rewrite) return UndoAudio::kInPlace;
  if (!shape.scale) return UndoAudio::kMoved;
  if (shape.format.IsFloat() || !GainIsInvertible(shape.gain)) return UndoAudio::kKept;
  return UndoAudio::kInverted;
}

int32_t UndoBlockFrames(int32_t passBlockFrames, int32_t bytesPerFrame) {
  int32_t frames = std::max(passBlockFrames, 1);
  while (int64_t{frames} * bytesPerFrame > kUndoBlockBytes && frames % 2 == 0) frames /= 2;
  return frames;
}

UndoKeeper::~UndoKeeper() {
  if (reserved_ > 0) store_.Unreserve(reserved_);
  staged_.Discard();
}

UndoKeeper::Begun UndoKeeper::Begin(UndoStore& store, const std::string& path,
                                    const FileIdentity& identity, const UndoEditShape& shape,
                                    UndoRun run, const std::string& summary, bool syncing) {
  auto file = std::make_unique<PosixFile>();
  try {
    file->OpenForReading(path);
    const FileIdentity now = file->Identity();
    if (now.device != identity.device || now.inode != identity.inode) {
      return {nullptr, "the file was replaced before its edit"};
    }
  } catch (const IoError& error) {
    return {nullptr, std::string("what it takes could not be kept (") + error.what() + ")"};
  }
  Begun begun = Begin(store, *file, path, identity, shape, run, summary, syncing);
  if (begun.keeper) begun.keeper->ownFile_ = std::move(file);
  return begun;
}

UndoKeeper::Begun UndoKeeper::Begin(UndoStore& store, PosixFile& file, const std::string& path,
                                    const FileIdentity& identity, const UndoEditShape& shape,
                                    UndoRun run, const std::string& summary, bool syncing) {
  Begun begun;
  if (!store.Enabled()) {
    begun.unavailable = "undo is off ([Safety] UndoSpace is 0)";
    return begun;
  }
  std::unique_ptr<UndoKeeper> keeper(new UndoKeeper(store, file));
  keeper->syncing_ = syncing;
  keeper->passBlockFrames_ = shape.passBlockFrames;
  UndoRecord& record = keeper->record_;
  UndoHead& head = record.head;
  head.audio = static_cast<uint32_t>(UndoAudioOf(shape));
  head.identity = JournalIdentity::Of(identity);
  head.run = run.id;
  head.sequence = store.NextSequence();
  head.editTime = static_cast<int64_t>(std::time(nullptr));
  head.originalSize = shape.originalSize;
  head.audioAt = shape.audioAt;
  head.editedAudioAt = shape.editedAudioAt;
  head.audioBytes = shape.audioBytes;
  const int32_t bytesPerFrame = shape.format.BytesPerFrame();
  head.blockBytes = int64_t{UndoBlockFrames(shape.passBlockFrames, bytesPerFrame)} * bytesPerFrame;
  head.blockCount = (head.audioBytes + head.blockBytes - 1) / head.blockBytes;
  head.sampleKind = static_cast<uint32_t>(shape.format.kind);
  head.bytesPerSample = shape.format.bytesPerSample;
  head.channels = shape.format.channels;
  head.gain = shape.gain;
  head.prefixBytes = shape.audioAt;
  head.suffixBytes = shape.originalSize - shape.audioAt - shape.audioBytes;
  head.fadeInBytes = shape.fadeInBytes;
  head.fadeOutBytes = shape.fadeOutBytes;
  // A clone takes the most room: reserved for it, whichever way the samples are kept.
  head.samplesCloned = record.Audio() == UndoAudio::kKept ? 1 : 0;
  record.summary = summary.substr(0, kMaxSummaryBytes);
  const auto blocks = static_cast<size_t>(head.blockCount);
  if (record.Audio() != UndoAudio::kInPlace) {
    record.editedBlocks.assign(blocks, 0);
    keeper->editedKnown_.assign(blocks, 0);
  }
  if (record.Audio() == UndoAudio::kKept) {
    record.originalBlocks.assign(blocks, 0);
    keeper->originalKnown_.assign(blocks, 0);
  }
  try {
    record.path = AbsolutePath(path);
    LayOutRecord(record);
    const std::string folder = store.MakeFolder();
    if (const std::string full = store.Reserve(head.recordBytes, run.id); !full.empty()) {
      begun.unavailable = "its undo would take " + Megabytes(head.recordBytes) + ", and " + full;
      return begun;
    }
    keeper->reserved_ = head.recordBytes;
    keeper->staged_.Create(folder, UndoRecordName(head.run, head.sequence, identity.inode));
    keeper->SaveBytes();
    keeper->KeepSamples();
  } catch (const IoError& error) {
    begun.unavailable = std::string("what it takes could not be kept (") + error.what() + ")";
    return begun;
  }
  begun.keeper = std::move(keeper);
  return begun;
}

// The file's bytes before the audio and after it, as they are before the edit: in one write
// when they are small (a trim's, nearly always), else a piece at a time.
void UndoKeeper::SaveBytes() {
  UndoHead& head = record_.head;
  PosixFile& to = staged_.File();
  // Where each part of the saved bytes lies in the file as it is: the prefix, the suffix, the
  // audio the fades change at its start and at its end.
  const int64_t audioEnd = head.audioAt + head.audioBytes;
  const std::pair<int64_t, int64_t> parts[] = {{0, head.prefixBytes},
                                               {audioEnd, head.suffixBytes},
                                               {head.audioAt, head.fadeInBytes},
                                               {audioEnd - head.fadeOutBytes, head.fadeOutBytes}};
  const int64_t saved = record_.SavedBytes();
  to.Truncate(record_.SavedEnd());
  if (saved > kSavedInMemory) {
    int64_t at = head.savedAt;
    for (const auto& [from, bytes] : parts) {
      CopyFileBytes(file_, from, to, at, bytes);
      at += bytes;
    }
    head.savedChecksum = ChecksumOfRange(to, head.savedAt, saved);
    return;
  }
  // Not zeroed first: every byte of it is read into.
  const std::unique_ptr<unsigned char[]> bytes(new unsigned char[static_cast<size_t>(saved)]);
  int64_t at = 0;
  for (const auto& [from, length] : parts) {
    file_.ReadAt(from, bytes.get() + at, static_cast<size_t>(length));
    at += length;
  }
  WriteLeavingHoles(to, head.savedAt, {bytes.get(), static_cast<size_t>(saved)});
  head.savedChecksum = ChecksumOfRange({bytes.get(), static_cast<size_t>(saved)});
}

// The original samples of a scaling that its inverse can't undo: the whole file shares the
// record's bytes where the file system can do that (nothing is copied until the edit writes),
// else the audio is copied.
void UndoKeeper::KeepSamples() {
  if (record_.Audio() != UndoAudio::kKept) return;
  UndoHead& head = record_.head;
  PosixFile& to = staged_.File();
  if (to.CloneAllOf(file_, head.samplesAt)) {
    head.samplesCloned = 1;
    head.samplesAudioAt = head.audioAt;
  } else {
    head.samplesCloned = 0;
    head.samplesAudioAt = 0;
    std::vector<unsigned char> block(
        static_cast<size_t>(std::min(head.blockBytes, head.audioBytes)));
    for (int64_t b = 0; b < head.blockCount; ++b) {
      const auto n = static_cast<size_t>(record_.BlockLength(b));
      file_.ReadAt(head.audioAt + record_.BlockStart(b), block.data(), n);
      to.WriteAt(head.samplesAt + record_.BlockStart(b), block.data(), n);
      record_.originalBlocks[static_cast<size_t>(b)] = Checksum64(block.data(), n);
      originalKnown_[static_cast<size_t>(b)] = 1;
    }
  }
  LayOutRecord(record_);
}

std::pair<int64_t, int64_t> UndoKeeper::BlocksOfPassBlock(int64_t passBlock) const {
  const UndoHead& head = record_.head;
  const int64_t passBytes = int64_t{passBlockFrames_} * record_.Format().BytesPerFrame();
  const int64_t first = passBlock * passBytes / head.blockBytes;
  return {std::min(first, head.blockCount),
          std::min((passBlock + 1) * passBytes / head.blockBytes, head.blockCount)};
}

void UndoKeeper::TakeChecksums(int64_t passBlock, std::span<const unsigned char> bytes,
                               std::vector<uint64_t>& sums, std::vector<char>& known) {
  const auto [first, end] = BlocksOfPassBlock(passBlock);
  for (int64_t block = first; block < end; ++block) {
    const int64_t at = record_.BlockStart(block) - record_.BlockStart(first);
    const int64_t length = record_.BlockLength(block);
    if (at + length > static_cast<int64_t>(bytes.size())) return;
    // The fades come after the pass: such a block is hashed once they are written.
    if (&sums == &record_.editedBlocks && record_.Faded(block)) continue;
    sums[static_cast<size_t>(block)] = Checksum64(bytes.data() + at, static_cast<size_t>(length));
    known[static_cast<size_t>(block)] = 1;
  }
}

void UndoKeeper::Observer::BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                                            size_t) {
  UndoKeeper& keeper = keeper_;
  if (keeper.record_.Audio() != UndoAudio::kKept) return;
  keeper.TakeChecksums(block, source, keeper.record_.originalBlocks, keeper.originalKnown_);
}

void UndoKeeper::WatchJournal(const EditJournal& journal) {
  journal_ = &journal;
  UndoHead& head = record_.head;
  const UndoAudio audio = record_.Audio();
  const bool passBlocks =
      head.blockBytes == int64_t{passBlockFrames_} * record_.Format().BytesPerFrame();
  // The journal's checksum is of the original: the undo can only check it on what it gives back.
  if ((audio != UndoAudio::kMoved && audio != UndoAudio::kInverted) || !passBlocks) return;
  switch (journal.Mode()) {
    case SectorMode::kCopies:
      head.digest = static_cast<uint32_t>(UndoDigest::kJournalCopies);
      break;
    case SectorMode::kPerBlock:
      head.digest = static_cast<uint32_t>(UndoDigest::kJournalSectors);
      break;
    case SectorMode::kTable:  // no checksum per block
    case SectorMode::kInverseTable:
    case SectorMode::kSteps:
      break;
  }
}

// The block as it is about to be written, after the journal has taken it: its checksum from the
// journal, or hashed here, while it is in the cache, where that costs the least.
void UndoKeeper::Observer::BlockReady(int64_t block, std::span<const unsigned char> written) {
  UndoKeeper& keeper = keeper_;
  UndoRecord& record = keeper.record_;
  if (record.Audio() == UndoAudio::kInPlace) return;
  // With the journal's checksums the record's blocks are the pass's.
  if (block < record.head.blockCount && record.DigestOf(block) != UndoDigest::kWritten) {
    record.editedBlocks[static_cast<size_t>(block)] = keeper.journal_->LastSourceChecksum();
    keeper.editedKnown_[static_cast<size_t>(block)] = 1;
    return;
  }
  keeper.TakeChecksums(block, written, record.editedBlocks, keeper.editedKnown_);
}

// The blocks the pass did not tell about (none when the keeper watched it): read back.
void UndoKeeper::ChecksumsNotSeen() {
  const UndoHead& head = record_.head;
  std::optional<GainInverse> inverse;
  std::vector<unsigned char> block;
  for (int64_t b = 0; b < static_cast<int64_t>(editedKnown_.size()); ++b) {
    const auto n = static_cast<size_t>(record_.BlockLength(b));
    const auto i = static_cast<size_t>(b);
    if (!editedKnown_[i]) {
      block.resize(n);
      file_.ReadAt(head.editedAudioAt + record_.BlockStart(b), block.data(), n);
      const UndoDigest digest = record_.DigestOf(b);
      if (digest == UndoDigest::kWritten) {
        record_.editedBlocks[i] = Checksum64(block.data(), n);
      } else {
        if (record_.Audio() == UndoAudio::kInverted) {
          if (!inverse) inverse.emplace(record_.Format(), head.gain);
          inverse->Apply(block.data(), n / static_cast<size_t>(head.bytesPerSample));
        }
        record_.editedBlocks[i] = OriginalDigest(digest, block, record_.OverlapOf(b));
      }
    }
    if (i < originalKnown_.size() && !originalKnown_[i]) {
      block.resize(n);
      staged_.File().ReadAt(head.samplesAt + head.samplesAudioAt + record_.BlockStart(b),
                            block.data(), n);
      record_.originalBlocks[i] = Checksum64(block.data(), n);
    }
  }
}

void UndoKeeper::NameRecord() {
  UndoHead& head = record_.head;
  for (int attempt = 1;; ++attempt) {
    const std::vector<unsigned char> front = RecordFront(record_);
    staged_.File().WriteAt(0, front.data(), front.size());
    if (syncing_) staged_.File().Sync();
    const std::string name = UndoRecordName(head.run, head.sequence, head.identity.inode);
    try {
      staged_.Name(name, syncing_);
      name_ = name;
      return;
    } catch (const IoError& error) {
      // Another Quorvel's run of the same instant took the name.
      if (error.Errno() != EEXIST || attempt == kNameAttempts) throw;
      head.sequence = store_.NextSequence();
    }
  }
}

std::string UndoKeeper::Complete() {
  UndoHead& head = record_.head;
  try {
    head.editedSize = file_.Size();
    const int64_t tailAt = head.editedAudioAt + head.audioBytes;
    if (tailAt > head.editedSize) return "the edited file is shorter than its audio";
    head.editedHeadChecksum = ChecksumOfRange(file_, 0, head.editedAudioAt);
    head.editedTailChecksum = ChecksumOfRange(file_, tailAt, head.editedSize - tailAt);
    head.editedFadesChecksum = FadesChecksum(file_, head, head.editedAudioAt);
    ChecksumsNotSeen();
    NameRecord();
  } catch (const IoError& error) {
    staged_.Discard();
    return std::string("its undo record could not be written (") + error.what() + ")";
  }
  int64_t kept = head.recordBytes;
  try {
    kept = static_cast<int64_t>(staged_.File().Stat().st_blocks) * 512;
  } catch (const IoError&) {
    // Counted as long as it is, holes and all: the count is only ever too high.
  }
  store_.Added(reserved_, kept);
  reserved_ = 0;
  staged_.Discard();
  if (ownFile_) ownFile_->CloseQuietly();
  return {};
}

}  // namespace quorvel
