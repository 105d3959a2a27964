// SPDX-License-Identifier: MIT
// sox dithers by default: the silence of `sox ... pad 2 3` is +-1 step of noise, no digital
// silence. Such a file gets the hint, and the hinted amounts are what analog silence removes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "job/dither_hint.h"
#include "job/report_lines.h"
#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

TEST(DitheredSilence, ASoxMadeFileGetsTheHintAndAnalogSilenceRemovesTheHintedAmount) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  test::TempDir dir;
  const std::string path = dir.File("t.wav");
  const std::string command =
      "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth 25 sine 440 vol 0.5 pad 2 3 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  test::RecordingHost host;
  TrimJob job(host);
  TrimSettings digital;  // the defaults: digital silence, 10-second windows
  ASSERT_TRUE(job.PreviewFile(path, digital));
  const test::RecordingHost::Entry& preview = host.entries.back();
  const DitherHint hint = job.Plan().ditherHint;
  EXPECT_NEAR(hint.startFrames, 2 * 44100, 4) << host.EntryText(host.entries.size() - 1);
  EXPECT_NEAR(hint.endFrames, 3 * 44100, 4);
  for (const std::string& line : DitherHintLines(hint, 44100)) {
    EXPECT_NE(std::find(preview.details.begin(), preview.details.end(), line),
              preview.details.end())
        << line;
  }

  TrimSettings analog = digital;
  analog.silenceIsDigital = false;
  const test::JobOutcome cleaned = test::RunJob(job, path, analog);
  ASSERT_TRUE(cleaned.accepted);
  EXPECT_EQ(cleaned.plan.startCut, hint.startFrames);
  EXPECT_EQ(cleaned.plan.EndCut(), hint.endFrames);
  EXPECT_EQ(cleaned.plan.FramesAfter(), cleaned.frames - hint.startFrames - hint.endFrames);
}

}  // namespace
}  // namespace quorvel
