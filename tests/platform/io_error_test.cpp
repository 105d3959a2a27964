// SPDX-License-Identifier: MIT
#include "platform/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace quorvel {
namespace {

// Fixes how system errors turn into the program's own codes and messages. One table starts from
// errno values, the other from codes given directly, and each row is checked both through the free
// function and through the exception object. The last test looks at the errno that the exception
// carries next to its code, which is needed because different errors can share a code.
struct ErrnoCase {
  int errnoValue;
  int code;
  const char* text;
};

class IoErrorFromErrno : public testing::TestWithParam<ErrnoCase> {};

TEST_P(IoErrorFromErrno, MapsToCodeAndText) {
  const ErrnoCase& c = GetParam();
  EXPECT_EQ(IoErrorCodeFromErrno(c.errnoValue), c.code);
  // The text cannot be looked up from the code alone: EIO keeps its value 5 and must read "I/O
  // error 5", while code 5 by itself reads "File access denied".
  const IoError error = IoError::FromErrno(c.errnoValue);
  EXPECT_EQ(error.Code(), c.code);
  EXPECT_STREQ(error.what(), c.text);
}

// Several errno values fold into one code, such as EACCES, EPERM and EROFS into 5. The numbers in
// the fallback texts are Linux errno values.
INSTANTIATE_TEST_SUITE_P(
    Table, IoErrorFromErrno,
    testing::Values(
        ErrnoCase{ENOENT, 2, "File not found"}, ErrnoCase{ENOTDIR, 2, "File not found"},
        ErrnoCase{ENAMETOOLONG, 3, "Invalid filename"}, ErrnoCase{EMFILE, 4, "Too many open files"},
        ErrnoCase{ENFILE, 4, "Too many open files"}, ErrnoCase{EACCES, 5, "File access denied"},
        ErrnoCase{EPERM, 5, "File access denied"}, ErrnoCase{EROFS, 5, "File access denied"},
        ErrnoCase{EISDIR, 5, "File access denied"}, ErrnoCase{ETXTBSY, 5, "File access denied"},
        ErrnoCase{ENOSPC, 101, "Disk full"}, ErrnoCase{EDQUOT, 101, "Disk full"},
        // Everything else keeps its errno value as the code.
        ErrnoCase{EIO, EIO, "I/O error 5"}, ErrnoCase{EFBIG, EFBIG, "I/O error 27"},
        ErrnoCase{EPIPE, EPIPE, "I/O error 32"}, ErrnoCase{EBADF, EBADF, "I/O error 9"},
        ErrnoCase{EINVAL, 22, "I/O error 22"}));

struct CodeText {
  int code;
  const char* text;
};

class IoErrorTextByCode : public testing::TestWithParam<CodeText> {};

TEST_P(IoErrorTextByCode, TextChosenByCode) {
  const CodeText& c = GetParam();
  EXPECT_EQ(IoErrorText(c.code), c.text);
  const IoError error(c.code);
  EXPECT_EQ(error.Code(), c.code);
  EXPECT_STREQ(error.what(), c.text);
}

// The values 1, 99 and 102 sit right beside the codes with a text of their own (2 to 5, 100 and
// 101) and must fall through to the numbered form.
INSTANTIATE_TEST_SUITE_P(
    Table, IoErrorTextByCode,
    testing::Values(CodeText{2, "File not found"}, CodeText{3, "Invalid filename"},
                    CodeText{4, "Too many open files"}, CodeText{5, "File access denied"},
                    CodeText{100, "Read beyond end of file"}, CodeText{101, "Disk full"},
                    CodeText{1, "I/O error 1"}, CodeText{32, "I/O error 32"},
                    CodeText{99, "I/O error 99"}, CodeText{102, "I/O error 102"},
                    CodeText{1000, "I/O error 1000"}));

// Handlers that catch std::runtime_error must also receive this type, with its text intact.
TEST(IoError, IsARuntimeError) {
  try {
    throw IoError(101);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Disk full");
  }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The program's code and the system's errno travel apart: EIO and "File access denied" share
// the code 5, and only the errno tells them apart.
TEST(IoErrorErrno, TheErrnoIsKeptApartFromTheCode) {
  const IoError io = IoError::FromErrno(EIO);
  const IoError denied = IoError::FromErrno(EACCES);
  EXPECT_EQ(io.Code(), denied.Code());
  EXPECT_EQ(io.Errno(), EIO);
  EXPECT_EQ(denied.Errno(), EACCES);
  // An error built from a code has no system call behind it, so its errno is 0.
  EXPECT_EQ(IoError(kIoReadBeyondEnd).Errno(), 0) << "a short read is no system error";
  EXPECT_EQ(IoError::FromErrno(ENOSPC).Errno(), ENOSPC);
  // Here the text is the given subject followed by the system's own message, whereas
  // FromErrno(ENOTDIR) reads "File not found". The code is mapped in the same way for both.
  const IoError about = IoError::About("the journal folder /x", ENOTDIR);
  EXPECT_EQ(about.Code(), kIoFileNotFound);
  EXPECT_EQ(about.Errno(), ENOTDIR);
  EXPECT_STREQ(about.what(), "the journal folder /x: Not a directory");
}

}  // namespace
}  // namespace quorvel
