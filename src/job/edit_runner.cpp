// SPDX-License-Identifier: MIT
#include "job/edit_runner.h"

namespace quorvel {
namespace {

// Another program that appended to the file while it was edited: what it wrote is kept after
// the audio rather than cut off by the truncation.
bool GrewDuringEdit(EditJournal& journal) {
  return journal.File().Size() > journal.Head().paddedSize;
}

}  // namespace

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
    // A block journaled by sector hashes is resolved by the journal instead (ResolveBlock).
    const bool copied = static_cast<SectorMode>(head.sectorMode) == SectorMode::kCopies;
    wav.RewritePass(head.scale, resumed ? from.block : 0,
                    resumed && copied ? std::span<const unsigned char>(from.copy)
                                      : std::span<const unsigned char>());
  }
  wav.SetJournal(nullptr);
  if (from.stage != EditStage::kFinishing) journal.Finishing();
  if (beforeCommit) beforeCommit();
  if (const MetadataLayout* layout = journal.Layout()) {
    wav.CommitLayout(*layout, GrewDuringEdit(journal));
  } else {
    if (head.truncate && !GrewDuringEdit(journal)) wav.TruncateAfterData();
    wav.Commit();
  }
  journal.Complete();
}

}  // namespace quorvel
