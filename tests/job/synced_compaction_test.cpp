// SPDX-License-Identifier: MIT
// A compaction made safe against power loss writes its blocks in interleaved steps from a backup
// of part of its source: its result is byte for byte that of the same edit without the setting,
// which writes its blocks in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FormatLayout;

constexpr FormatLayout kS16{SampleKind::kSignedInt, 2, 2, 8000, false, false};
constexpr FormatLayout kS24{SampleKind::kSignedInt, 3, 2, 8000, false, false};
constexpr FormatLayout kF32Mono{SampleKind::kFloat, 4, 1, 8000, false, false};
constexpr FormatLayout kS24x6{SampleKind::kSignedInt, 3, 6, 8000, true, false};
constexpr FormatLayout kRf64F64{SampleKind::kFloat, 8, 2, 8000, false, true};

struct SyncedCase {
  const char* name;
  FormatLayout layout;
  int64_t leadingZeros;  // the start cut: the shift, with the header's excess
  int32_t blockLimit;
  test::EditChoices edit;
  // What the plan makes of it: the blocks of a group and the steps, worked out from the rule
  // (groups of the shift, no block longer than the limit, at most 16 steps).
  int32_t groupBlocks;
  int32_t steps;
};

const SyncedCase kCases[] = {
    // 1001 frames moved with a LIST chunk of 20 bytes (4024 bytes), 36 000 frames in the pass:
    // groups of one block of 1006 frames, 36 groups.
    {"S16GroupsOfTheShift", kS16, 1001, 4096, {.compact = true, .normalize = true}, 1, 16},
    // Blocks of at most 256 frames: groups of 4 blocks of 251 frames (1004 < 1006).
    {"S16GroupsOfFourBlocks", kS16, 1001, 256, {.compact = true}, 4, 16},
    // 15 000 frames moved (within the 2-second window) in blocks of at most 8192: groups of two
    // blocks of 7502 frames; with 2400 frames of end silence, 38 400 frames make three groups.
    {"S16ThreeGroups", kS16, 15000, 8192, {.compact = true, .endSilence = 3}, 2, 3},
    {"S24", kS24, 1001, 4096, {.compact = true, .truncate = true, .normalize = true}, 1, 16},
    {"F32Mono", kF32Mono, 3001, 4096, {.compact = true, .normalize = true}, 1, 12},
    {"S24SixChannels", kS24x6, 1001, 4096, {.compact = true, .endSilence = 2}, 1, 16},
    {"Rf64F64", kRf64F64, 1001, 4096, {.compact = true, .normalize = true}, 1, 16},
};

Bytes SongOf(const SyncedCase& c) {
  test::FormatFile file;
  file.layout = c.layout;
  for (const Bytes& part :
       {test::SilentAudio(c.layout, c.leadingZeros), test::ToneAudio(c.layout, 36000, 0.4),
        test::SilentAudio(c.layout, 1500)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  file.listBytes = 12;
  file.trailing = {'j', 'u', 'n', 'k', 7, 7, 7};
  return file.Bytes();
}

struct Edited {
  Bytes bytes;
  EditPlan plan;
};

Edited EditOf(const std::string& path, const TrimSettings& settings, int32_t blockLimit) {
  test::RecordingHost host;
  TrimJob job(host);
  job.SetPassBlockLimit(blockLimit);
  Edited edited;
  if (!job.AnalyzeFile(path, settings)) {
    ADD_FAILURE() << "refused: " << job.Refusal();
    return edited;
  }
  edited.plan = job.Plan().edit;
  job.ApplyPlan();
  edited.bytes = test::ReadFileBytes(path);
  return edited;
}

TEST(SyncedCompaction, WritesInStepsTheBytesOfTheEditInOrder) {
  for (const SyncedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Bytes song = SongOf(c);
    test::EditChoices synced = c.edit;
    synced.syncing = true;
    const Edited inOrder =
        EditOf(dir.Write("in-order.wav", song), test::EditSettings(c.edit), c.blockLimit);
    const Edited inSteps =
        EditOf(dir.Write("in-steps.wav", song), test::EditSettings(synced), c.blockLimit);
    EXPECT_EQ(inOrder.plan.passSteps, 0);
    EXPECT_EQ(inSteps.plan.groupBlocks, c.groupBlocks);
    EXPECT_EQ(inSteps.plan.passSteps, c.steps);
    EXPECT_TRUE(inSteps.bytes == inOrder.bytes) << "the result differs";
    EXPECT_TRUE(inSteps.bytes != song);
    EXPECT_TRUE(test::JournalNames().empty());
  }
}

}  // namespace
}  // namespace quorvel
