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

// A failed file operation. Carries the program's error code; what() is its text.
class IoError : public std::runtime_error {
 public:
  explicit IoError(int code);
  IoError(int code, const std::string& text);
  static IoError FromErrno(int errnoValue);
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace quorvel
