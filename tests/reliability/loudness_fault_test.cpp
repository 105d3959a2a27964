// SPDX-License-Identifier: MIT
// The loudness pass with each of its file calls made to fail in turn, the meter's threads busy:
// the I/O error travels on with its code, the file is closed with nothing written and no
// descriptor left, and the same pass run again gives the reading it gives untroubled.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/loudness_pass.h"
#include "engine/wav_file.h"
#include "platform/file_calls.h"
#include "platform/io_error.h"
#include "support/format_wav.h"
#include "support/loudness_signals.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fc = file_calls;

class LoudnessPassFault : public testing::Test {
 protected:
  void TearDown() override { fc::ClearFaultPlan(); }
};

TEST_F(LoudnessPassFault, EveryFailingReadEndsThePassWithItsErrorAndClosesTheFile) {
  const test::FormatLayout layout{SampleKind::kSignedInt, 3, 2, 48000, false, false};
  // Four blocks of the pass.
  const std::vector<uint8_t> bytes =
      test::FileBytes(layout, test::AudioOf(layout, 600000, test::Noise(0.5, 8)));
  test::TempDir dir;
  const std::string path = dir.Write("in.wav", bytes);
  LoudnessPassOptions options;
  options.threads = 4;
  const LoudnessReading untroubled = test::MeasureBytes(bytes, options);
  const int descriptors = fc::OpenDescriptors();
  long failures = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    fc::SetFaultPlan({.failAt = n, .error = EIO});
    int code = 0;
    try {
      MeasureLoudness(wav, options);
    } catch (const IoError& error) {
      code = error.Code();
    }
    const long failed = fc::FailedCalls();
    fc::ClearFaultPlan();
    if (failed == 0) {
      EXPECT_EQ(code, 0);
      wav.CloseUnchanged();
      break;
    }
    ++failures;
    EXPECT_EQ(code, EIO);
    EXPECT_FALSE(wav.IsOpen());
    EXPECT_EQ(fc::OpenDescriptors(), descriptors);
  }
  EXPECT_GE(failures, 4);  // one read per block at least
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
  const LoudnessReading again = test::MeasureBytes(bytes, options);
  EXPECT_EQ(again.integratedLufs, untroubled.integratedLufs);
  EXPECT_EQ(again.truePeak, untroubled.truePeak);
}

}  // namespace
}  // namespace quorvel
