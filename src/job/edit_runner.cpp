// SPDX-License-Identifier: MIT
#include "job/edit_runner.h"

#include "platform/io_error.h"

namespace quorvel {
namespace {

// Another program that appended to the file while it was edited: what it wrote is kept after
// the audio rather than cut off by the truncation.
bool GrewDuringEdit(EditJournal& journal) {
  return journal.File().Size() > journal.Head().paddedSize;
}

// The journal first, then the observer, which only watches the blocks go by.
class ObservedJournal : public RewriteJournal {
 public:
  ObservedJournal(RewriteJournal& journal, RewriteJournal& observer)
      : journal_(journal), observer_(observer) {}
  void BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                        size_t overlapBytes) override {
    journal_.BeforeBlockWrite(block, source, overlapBytes);
    observer_.BeforeBlockWrite(block, source, overlapBytes);
  }
  void BlockReady(int64_t block, std::span<const unsigned char> written) override {
    journal_.BlockReady(block, written);
    observer_.BlockReady(block, written);
  }
  void AfterBlockWrite(int64_t block) override {
    journal_.AfterBlockWrite(block);
    observer_.AfterBlockWrite(block);
  }
  void FillSource(int64_t block, std::span<unsigned char> source) override {
    journal_.FillSource(block, source);
  }
  bool ResolveBlock(int64_t block, std::span<unsigned char> bytes) override {
    return journal_.ResolveBlock(block, bytes);
  }

 private:
  RewriteJournal& journal_;
  RewriteJournal& observer_;
};

// The file's times from before the edit, set through the journal's descriptor of it; the error's
// text when they can't be.
std::string GiveBackTimes(EditJournal& journal) {
  try {
    journal.File().SetTimes(KeptTimesOf(journal.Head()));
  } catch (const IoError& error) {
    return error.what();
  }
  return {};
}

}  // namespace

EditEnd CarryOutEdit(WavFile& wav, EditJournal& journal, const ResumePoint& from,
                     const std::function<void()>& beforeCommit, RewriteJournal* observer) {
  const JournalHead& head = journal.Head();
  struct Detach {
    WavFile& wav;
    ~Detach() { wav.SetJournal(nullptr); }
  } detach{wav};
  ObservedJournal observed(journal, observer != nullptr ? *observer : journal);
  wav.SetJournal(observer != nullptr ? static_cast<RewriteJournal*>(&observed) : &journal);
  wav.SetPassBlockFrames(head.passBlockFrames);
  if (from.stage == EditStage::kStarted) {
    wav.AppendSilence(head.padFrames);
    journal.AfterPadding();
  }
  const bool passDone = from.stage == EditStage::kFading || from.stage == EditStage::kFinishing;
  if (head.rewrite && !passDone) {
    const PassSchedule& schedule = journal.Schedule();
    const bool resumed = from.stage == EditStage::kBlock;
    const int64_t firstTurn = resumed ? from.block
                              : from.stage == EditStage::kStep
                                  ? schedule.FirstTurnOf(static_cast<int32_t>(from.block))
                                  : 0;
    // A block journaled by sector hashes is resolved by the journal instead (ResolveBlock).
    const bool copied = static_cast<SectorMode>(head.sectorMode) == SectorMode::kCopies;
    wav.RewritePass(head.scale, schedule, firstTurn,
                    resumed && copied ? std::span<const unsigned char>(from.copy)
                                      : std::span<const unsigned char>());
  }
  wav.SetJournal(nullptr);
  if (journal.HasFades() && from.stage != EditStage::kFinishing) {
    if (from.stage != EditStage::kFading) journal.BeforeFades();
    journal.WriteFades(wav);
  }
  if (from.stage != EditStage::kFinishing) journal.Finishing();
  if (beforeCommit) beforeCommit();
  if (const MetadataLayout* layout = journal.Layout()) {
    wav.CommitLayout(*layout, GrewDuringEdit(journal));
  } else {
    if (head.truncate && !GrewDuringEdit(journal)) wav.TruncateAfterData();
    wav.Commit();
  }
  EditEnd end;
  if (head.keepTimes != 0) end.fileTimeError = GiveBackTimes(journal);
  journal.Complete();
  return end;
}

}  // namespace quorvel
