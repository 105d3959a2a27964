// SPDX-License-Identifier: MIT
#include "job/journal_check.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/gain_inverse.h"
#include "job/fade_journal.h"
#include "platform/checksum.h"

namespace quorvel {
namespace {

JournalMismatch Found(MismatchCode code) {
  return {.code = code};
}

uint64_t ChecksumAt(PosixFile& file, int64_t position, size_t bytes) {
  return ChecksumOfRange(file, position, static_cast<int64_t>(bytes));
}

// Where the audio of the finished edit starts: moved to the canonical offset by a rewrite pass.
int64_t FinishedDataOffset(const JournalHead& head) {
  return head.rewrite ? CanonicalDataOffsetOf(head.state.header) : head.state.dataOffset;
}

// The file's first `bytes` bytes (at most kStoredHeadBytes) are as they were before the edit.
bool HeadAsBefore(const JournalHead& head, PosixFile& file, size_t bytes) {
  std::array<unsigned char, kStoredHeadBytes> now{};
  file.ReadAt(0, now.data(), bytes);
  return std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(bytes),
                    head.oldHead.begin());
}

// Once the pass is done only the commit writes before the audio, and it may have begun or been
// cut short inside a write: every byte there that the journal kept is as it was before the edit
// or as the commit writes it. A header with other bytes (another form, another format, a fmt
// chunk elsewhere) is not this edit's.
bool HeadAsBeforeOrCommitted(const JournalHead& head, const std::vector<FileWrite>& commitWrites,
                             PosixFile& file, int64_t size) {
  const auto bytes = static_cast<size_t>(
      std::min<int64_t>(FinishedDataOffset(head), static_cast<int64_t>(kStoredHeadBytes)));
  if (size < static_cast<int64_t>(bytes)) return false;
  std::array<unsigned char, kStoredHeadBytes> now{};
  file.ReadAt(0, now.data(), bytes);
  std::array<int, kStoredHeadBytes> committed{};
  committed.fill(-1);
  for (const FileWrite& write : commitWrites) {
    const int64_t end = std::min(write.End(), static_cast<int64_t>(bytes));
    for (int64_t at = std::max<int64_t>(write.position, 0); at < end; ++at) {
      committed[static_cast<size_t>(at)] = write.bytes[static_cast<size_t>(at - write.position)];
    }
  }
  for (size_t at = 0; at < bytes; ++at) {
    if (now[at] != head.oldHead[at] && int{now[at]} != committed[at]) return false;
  }
  return true;
}

// The sectors of the disk, which a power cut leaves as they were or as written.
constexpr int64_t kDiskSectorBytes = 512;

// Bytes of the file from `position` on that match whatever lies there: those the padding writes,
// while it may not have been written yet.
struct AnyBytes {
  int64_t position = 0;
  int64_t bytes = 0;
  bool Holds(int64_t at) const { return at >= position && at < position + bytes; }
};

// The part of one of the commit's writes that lies in one disk sector, from `position`: what the
// file holds there (`now`, shorter where the file ends inside), what the commit writes
// (`written`) and what was there before it (`before`, where the file reached: below
// `beforeEnd`). A write that stopped leaves its first bytes written and the rest as before, and
// a power cut the sector as before or as written: both are a run of written bytes followed by
// bytes as before. The longest run of written bytes leaves the fewest to be as before.
bool PieceAsBeforeOrWritten(std::span<const unsigned char> now,
                            std::span<const unsigned char> written,
                            std::span<const unsigned char> before, int64_t position,
                            int64_t beforeEnd, const AnyBytes& any) {
  bool asWritten = true;
  for (size_t i = 0; i < written.size(); ++i) {
    const int64_t at = position + static_cast<int64_t>(i);
    if (any.Holds(at)) continue;
    // Past the file's end: not written yet, where the file did not reach before either.
    if (i >= now.size()) {
      if (at < beforeEnd) return false;
      continue;
    }
    if (asWritten && now[i] == written[i]) continue;
    asWritten = false;
    if (at >= beforeEnd || now[i] != before[i]) return false;
  }
  return true;
}

// Every byte the commit writes is, sector by sector, as before the commit, as the commit writes
// it, or parted between the two where a write stopped (PieceAsBeforeOrWritten). Tags edited since,
// or the header and tags of a later edit, are neither.
bool RegionsAsBeforeOrCommitted(const JournalHead& head, const CommitRegions& commit,
                                PosixFile& file, int64_t size, const AnyBytes& any) {
  const int64_t beforeEnd = SizeBeforeCommit(head);
  size_t offset = 0;  // of the write's bytes in commit.before
  for (const FileWrite& write : commit.writes) {
    const auto bytes = static_cast<int64_t>(write.bytes.size());
    if (offset + write.bytes.size() > commit.before.size()) return false;
    std::vector<unsigned char> now(
        static_cast<size_t>(std::clamp<int64_t>(size - write.position, 0, bytes)));
    file.ReadAt(write.position, now.data(), now.size());
    for (int64_t from = 0; from < bytes;) {
      const int64_t at = write.position + from;
      const int64_t to =
          std::min(bytes, (at / kDiskSectorBytes + 1) * kDiskSectorBytes - write.position);
      const auto first = static_cast<size_t>(from);
      const auto count = static_cast<size_t>(to - from);
      const std::span<const unsigned char> held =
          std::span<const unsigned char>(now).subspan(std::min(first, now.size()));
      if (!PieceAsBeforeOrWritten(held.first(std::min(count, held.size())),
                                  std::span(write.bytes).subspan(first, count),
                                  commit.before.subspan(offset + first, count), at, beforeEnd,
                                  any)) {
        return false;
      }
      from = to;
    }
    offset += write.bytes.size();
  }
  return true;
}

SectorScaler ScalerOf(const JournalHead& head) {
  return {head.state.format.Format(), head.state.gain, head.state.floatGain};
}

// Every sector of `bytes` bytes of the pass from `position` (relative to the audio's start) is
// as before the scaling, as after it, or torn as an interruption tears it (ResolveSectors).
bool SectorsResolve(const JournalHead& head, std::span<const SectorHash> hashes, PosixFile& file,
                    int64_t position, int64_t bytes) {
  std::vector<unsigned char> piece = PassSource(head, file, position, static_cast<size_t>(bytes));
  return ResolveSectors(piece, hashes, ScalerOf(head), DiskSplitOf(head));
}

// The table of a synced scaling in place: the pass may have written any of its sectors. Read a
// piece at a time.
bool TableResolves(const JournalHead& head, SectorTable* table, PosixFile& file) {
  const int64_t passBytes = PassFrames(head) * head.bytesPerFrame;
  constexpr int64_t kPiece = kTablePieceBytes;
  if (table == nullptr || table->Sectors() != PassSectors(head)) return false;
  std::optional<GainInverse> inverse;
  if (table->BeforeOnly()) inverse.emplace(head.state.format.Format(), head.state.gain);
  for (int64_t at = 0; at < passBytes; at += kPiece) {
    const int64_t bytes = std::min(kPiece, passBytes - at);
    const int64_t count = (bytes + kSectorBytes - 1) / kSectorBytes;
    if (inverse) {
      std::vector<unsigned char> piece = PassSource(head, file, at, static_cast<size_t>(bytes));
      if (!ResolveSectorsByInverse(piece, table->ReadBefore(at / kSectorBytes, count),
                                   ScalerOf(head), *inverse, DiskSplitOf(head))) {
        return false;
      }
    } else if (!SectorsResolve(head, table->Read(at / kSectorBytes, count), file, at, bytes)) {
      return false;
    }
  }
  return true;
}

// The part of a block's source that its own write destroys (its first `copyBytes` bytes, kept in
// the journal) holds, byte by byte, either what the pass read there or what that write puts
// there: whatever part of the write an interruption let through, and never audio that a later
// edit made. (A scaling in place destroys its whole source, so that the checksum of the rest
// tells nothing of it.)
bool DestroyedPartAsReadOrWritten(const JournalHead& head, std::span<const unsigned char> source,
                                  size_t copyBytes, PosixFile& file, int64_t copyAt) {
  if (copyBytes == 0) return true;
  std::vector<unsigned char> written(source.begin(), source.end());
  if (head.scale) {
    ScalerOf(head).Scale(written.data(),
                         written.size() / static_cast<size_t>(head.state.format.bytesPerSample));
  }
  // The block is written lower by the compaction's shift (0 in place).
  const auto shift = static_cast<size_t>(head.state.dataOffset - FinishedDataOffset(head));
  if (shift + copyBytes > written.size()) return false;
  std::vector<unsigned char> now(copyBytes);
  file.ReadAt(copyAt, now.data(), now.size());
  for (size_t at = 0; at < copyBytes; ++at) {
    if (now[at] != source[at] && now[at] != written[at + shift]) return false;
  }
  return true;
}

JournalMismatch CheckBlock(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                           std::span<const SectorHash> sectors) {
  // What the file holds of the block's source, with the bytes that its own write may have
  // destroyed taken from the journal, must be what the pass read; with sector hashes, every
  // sector must be as before, as after, or torn by the interruption.
  const int64_t first = point.block * head.passBlockFrames;
  const auto bytes = static_cast<size_t>(head.bytesPerFrame * BlockFrames(head, point.block));
  if (static_cast<SectorMode>(head.sectorMode) == SectorMode::kPerBlock) {
    if (!SectorsResolve(head, sectors, file, first * head.bytesPerFrame,
                        static_cast<int64_t>(bytes))) {
      return Found(MismatchCode::kAudioChanged);
    }
  } else {
    if (point.copy.size() > bytes) return Found(MismatchCode::kJournalDamaged);
    const uint64_t copySum = Checksum64(point.copy.data(), point.copy.size());
    const int64_t copyAt = head.state.dataOffset + first * head.bytesPerFrame;
    std::vector<unsigned char> source(bytes);
    std::copy(point.copy.begin(), point.copy.end(), source.begin());
    const size_t restBytes = bytes - point.copy.size();
    file.ReadAt(copyAt + static_cast<int64_t>(point.copy.size()), source.data() + point.copy.size(),
                restBytes);
    if (Checksum64(source.data() + point.copy.size(), restBytes, copySum) != point.sourceChecksum ||
        !DestroyedPartAsReadOrWritten(head, source, point.copy.size(), file, copyAt)) {
      return Found(MismatchCode::kAudioChanged);
    }
  }
  // A block before it holds what the pass wrote there: not a copy of the file as it was.
  if (point.block > 0) {
    const auto [position, written] = WrittenRange(head, SampledBlockBefore(point.block));
    if (ChecksumAt(file, position, written) != point.writtenChecksum) {
      return Found(MismatchCode::kRewrittenBlocksChanged);
    }
  }
  return {};
}

// A pass in steps at step `point.block` (0 when it is at its start: its first step may have begun):
// the source of the step's first block as the pass reads it, and the end of the last block the
// step before wrote, as it wrote it.
JournalMismatch CheckStep(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                          PassBackup* backup) {
  if (backup == nullptr) return Found(MismatchCode::kJournalDamaged);
  const PassSchedule schedule = ScheduleOf(head);
  const auto step = static_cast<int32_t>(point.block);
  const std::vector<unsigned char> source =
      StepBlockSource(head, file, *backup, schedule.FirstBlockOf(step));
  if (Checksum64(source.data(), source.size()) != point.sourceChecksum) {
    return Found(MismatchCode::kAudioChanged);
  }
  if (step == 0) return {};
  const auto [position, written] = WrittenRange(head, schedule.LastBlockOf(step - 1));
  if (ChecksumAt(file, position, written) != point.writtenChecksum) {
    return Found(MismatchCode::kRewrittenBlocksChanged);
  }
  return {};
}

// A newer block record whose stored part is not whole was torn before its block's write began
// (and so may be passed over) only where the file still holds that block's source as the record
// describes it.
bool NewerBlockUnwritten(const JournalHead& head, const UnconfirmedBlock& newer, PosixFile& file) {
  const int64_t position = newer.block * head.passBlockFrames * int64_t{head.bytesPerFrame};
  const auto bytes = static_cast<size_t>(head.bytesPerFrame * BlockFrames(head, newer.block));
  if (newer.copyBytes > bytes) return false;
  const std::vector<unsigned char> source = PassSource(head, file, position, bytes);
  return BlockSourceChecksum(head, source, newer.copyBytes) == newer.sourceChecksum;
}

// The witness block of a scaling in place is still as it was: the pass has not reached it.
bool WitnessUnwritten(const JournalHead& head, PosixFile& file) {
  const int64_t at = head.state.dataOffset +
                     head.witnessBlock * head.passBlockFrames * int64_t{head.bytesPerFrame};
  return ChecksumAt(file, at, head.witnessBytes) == head.witnessChecksum;
}

}  // namespace

