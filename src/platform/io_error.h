// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// Codes of the I/O errors that are not plain errno values.
inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoInvalidFilename = 3;
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoReadBeyondEnd = 100;
inline constexpr int kIoDiskFull = 101;

// Maps an errno value to the program's I/O error code.
int IoErrorCodeFromErrno(int errnoValue);

// The text shown for an I/O error code ("File not found", "I/O error 32", ...).
std::string IoErrorText(int code);

// A failed file operation. Carries the program's error code and, apart from it, the errno value
// of the system call that failed (0 when none did: a short read or write, a refusal of the
// program's own); what() is its text.
class IoError : public std::runtime_error {
 public:
  explicit IoError(int code);
  IoError(int code, const std::string& text, int errnoValue = 0);
  static IoError FromErrno(int errnoValue);
  // The same error told about a place of the program's own ("the journal folder ..."): its code
  // and errno stay, the text becomes `what` + ": " + the system's own text for the errno.
  static IoError About(const std::string& what, int errnoValue);
  // The program's code: one of the constants above, or for any other errno its value (so the
  // text "I/O error 5" of EIO has the code 5, as "File access denied" has: Errno() tells them
  // apart).
  int Code() const { return code_; }
  int Errno() const { return errno_; }

 private:
  int code_;
  int errno_ = 0;
};

}  // namespace quorvel
