// SPDX-License-Identifier: MIT
#include "batch/worker_count.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorvel {
namespace {

// Files on no block device, or that are not there, say nothing of a rotating disk.
TEST(WorkerCount, FilesOnNoDiskDoNotRotate) {
  EXPECT_FALSE(LiesOnRotatingDisk("/proc/self/status"));
  EXPECT_FALSE(LiesOnRotatingDisk("/no/such/file.wav"));
}

// However many cores there are, the default stays between one and the limit; on a rotating disk
// it is one.
TEST(WorkerCount, TheDefaultIsBounded) {
  test::TempDir dir;
  const std::string path = dir.Write("a.wav", std::vector<uint8_t>(4, 0));
  const int count = DefaultWorkerCount({path, "/no/such/file.wav"});
  EXPECT_GE(count, 1);
  EXPECT_LE(count, kDefaultWorkerLimit);
  if (LiesOnRotatingDisk(path)) {
    EXPECT_EQ(count, 1);
  }
  EXPECT_GE(DefaultWorkerCount({}), 1);
}

}  // namespace
}  // namespace quorvel
