// SPDX-License-Identifier: MIT
// The blocks of the level passes are counted in bytes: a frame of 32 channels of doubles makes
// blocks of as many bytes as a frame of 16-bit stereo does, and so the same memory and journal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/edit_journal.h"
#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t kMiB = int64_t{1} << 20;

TEST(BlockFramesOf, AsManyFramesAsFitInWholeStepsOrWholeSectors) {
  const struct {
    int64_t bytes;
    int32_t bytesPerFrame;
    int32_t frames;
  } kCases[] = {
      {kMiB, 4, 262144},       // 16-bit stereo: 16 steps of 16 384 frames
      {kMiB, 6, 163840},       // 174 762 fit: 10 steps
      {kMiB, 12, 81920},       // 16-bit 6 channels: 87 381 fit, 5 steps
      {8 * kMiB, 6, 1392640},  // 1 398 101 fit: 85 steps
      {kMiB, 256, 4096},       // 32 doubles: fewer than a step, whole sectors (2 frames each)
      {8 * kMiB, 256, 32768},  // 2 steps
      {kMiB, 192, 5456},       // 32 channels of 24 bits: 5 461 fit, in steps of 8 frames
      {kMiB, 3, 344064},       // 24-bit mono: 349 525 fit, 21 steps
      {1000, 256, 2},          // 3 fit, one sector takes 2
      {100, 256, 1},           // not even one fits: one frame all the same
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WavFile::BlockFramesOf(c.bytes, c.bytesPerFrame), c.frames)
        << c.bytes << " bytes of " << c.bytesPerFrame << "-byte frames";
  }
}

TEST(PassBlockFramesFor, TheShiftAndTheLimitAreCountedInBytes) {
  const struct {
    const char* name;
    int64_t shiftBytes;
    int32_t bytesPerFrame;
    bool syncing;
    int32_t frames;
  } kCases[] = {
      {"16-bit stereo, no shift", 0, 4, false, 262144},
      {"16-bit stereo, synced", 0, 4, true, 2097152},
      {"a shift of 1/16 of a block: blocks of the shift", 65536, 4, false, 16384},
      {"one byte less: whole blocks with copies", 65535, 4, false, 262144},
      {"a shift of 1.5 s, in whole steps", 264600, 4, false, 65536},
      {"32 doubles, no shift: 1 MiB", 0, 256, false, 4096},
      {"32 doubles, synced: 8 MiB", 0, 256, true, 32768},
      {"32 doubles, a shift of 64 KiB", 65536, 256, false, 256},
      {"32 doubles, a shift of a quarter of the synced block", 2 * kMiB, 256, true, 8192},
      {"32 doubles, one frame short of it", 2 * kMiB - 256, 256, true, 32768},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PassBlockFramesFor(c.shiftBytes, c.bytesPerFrame, c.syncing), c.frames) << c.name;
  }
}

TEST(StepsFor, GroupsOfTheShiftInSixteenStepsOrAsManyAsKeepTheBackupWithin64MiB) {
  constexpr int64_t kShift = 264600;  // 1.5 s of 16-bit stereo
  const struct {
    const char* name;
    int64_t shiftBytes;
    int64_t passFrames;
    int32_t bytesPerFrame;
    PassSteps steps;
  } kCases[] = {
      {"an hour of CD audio", kShift, 158760000, 4, {66150, 1, 16}},
      {"one byte less than 64 KiB: copies", 65535, 158760000, 4, {}},
      {"64 KiB", 65536, 158760000, 4, {16384, 1, 16}},
      // 66 150 frames of 262 144 at most: one block; a shift of 1.1 MB: two.
      {"a shift longer than a block", 1100000, 158760000, 4, {137500, 2, 16}},
      {"three groups", kShift, 3 * 66150, 4, {66150, 1, 3}},
      {"one group", kShift, 66150, 4, {66150, 1, 1}},
      // 1.5 s of 32 channels of doubles, 108 s in the pass (1 219 276 800 bytes): 19 steps keep
      // a step's share within 64 MiB; its groups are 17 blocks of 3891 frames (1 MiB at most).
      {"32 doubles", 66150 * 256, 108 * 44100, 256, {3891, 17, 19}},
      // 20 GiB: at most 64 steps.
      {"a pass of 20 GiB", kShift, (int64_t{20} << 30) / 4, 4, {66150, 1, 64}},
  };
  for (const auto& c : kCases) {
    const PassSteps steps = StepsFor(c.shiftBytes, c.passFrames, c.bytesPerFrame);
    EXPECT_EQ(steps.blockFrames, c.steps.blockFrames) << c.name;
    EXPECT_EQ(steps.groupBlocks, c.steps.groupBlocks) << c.name;
    EXPECT_EQ(steps.steps, c.steps.steps) << c.name;
  }
}

// A synced normalization in place of doubles copies each block into the journal's two slots: a
// block of 8 MiB, however large the frame, where blocks counted in frames made it 64 times that.
TEST(PassBlocks, ASyncedJournalOf32ChannelsOfDoublesHoldsTwoBlocksOf8MiB) {
  constexpr test::FormatLayout kLayout{SampleKind::kFloat, 8, 32, 8000, true, false};
  test::FormatFile file;
  file.layout = kLayout;
  file.audio = test::ToneAudio(kLayout, 40000, 0.4);  // 10 MB, 5 s: both 2-second windows fit
  test::TempDir dir;
  const std::string path = dir.Write("take.wav", file.Bytes());
  test::ClearJournals();
  TrimSettings settings = test::EditSettings({.normalize = true, .syncing = true});
  settings.trimBegin = settings.trimEnd = false;
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(job.AnalyzeFile(path, settings)) << job.Refusal();
  const EditPlan edit = job.Plan().edit;
  job.ApplyPlan();
  EXPECT_EQ(int64_t{edit.passBlockFrames} * 256, 8 * kMiB);

  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  ASSERT_TRUE(wav.NeedsNormalization(0.5));
  std::unique_ptr<EditJournal> journal = EditJournal::Begin(path, wav, edit, false);
  EXPECT_EQ(journal->Head().slotBytes, 8 * kMiB + 4096) << "a block and the page of its records";
  EXPECT_LE(journal->Head().journalBytes, 2 * (8 * kMiB + 4096) + 2 * 4096);
  journal->Release();
  wav.Abandon();
  test::ClearJournals();
}

}  // namespace
}  // namespace quorvel
