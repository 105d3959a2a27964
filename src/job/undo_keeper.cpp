// SPDX-License-Identifier: MIT
#include "job/undo_keeper.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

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
  file_.CloseQuietly();
}

UndoKeeper::Begun UndoKeeper::Begin(UndoStore& store, const std::string& path,
                                    const FileIdentity& identity, const UndoEditShape& shape,
                                    UndoRun run, const std::string& summary, bool syncing) {
  Begun begun;
  if (!store.Enabled()) {
    begun.unavailable = "undo is off ([Safety] UndoSpace is 0)";
    return begun;
  }
  std::unique_ptr<UndoKeeper> keeper(new UndoKeeper(store));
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
  // A clone takes the most room: reserved for it, whichever way the samples are kept.
  head.samplesCloned = record.Audio() == UndoAudio::kKept ? 1 : 0;
  record.summary = summary.substr(0, kMaxSummaryBytes);
  const auto blocks = static_cast<size_t>(head.blockCount);
  if (record.Audio() != UndoAudio::kInPlace) {
    record.editedBlocks.assign(blocks, 0);
    keeper->editedKnown_.assign(blocks, false);
  }
  if (record.Audio() == UndoAudio::kKept) {
    record.originalBlocks.assign(blocks, 0);
    keeper->originalKnown_.assign(blocks, false);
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
    keeper->file_.OpenForReading(path);
    const FileIdentity now = keeper->file_.Identity();
    if (now.device != identity.device || now.inode != identity.inode) {
      begun.unavailable = "the file was replaced before its edit";
      return begun;
    }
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

// The file's bytes before the audio and after it, as they are before the edit.
void UndoKeeper::SaveBytes() {
  UndoHead& head = record_.head;
  PosixFile& to = staged_.File();
  CopyFileBytes(file_, 0, to, head.savedAt, head.prefixBytes);
  CopyFileBytes(file_, head.audioAt + head.audioBytes, to, head.savedAt + head.prefixBytes,
                head.suffixBytes);
  head.savedChecksum = ChecksumOfRange(to, head.savedAt, head.prefixBytes + head.suffixBytes);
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
      originalKnown_[static_cast<size_t>(b)] = true;
    }
  }
  LayOutRecord(record_);
}

void UndoKeeper::TakeChecksums(int64_t passBlock, std::span<const unsigned char> bytes,
                               std::vector<uint64_t>& sums, std::vector<bool>& known) {
  const UndoHead& head = record_.head;
  const int64_t start = passBlock * passBlockFrames_ * record_.Format().BytesPerFrame();
  for (int64_t at = 0; at < static_cast<int64_t>(bytes.size()); at += head.blockBytes) {
    const int64_t block = (start + at) / head.blockBytes;
    if (block >= head.blockCount) return;  // the appended zero frames
    const int64_t length = record_.BlockLength(block);
    if (length > static_cast<int64_t>(bytes.size()) - at) return;
    sums[static_cast<size_t>(block)] = Checksum64(bytes.data() + at, static_cast<size_t>(length));
    known[static_cast<size_t>(block)] = true;
  }
}

void UndoKeeper::Observer::BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                                            size_t) {
  UndoKeeper& keeper = keeper_;
  if (keeper.record_.Audio() != UndoAudio::kKept) return;
  keeper.TakeChecksums(block, source, keeper.record_.originalBlocks, keeper.originalKnown_);
}

void UndoKeeper::Observer::BlockReady(int64_t block, std::span<const unsigned char> written) {
  UndoKeeper& keeper = keeper_;
  if (keeper.record_.Audio() == UndoAudio::kInPlace) return;
  keeper.TakeChecksums(block, written, keeper.record_.editedBlocks, keeper.editedKnown_);
}

// The blocks the pass did not tell about (none when the keeper watched it): read back.
void UndoKeeper::ChecksumsNotSeen() {
  const UndoHead& head = record_.head;
  std::vector<unsigned char> block;
  for (int64_t b = 0; b < static_cast<int64_t>(editedKnown_.size()); ++b) {
    const auto n = static_cast<size_t>(record_.BlockLength(b));
    const auto i = static_cast<size_t>(b);
    if (!editedKnown_[i]) {
      block.resize(n);
      file_.ReadAt(head.editedAudioAt + record_.BlockStart(b), block.data(), n);
      record_.editedBlocks[i] = Checksum64(block.data(), n);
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
    ChecksumsNotSeen();
    NameRecord();
  } catch (const IoError& error) {
    staged_.Discard();
    return std::string("its undo record could not be written (") + error.what() + ")";
  }
  store_.Added(reserved_, head.recordBytes);
  reserved_ = 0;
  staged_.Discard();
  file_.CloseQuietly();
  return {};
}

}  // namespace quorvel
