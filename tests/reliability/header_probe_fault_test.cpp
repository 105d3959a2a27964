// SPDX-License-Identifier: MIT
// The probe behind a refused file's line reads through the file layer: each of its calls made to
// fail gives the line that says the file can't be read, never a wrong account of its header, and
// leaves no descriptor open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "job/refusal_detail.h"
#include "job/refusal_text.h"
#include "platform/file_calls.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fc = file_calls;

// "RIFF", "WAVE", an odd LIST chunk whose writer left its pad byte out, and a data chunk: no fmt
// chunk before the audio.
std::vector<uint8_t> NoFormatFile() {
  const std::string text = std::string("RIFF\x1d\0\0\0WAVE", 12) +
                           std::string("LIST\x05\0\0\0abcde", 13) +
                           std::string("data\x04\0\0\0wxyz", 12);
  return {text.begin(), text.end()};
}

class HeaderProbeFaults : public testing::Test {
 protected:
  void TearDown() override { fc::ClearFaultPlan(); }
};

TEST_F(HeaderProbeFaults, TheProbeReadsThroughTheFileLayer) {
  test::TempDir dir;
  const std::string path = dir.Write("x.wav", NoFormatFile());
  fc::SetFaultPlan({});
  const DetailFacts line = FormatDetail(path, RefusalCode::kBadHeader);
  EXPECT_EQ(DetailLine(line),
            "Its header has no usable \"fmt \" chunk before the audio (chunks found: \"LIST\", "
            "\"data\"): the header is damaged; write the file again from its source.");
  const std::vector<fc::Call>& trace = fc::CallTrace();
  // The first 12 bytes, LIST's header, the byte after its odd payload, data's header.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), fc::Call::kRead), 4);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), fc::Call::kOpen), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), fc::Call::kClose), 1);
  EXPECT_EQ(fc::OpenDescriptors(), 0);
}

TEST_F(HeaderProbeFaults, ACallThatFailsIsSaidAsUnreadable) {
  test::TempDir dir;
  const std::string path = dir.Write("x.wav", NoFormatFile());
  fc::SetFaultPlan({});
  const std::string whole = DetailLine(FormatDetail(path, RefusalCode::kBadHeader));
  const std::vector<fc::Call> calls = fc::CallTrace();
  for (long failAt = 1; failAt <= static_cast<long>(calls.size()); ++failAt) {
    const fc::Call kind = calls[static_cast<size_t>(failAt - 1)];
    for (const bool shortRead : {false, true}) {
      if (shortRead && kind != fc::Call::kRead) continue;
      SCOPED_TRACE("call " + std::to_string(failAt) + (shortRead ? ", one byte short" : ""));
      fc::SetFaultPlan({.failAt = failAt, .error = EIO, .shortTransfer = shortRead});
      const DetailFacts line = FormatDetail(path, RefusalCode::kBadHeader);
      EXPECT_EQ(fc::FailedCalls(), 1);
      EXPECT_EQ(fc::OpenDescriptors(), 0);
      if (kind == fc::Call::kClose) {
        // The reads were done: a close that fails changes nothing they found.
        EXPECT_EQ(DetailLine(line), whole);
        continue;
      }
      EXPECT_EQ(line.code, DetailCode::kUnreadable);
      EXPECT_EQ(DetailLine(line), shortRead
                                      ? "It can't be read (Read beyond end of file): check its "
                                        "permissions."
                                      : "It can't be read (Input/output error): check its "
                                        "permissions.");
    }
  }
}

}  // namespace
}  // namespace quorvel
