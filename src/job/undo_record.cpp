// SPDX-License-Identifier: MIT
#include "job/undo_record.h"

#include <algorithm>
#include <cstring>

#include "platform/checksum.h"

namespace quorvel {
namespace {

// Both limits are tested in HeadIsSane before ReadUndoRecord sizes its strings, so a damaged
// length can't ask for a huge allocation.
constexpr uint32_t kMaxPathBytes = 65536;
// UndoKeeper::Begin cuts its summary to a limit of its own, also 4096. Were that one raised alone,
// records with longer summaries would be written and then refused here.
constexpr uint32_t kMaxSummaryBytes = 4096;

// For values from 0 up and a positive unit; a multiple stays as it is: with unit 8, 10 gives 17 /
// 8 * 8 = 16, and 16 gives 16 again.
int64_t RoundUp(int64_t value, int64_t unit) {
  return (value + unit - 1) / unit * unit;
}

// Counts from the head, not from the vectors, so that the reader can check the tables' place
// before it has filled them. Ten blocks take 80 bytes, or 160 when the original samples are kept
// too.
int64_t TableBytes(const UndoRecord& record) {
  const int64_t tables = record.Audio() == UndoAudio::kKept ? 2 : 1;
  return record.Audio() == UndoAudio::kInPlace
             ? 0
             : tables * record.head.blockCount * static_cast<int64_t>(sizeof(uint64_t));
}

// The first table's sum seeds the second's, so one value covers both, in this order. A table the
// record doesn't have adds zero bytes.
uint64_t TableChecksum(const UndoRecord& record) {
  const uint64_t edited =
      Checksum64(record.editedBlocks.data(), record.editedBlocks.size() * sizeof(uint64_t));
  return Checksum64(record.originalBlocks.data(), record.originalBlocks.size() * sizeof(uint64_t),
                    edited);
}

// Compares with what is left after `at` instead of adding, since the sum of two values from a
// damaged head could overflow. With end 100, 20 bytes at 90 don't fit (10 are left), while 0 bytes
// at 100 do.
bool Fits(int64_t at, int64_t bytes, int64_t end) {
  return at >= 0 && bytes >= 0 && at <= end && bytes <= end - at;
}

// Whether the head read from a record of `size` bytes can be one this build wrote.
bool HeadIsSane(const UndoHead& head, int64_t size) {
  const SampleFormat format{static_cast<SampleKind>(head.sampleKind), head.bytesPerSample,
                            head.channels};
  const bool kept = static_cast<UndoAudio>(head.audio) == UndoAudio::kKept;
  // Rounded up, as Begin counts them: 1000 bytes in blocks of 400 make 3. The -1 only avoids a
  // division by zero; such a head is refused below for its blockBytes.
  const int64_t blocks =
      head.blockBytes > 0 ? (head.audioBytes + head.blockBytes - 1) / head.blockBytes : -1;
  // The order counts: the format is tested before its frame size divides blockBytes. The prefix,
  // audio and suffix must add up to the original size, and the audio may stay or move towards the
  // start but not away from it, which OverlapOf relies on. A journal digest is accepted only for
  // moved or inverted audio, the two kinds for which WatchJournal sets one.
  return head.magic == kUndoMagic && head.pathBytes > 0 && head.pathBytes <= kMaxPathBytes &&
         head.summaryBytes <= kMaxSummaryBytes && head.audio <= uint32_t{3} &&
         head.sampleKind <= uint32_t{2} && IsTakenFormat(format) && head.recordBytes == size &&
         head.blockBytes > 0 && head.blockBytes <= kUndoBlockBytes * 64 &&
         head.blockBytes % format.BytesPerFrame() == 0 && head.blockCount == blocks &&
         head.audioBytes >= 0 && head.audioAt >= 0 && head.editedAudioAt >= 0 &&
         head.editedAudioAt <= head.audioAt && head.prefixBytes == head.audioAt &&
         Fits(head.audioAt, head.audioBytes, head.originalSize) &&
         head.suffixBytes == head.originalSize - head.audioAt - head.audioBytes &&
         Fits(head.editedAudioAt, head.audioBytes, head.editedSize) && head.fadeInBytes >= 0 &&
         head.fadeOutBytes >= 0 && head.fadeInBytes <= head.audioBytes &&
         head.fadeOutBytes <= head.audioBytes &&
         Fits(head.savedAt,
              head.prefixBytes + head.suffixBytes + head.fadeInBytes + head.fadeOutBytes, size) &&
         (!kept || Fits(head.samplesAt + head.samplesAudioAt, head.audioBytes, size)) &&
         (static_cast<UndoAudio>(head.audio) != UndoAudio::kInverted || head.gain >= 8192) &&
         head.digest <= uint32_t{2} &&
         (static_cast<UndoDigest>(head.digest) == UndoDigest::kWritten ||
          static_cast<UndoAudio>(head.audio) == UndoAudio::kMoved ||
          static_cast<UndoAudio>(head.audio) == UndoAudio::kInverted);
}

}  // namespace

// One shared byte is enough. With 1000 bytes of audio and a fade-out of 200, a block ending at 800
// is not faded, one ending at 801 is. Fades of 0 bytes touch no block.
bool UndoRecord::Faded(int64_t block) const {
  const int64_t start = BlockStart(block);
  const int64_t end = start + BlockLength(block);
  return start < head.fadeInBytes || end > head.audioBytes - head.fadeOutBytes;
}

// The head holds one digest kind for the whole record, and the exceptions are derived here. Of
// five blocks without fades, 0 to 3 take the head's kind and 4, the last, is hashed as written.
UndoDigest UndoRecord::DigestOf(int64_t block) const {
  // A faded block is checked as the fade left it: the journal's checksum was of it before.
  if (block + 1 >= head.blockCount || Faded(block)) return UndoDigest::kWritten;
  return static_cast<UndoDigest>(head.digest);
}

// How much of the block's old place its new place covers. Moved 100 bytes towards the start, a
// block of 400 overlaps itself by 300; moved 400 or more, by 0.
size_t UndoRecord::OverlapOf(int64_t block) const {
  const int64_t shift = head.audioAt - head.editedAudioAt;
  const int64_t length = BlockLength(block);
  return static_cast<size_t>(length > shift ? length - shift : 0);
}

// Repeats the journal's own sum, so `original` must hold the bytes from before the edit:
// ChecksumsNotSeen applies the inverse gain first. Any digest but kJournalSectors is taken as
// kJournalCopies, so callers handle kWritten themselves.
uint64_t OriginalDigest(UndoDigest digest, std::span<const unsigned char> original,
                        size_t overlapBytes) {
  JournalHead mode{};
  mode.sectorMode = static_cast<uint32_t>(
      digest == UndoDigest::kJournalSectors ? SectorMode::kPerBlock : SectorMode::kCopies);
  return BlockSourceChecksum(mode, original, overlapBytes);
}

// The fade-out's sum seeds the hash of the fade-in's. `audioAt` is passed in because the audio's
// place differs before and after the edit.
uint64_t FadesChecksum(PosixFile& file, const UndoHead& head, int64_t audioAt) {
  const uint64_t in = ChecksumOfRange(file, audioAt, head.fadeInBytes);
  const int64_t outAt = audioAt + head.audioBytes - head.fadeOutBytes;
  return Checksum64(&in, sizeof in, ChecksumOfRange(file, outAt, head.fadeOutBytes));
}

SampleFormat UndoRecord::Format() const {
  return {static_cast<SampleKind>(head.sampleKind), head.bytesPerSample, head.channels};
}

// A last block that starts at 800 of 1000 bytes is 200 long, even when blockBytes is 400; a block
// past the end has length 0.
int64_t UndoRecord::BlockLength(int64_t block) const {
  return std::clamp<int64_t>(head.audioBytes - BlockStart(block), 0, head.blockBytes);
}

// Needs the path, summary, audio kind, block count and part sizes set first. KeepSamples calls it
// again once it knows whether the clone worked: of the values set here only recordBytes depends on
// that, so what is already written stays in its place.
void LayOutRecord(UndoRecord& record) {
  UndoHead& head = record.head;
  head.magic = kUndoMagic;
  head.pathBytes = static_cast<uint32_t>(record.path.size());
  head.summaryBytes = static_cast<uint32_t>(record.summary.size());
  head.tableAt = RoundUp(
      static_cast<int64_t>(sizeof head + record.path.size() + record.summary.size()), kUndoPage);
  // At a page, so that the silence among the saved bytes can be left as holes of the file.
  head.savedAt = RoundUp(head.tableAt + TableBytes(record), kUndoPage);
  head.recordBytes = record.SavedEnd();
  head.samplesAt = 0;
  if (record.Audio() == UndoAudio::kKept) {
    // File systems share blocks only at aligned offsets, so the samples start at one even if they
    // end up copied.
    head.samplesAt = RoundUp(record.SavedEnd(), kUndoCloneAlign);
    // A clone holds the whole file as it was; a copy only the audio.
    head.recordBytes =
        head.samplesAt + (head.samplesCloned != 0 ? head.originalSize : head.audioBytes);
  }
}

// The checksum can't cover itself, so it counts as 0. The table's sum is computed afresh from the
// vectors, which lets this run before the head has it.
uint64_t UndoHeadChecksum(const UndoRecord& record) {
  UndoHead head = record.head;
  head.checksum = 0;
  head.tableChecksum = TableChecksum(record);
  uint64_t sum = Checksum64(&head, sizeof head);
  sum = Checksum64(record.path.data(), record.path.size(), sum);
  return Checksum64(record.summary.data(), record.summary.size(), sum);
}

// Everything before savedAt, gaps zeroed, so writing it at 0 leaves the saved bytes alone. The
// sums go into a copy of the head; NameRecord builds the front anew for each attempt because a new
// sequence number changes them.
std::vector<unsigned char> RecordFront(const UndoRecord& record) {
  std::vector<unsigned char> front(static_cast<size_t>(record.head.savedAt));
  UndoHead head = record.head;
  head.tableChecksum = TableChecksum(record);
  head.checksum = UndoHeadChecksum(record);
  std::memcpy(front.data(), &head, sizeof head);
  std::memcpy(front.data() + sizeof head, record.path.data(), record.path.size());
  std::memcpy(front.data() + sizeof head + record.path.size(), record.summary.data(),
              record.summary.size());
  unsigned char* table = front.data() + record.head.tableAt;
  const size_t edited = record.editedBlocks.size() * sizeof(uint64_t);
  // An empty table is a null data() pointer, which memcpy may not be given even for 0 bytes.
  if (edited != 0) std::memcpy(table, record.editedBlocks.data(), edited);
  // Directly after the first table, where ReadUndoRecord looks for it.
  if (!record.originalBlocks.empty()) {
    std::memcpy(table + edited, record.originalBlocks.data(),
                record.originalBlocks.size() * sizeof(uint64_t));
  }
  return front;
}

std::optional<UndoRecord> ReadUndoRecord(PosixFile& file, std::string& refusal) {
  UndoRecord record;
  UndoHead& head = record.head;
  const int64_t size = file.Size();
  // Set in advance for the early returns below, and cleared only on success.
  refusal = "the undo record is damaged";
  if (size < static_cast<int64_t>(sizeof head)) return std::nullopt;
  file.ReadAt(0, &head, sizeof head);
  if (head.magic != kUndoMagic) {
    // A magic that differs in its last element alone marks another format version, not damage.
    if (std::equal(head.magic.begin(), head.magic.end() - 1, kUndoMagic.begin())) {
      refusal = "the undo record was written by another version of Quorvel";
    }
    return std::nullopt;
  }
  // Tested before anything is sized or read by these fields: the path and summary must end before
  // the table, and the table before the saved bytes.
  if (!HeadIsSane(head, size) || head.tableAt < static_cast<int64_t>(sizeof head) ||
      !Fits(head.tableAt, TableBytes(record), head.savedAt) ||
      static_cast<int64_t>(sizeof head + head.pathBytes + head.summaryBytes) > head.tableAt) {
    return std::nullopt;
  }
  record.path.resize(head.pathBytes);
  record.summary.resize(head.summaryBytes);
  file.ReadAt(sizeof head, record.path.data(), record.path.size());
  file.ReadAt(static_cast<int64_t>(sizeof head + head.pathBytes), record.summary.data(),
              record.summary.size());
  if (record.Audio() != UndoAudio::kInPlace) {
    const auto count = static_cast<size_t>(head.blockCount);
    record.editedBlocks.resize(count);
    file.ReadAt(head.tableAt, record.editedBlocks.data(), count * sizeof(uint64_t));
    if (record.Audio() == UndoAudio::kKept) {
      record.originalBlocks.resize(count);
      file.ReadAt(head.tableAt + static_cast<int64_t>(count * sizeof(uint64_t)),
                  record.originalBlocks.data(), count * sizeof(uint64_t));
    }
  }
  // Both comparisons are needed: UndoHeadChecksum puts in a fresh table sum, so it would not
  // notice a wrong stored one. The saved bytes and kept samples are not read here.
  if (TableChecksum(record) != head.tableChecksum || UndoHeadChecksum(record) != head.checksum) {
    return std::nullopt;
  }
  refusal.clear();
  return record;
}

}  // namespace quorvel
