// SPDX-License-Identifier: MIT
#include "job/journal_check.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/gain_inverse.h"
#include "job/fade_journal.h"
#include "platform/checksum.h"

namespace quorvel {
namespace {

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

std::string CheckBlock(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                       std::span<const SectorHash> sectors) {
  // What the file holds of the block's source, with the bytes that its own write may have
  // destroyed taken from the journal, must be what the pass read; with sector hashes, every
  // sector must be as before, as after, or torn by the interruption.
  const int64_t first = point.block * head.passBlockFrames;
  const auto bytes = static_cast<size_t>(head.bytesPerFrame * BlockFrames(head, point.block));
  if (static_cast<SectorMode>(head.sectorMode) == SectorMode::kPerBlock) {
    if (!SectorsResolve(head, sectors, file, first * head.bytesPerFrame,
                        static_cast<int64_t>(bytes))) {
      return "the file has changed since (its audio)";
    }
  } else {
    if (point.copy.size() > bytes) return "the journal is damaged";
    const uint64_t copySum = Checksum64(point.copy.data(), point.copy.size());
    const int64_t copyAt = head.state.dataOffset + first * head.bytesPerFrame;
    std::vector<unsigned char> source(bytes);
    std::copy(point.copy.begin(), point.copy.end(), source.begin());
    const size_t restBytes = bytes - point.copy.size();
    file.ReadAt(copyAt + static_cast<int64_t>(point.copy.size()), source.data() + point.copy.size(),
                restBytes);
    if (Checksum64(source.data() + point.copy.size(), restBytes, copySum) != point.sourceChecksum ||
        !DestroyedPartAsReadOrWritten(head, source, point.copy.size(), file, copyAt)) {
      return "the file has changed since (its audio)";
    }
  }
  // A block before it holds what the pass wrote there: not a copy of the file as it was.
  if (point.block > 0) {
    const auto [position, written] = WrittenRange(head, SampledBlockBefore(point.block));
    if (ChecksumAt(file, position, written) != point.writtenChecksum) {
      return "the file has changed since (its audio: the blocks already rewritten)";
    }
  }
  return {};
}

// A pass in steps at step `point.block` (0 when it is at its start: its first step may have begun):
// the source of the step's first block as the pass reads it, and the end of the last block the
// step before wrote, as it wrote it.
std::string CheckStep(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                      PassBackup* backup) {
  if (backup == nullptr) return "the journal is damaged";
  const PassSchedule schedule = ScheduleOf(head);
  const auto step = static_cast<int32_t>(point.block);
  const std::vector<unsigned char> source =
      StepBlockSource(head, file, *backup, schedule.FirstBlockOf(step));
  if (Checksum64(source.data(), source.size()) != point.sourceChecksum) {
    return "the file has changed since (its audio)";
  }
  if (step == 0) return {};
  const auto [position, written] = WrittenRange(head, schedule.LastBlockOf(step - 1));
  if (ChecksumAt(file, position, written) != point.writtenChecksum) {
    return "the file has changed since (its audio: the blocks already rewritten)";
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

std::string CheckFileIdentity(const JournalHead& head, PosixFile& file, IdentityMatch& match) {
  match = MatchIdentity(head.identity.ToFileIdentity(), file.Identity());
  switch (match) {
    case IdentityMatch::kSame:
      return {};
    case IdentityMatch::kDifferent:
      return "the file was moved or replaced";
    case IdentityMatch::kUnproven:
      return "the file's disk has another device number now, and nothing shows that it is the "
             "same file";
  }
  return {};
}

std::string CheckFileContent(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                             const std::vector<FileWrite>& commitWrites,
                             std::span<const SectorHash> sectors, SectorTable* table,
                             PassBackup* backup, std::span<const unsigned char> fadeOriginals) {
  const int64_t size = file.Size();
  const bool sizeExpected =
      (size >= head.originalSize && size <= head.paddedSize) || size == head.finalSize;
  if (!sizeExpected) return "the file has changed since (its size)";
  const bool steps = static_cast<SectorMode>(head.sectorMode) == SectorMode::kSteps;
  switch (point.stage) {
    case EditStage::kStarted:
      // The first step writes from the canonical data offset on under the started record.
      if (steps) {
        const auto canonical = static_cast<size_t>(CanonicalDataOffsetOf(head.state.header));
        if (!HeadAsBefore(head, file, canonical)) return "the file has changed since (its header)";
        return CheckStep(head, point, file, backup);
      }
      if (ChecksumAt(file, 0, static_cast<size_t>(head.state.dataOffset)) != head.headerChecksum) {
        return "the file has changed since (its header)";
      }
      break;
    case EditStage::kBlock:
    case EditStage::kStep: {
      // The pass writes from the canonical data offset on: every byte before it is as it was.
      const auto canonical = static_cast<size_t>(CanonicalDataOffsetOf(head.state.header));
      if (!HeadAsBefore(head, file, canonical)) return "the file has changed since (its header)";
      break;
    }
    case EditStage::kFading:
      if (!HeadAsBeforeOrCommitted(head, commitWrites, file, size)) {
        return "the file has changed since (its header)";
      }
      return CheckFades(head, point, file, fadeOriginals);
    case EditStage::kFinishing: {
      if (!HeadAsBeforeOrCommitted(head, commitWrites, file, size)) {
        return "the file has changed since (its header)";
      }
      const auto [position, bytes] = FinishedAudioRange(head);
      if (position + static_cast<int64_t>(bytes) > size ||
          ChecksumAt(file, position, bytes) != point.sourceChecksum) {
        return "the file has changed since (its audio)";
      }
      return {};
    }
  }
  const bool passBeforeWitness = head.witnessBlock >= 0 && (point.stage == EditStage::kStarted ||
                                                            point.block < head.witnessBlock);
  if (passBeforeWitness && !WitnessUnwritten(head, file)) {
    return "the file has changed since (its audio: the edit may have been finished already)";
  }
  if (point.newer && !NewerBlockUnwritten(head, *point.newer, file)) {
    return "the journal is damaged (its newest record)";
  }
  if (point.stage == EditStage::kBlock) return CheckBlock(head, point, file, sectors);
  if (point.stage == EditStage::kStep) return CheckStep(head, point, file, backup);
  if (HasTable(static_cast<SectorMode>(head.sectorMode)) && !TableResolves(head, table, file)) {
    return "the file has changed since (its audio)";
  }
  return {};
}

std::string DescribeStoppedEdit(const JournalHead& head, const ResumePoint& point) {
  switch (point.stage) {
    case EditStage::kStarted:
      // A synced scaling in place records nothing per block: its pass may be anywhere.
      if (HasTable(static_cast<SectorMode>(head.sectorMode))) {
        return "it stopped before or in the scaling of its audio, which may be scaled in part "
               "(the journal tells every sector apart); zero frames may have been appended";
      }
      return "nothing of its audio was rewritten yet; zero frames may have been appended";
    case EditStage::kBlock:
      return "it stopped in the rewrite pass, at block " + std::to_string(point.block + 1) +
             " of " +
             std::to_string((PassFrames(head) + head.passBlockFrames - 1) / head.passBlockFrames) +
             ": until it is finished the file's header does not describe its audio";
    case EditStage::kStep:
      return "it stopped in the rewrite pass, at step " + std::to_string(point.block + 1) + " of " +
             std::to_string(head.passSteps) +
             ": until it is finished the file's header does not describe its audio";
    case EditStage::kFading:
      return "its audio is rewritten; the fades at its cuts, the truncation and the new header "
             "are missing";
    case EditStage::kFinishing:
      return "its audio is rewritten; the truncation and the new header are missing";
  }
  return {};
}

}  // namespace quorvel
