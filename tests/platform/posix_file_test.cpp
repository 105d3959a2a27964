// SPDX-License-Identifier: MIT
#include "platform/posix_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

// Runs `call` and returns the code of the IoError it raises (0 when it raises none).
template <typename Call>
int IoErrorCode(Call call, std::string* text = nullptr) {
  // Other exception types are not caught, so they fail the test instead of passing as a code.
  try {
    call();
  } catch (const IoError& error) {
    // The text is copied because the pointer from what() is not valid once the exception is gone.
    if (text != nullptr) *text = error.what();
    return error.Code();
  }
  return 0;
}

// The step of 7 makes the values repeat only after 256 bytes, so in the short files used here a
// read from a wrong offset gives different bytes. Byte 90, for example, is 631 mod 256 = 119.
std::vector<uint8_t> Counting(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

struct OpenFailure {
  const char* name;
  int code;
  const char* text;
};

TEST(PosixFileOpen, FailuresCarryCodeAndTextAndCreateNothing) {
  test::TempDir dir;
  dir.Write("plain.wav", {1, 2, 3});
  const std::vector<OpenFailure> cases = {
      {"missing.wav", 2, "File not found"},
      {"plain.wav/inside.wav", 2, "File not found"},  // ENOTDIR
      {"", 5, "File access denied"},                  // the directory itself: EISDIR
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case keeps one failed open from influencing the next.
    PosixFile file;
    std::string text;
    // A directory gives EISDIR only when it is opened for writing, so write access is asked for at
    // the open, not at the first write.
    EXPECT_EQ(IoErrorCode([&] { file.Open(dir.File(c.name)); }, &text), c.code);
    EXPECT_EQ(text, c.text);
    EXPECT_FALSE(file.IsOpen());
  }
  // Opening must not create a file that is missing.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.wav")));
  EXPECT_EQ(test::ReadFileBytes(dir.File("plain.wav")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PosixFileOpen, OverlongNameIsAnInvalidFilename) {
  test::TempDir dir;
  PosixFile file;
  std::string text;
  // The name has 304 bytes, above the 255 that common Linux file systems allow for one component.
  EXPECT_EQ(IoErrorCode([&] { file.Open(dir.File(std::string(300, 'a') + ".wav")); }, &text), 3);
  EXPECT_EQ(text, "Invalid filename");
}

TEST(PosixFile, ReadsWritesSizesAndTruncatesInPlace) {
  test::TempDir dir;
  const std::string path = dir.Write("f.bin", Counting(100));
  PosixFile file;
  file.Open(path);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 100);

  uint8_t got[10] = {};
  file.ReadAt(90, got, 10);
  const std::vector<uint8_t> all = Counting(100);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 10), std::vector<uint8_t>(all.begin() + 90, all.end()));

  const uint8_t put[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  file.WriteAt(98, put, 4);  // overwrites two bytes and extends the file by two
  EXPECT_EQ(file.Size(), 102);
  file.WriteAt(0, put, 0);  // nothing to write
  // The cut also drops the bytes written at 98, so the first 50 bytes of the original pattern
  // remain.
  file.Truncate(50);
  EXPECT_EQ(file.Size(), 50);
  file.Close();
  EXPECT_FALSE(file.IsOpen());

  std::vector<uint8_t> expected(all.begin(), all.begin() + 50);
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

TEST(PosixFile, ShortReadIsReadBeyondEndOfFile) {
  test::TempDir dir;
  const std::string path = dir.Write("f.bin", Counting(20));
  PosixFile file;
  file.Open(path);
  uint8_t buffer[16];
  std::string text;
  // Only 10 of the 16 bytes exist from offset 10 on. A partial read counts as an error; it is not
  // reported as a smaller count.
  EXPECT_EQ(IoErrorCode([&] { file.ReadAt(10, buffer, 16); }, &text), 100);
  EXPECT_EQ(text, "Read beyond end of file");
  EXPECT_EQ(IoErrorCode([&] { file.ReadAt(20, buffer, 1); }), 100);
  // Asking for no bytes at the very end is not a short read.
  EXPECT_EQ(IoErrorCode([&] { file.ReadAt(20, buffer, 0); }), 0);
  // A failed read leaves the file open for further use.
  EXPECT_TRUE(file.IsOpen());
}

TEST(PosixFile, WriteToAFullDeviceIsDiskFull) {
  PosixFile file;
  // Linux provides this device for such tests: writes to it fail with ENOSPC.
  file.Open("/dev/full");
  const uint8_t bytes[8] = {};
  std::string text;
  EXPECT_EQ(IoErrorCode([&] { file.WriteAt(0, bytes, sizeof bytes); }, &text), 101);
  EXPECT_EQ(text, "Disk full");
}

TEST(PosixFile, ShortWriteIsDiskFull) {
  test::TempDir dir;
  const std::string path = dir.Write("f.bin", Counting(100));
  PosixFile file;
  file.Open(path);
  const std::vector<uint8_t> bytes(64, 0x55);
  // The results are kept and compared after the block, so that the size limit covers nothing but
  // the two writes.
  int shortWrite = 0;
  int beyondLimit = 0;
  {
    test::ScopedFileSizeLimit limit(120);
    // The system writes the 20 bytes up to the limit and reports a short count without an errno.
    // The file class has to turn that into 101 itself; trying again at offset 120 would end in
    // EFBIG.
    shortWrite = IoErrorCode([&] { file.WriteAt(100, bytes.data(), bytes.size()); });
    // This write starts beyond the limit, so no byte fits and the system reports EFBIG directly.
    beyondLimit = IoErrorCode([&] { file.WriteAt(130, bytes.data(), bytes.size()); });
  }
  EXPECT_EQ(shortWrite, 101);  // 20 of 64 bytes written
  EXPECT_EQ(beyondLimit, 27);  // EFBIG, no mapping of its own
  // The 20 bytes that did fit stay in the file; a failed write is not rolled back.
  EXPECT_EQ(file.Size(), 120);
}

TEST(PosixFile, DestructorReleasesTheDescriptor) {
  test::TempDir dir;
  const std::string path = dir.Write("f.bin", Counting(4));
  // Listing the folder opens a descriptor of its own, which is counted here and again below, so it
  // cancels out.
  const int before = [] {
    int count = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
  }();
  // No Close is called; leaving the scope has to release the descriptor. A leak would add up to 50
  // extra entries.
  for (int i = 0; i < 50; ++i) {
    PosixFile file;
    file.Open(path);
  }
  int after = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++after;
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace quorvel