JournalMismatch CheckFileIdentity(const JournalHead& head, PosixFile& file) {
  switch (MatchIdentity(head.identity.ToFileIdentity(), file.Identity())) {
    case IdentityMatch::kSame:
      return {};
    case IdentityMatch::kDifferent:
      return Found(MismatchCode::kFileReplaced);
    case IdentityMatch::kUnproven:
      return Found(MismatchCode::kFileUnproven);
  }
  return {};
}

namespace {

// What the file holds at that point of the edit, but for the bytes the commit writes.
JournalMismatch CheckStage(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                           const std::vector<FileWrite>& commitWrites, int64_t size,
                           std::span<const SectorHash> sectors, SectorTable* table,
                           PassBackup* backup, std::span<const unsigned char> fadeOriginals) {
  const bool steps = static_cast<SectorMode>(head.sectorMode) == SectorMode::kSteps;
  switch (point.stage) {
    case EditStage::kStarted:
      // The first step writes from the canonical data offset on under the started record.
      if (steps) {
        const auto canonical = static_cast<size_t>(CanonicalDataOffsetOf(head.state.header));
        if (!HeadAsBefore(head, file, canonical)) return Found(MismatchCode::kHeaderChanged);
        return CheckStep(head, point, file, backup);
      }
      if (ChecksumAt(file, 0, static_cast<size_t>(head.state.dataOffset)) != head.headerChecksum) {
        return Found(MismatchCode::kHeaderChanged);
      }
      break;
    case EditStage::kBlock:
    case EditStage::kStep: {
      // The pass writes from the canonical data offset on: every byte before it is as it was.
      const auto canonical = static_cast<size_t>(CanonicalDataOffsetOf(head.state.header));
      if (!HeadAsBefore(head, file, canonical)) return Found(MismatchCode::kHeaderChanged);
      break;
    }
    case EditStage::kFading:
      if (!HeadAsBeforeOrCommitted(head, commitWrites, file, size)) {
        return Found(MismatchCode::kHeaderChanged);
      }
      return CheckFades(head, point, file, fadeOriginals);
    case EditStage::kFinishing: {
      if (!HeadAsBeforeOrCommitted(head, commitWrites, file, size)) {
        return Found(MismatchCode::kHeaderChanged);
      }
      const auto [position, bytes] = FinishedAudioRange(head);
      if (position + static_cast<int64_t>(bytes) > size ||
          ChecksumAt(file, position, bytes) != point.sourceChecksum) {
        return Found(MismatchCode::kAudioChanged);
      }
      // The pass is done: what only it changes is as it left it (not given back since).
      const auto [proofAt, proofBytes] = PassProofRange(head);
      if (proofAt + static_cast<int64_t>(proofBytes) > size ||
          ChecksumAt(file, proofAt, proofBytes) != point.writtenChecksum) {
        return Found(MismatchCode::kRewrittenBlocksChanged);
      }
      return {};
    }
  }
  // (A pass by a table of sector hashes records nothing: it may be anywhere, the witness too.)
  const bool passBeforeWitness =
      head.witnessBlock >= 0 && !HasTable(static_cast<SectorMode>(head.sectorMode)) &&
      (point.stage == EditStage::kStarted || point.block < head.witnessBlock);
  if (passBeforeWitness && !WitnessUnwritten(head, file)) {
    return Found(MismatchCode::kAudioFinishedAlready);
  }
  if (point.newer && !NewerBlockUnwritten(head, *point.newer, file)) {
    return Found(MismatchCode::kNewestRecordDamaged);
  }
  if (point.stage == EditStage::kBlock) return CheckBlock(head, point, file, sectors);
  if (point.stage == EditStage::kStep) return CheckStep(head, point, file, backup);
  if (HasTable(static_cast<SectorMode>(head.sectorMode)) && !TableResolves(head, table, file)) {
    return Found(MismatchCode::kAudioChanged);
  }
  return {};
}

}  // namespace

JournalMismatch CheckFileContent(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                                 const CommitRegions& commit, std::span<const SectorHash> sectors,
                                 SectorTable* table, PassBackup* backup,
                                 std::span<const unsigned char> fadeOriginals) {
  const int64_t size = file.Size();
  const bool sizeExpected =
      (size >= head.originalSize && size <= head.paddedSize) || size == head.finalSize;
  if (!sizeExpected) return Found(MismatchCode::kSizeChanged);
  const JournalMismatch found =
      CheckStage(head, point, file, commit.writes, size, sectors, table, backup, fadeOriginals);
  if (found.Found()) return found;
  // Before the pass the padding may not be written yet.
  AnyBytes any;
  if (point.stage == EditStage::kStarted) {
    std::tie(any.position, any.bytes) = PaddingRange(head);
  }
  if (!RegionsAsBeforeOrCommitted(head, commit, file, size, any)) {
    return Found(MismatchCode::kCommitRegionsChanged);
  }
  return {};
}

StoppedEdit StoppedEditOf(const JournalHead& head, const ResumePoint& point) {
  StoppedEdit stopped;
  switch (point.stage) {
    case EditStage::kStarted:
      stopped.stage = StoppedEdit::Stage::kStarted;
      // A synced scaling in place records nothing per block: its pass may be anywhere.
      stopped.scaledInPart = HasTable(static_cast<SectorMode>(head.sectorMode));
      break;
    case EditStage::kBlock:
      stopped.stage = StoppedEdit::Stage::kBlock;
      stopped.at = point.block + 1;
      stopped.of = (PassFrames(head) + head.passBlockFrames - 1) / head.passBlockFrames;
      break;
    case EditStage::kStep:
      stopped.stage = StoppedEdit::Stage::kStep;
      stopped.at = point.block + 1;
      stopped.of = head.passSteps;
      break;
    case EditStage::kFading:
      stopped.stage = StoppedEdit::Stage::kFading;
      break;
    case EditStage::kFinishing:
      stopped.stage = StoppedEdit::Stage::kFinishing;
      break;
  }
  return stopped;
}

}  // namespace quorvel
