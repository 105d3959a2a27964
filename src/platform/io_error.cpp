// SPDX-License-Identifier: MIT
#include "platform/io_error.h"

#include <cerrno>
#include <cstring>

namespace quorvel {

namespace {

// The program's code for the errno values that have one of their own; 0 for all others.
int MappedCode(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
      return kIoFileNotFound;
    case ENAMETOOLONG:
      return kIoInvalidFilename;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kIoAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kIoDiskFull;
    default:
      return 0;
  }
}

}  // namespace

int IoErrorCodeFromErrno(int errnoValue) {
  const int mapped = MappedCode(errnoValue);
  return mapped != 0 ? mapped : errnoValue;
}

std::string IoErrorText(int code) {
  switch (code) {
    case kIoFileNotFound:
      return "File not found";
    case kIoInvalidFilename:
      return "Invalid filename";
    case kIoTooManyOpenFiles:
      return "Too many open files";
    case kIoAccessDenied:
      return "File access denied";
    case kIoReadBeyondEnd:
      return "Read beyond end of file";
    case kIoDiskFull:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(code);
  }
}

IoError::IoError(int code) : std::runtime_error(IoErrorText(code)), code_(code) {}

IoError::IoError(int code, const std::string& text, int errnoValue)
    : std::runtime_error(text), code_(code), errno_(errnoValue) {}

IoError IoError::FromErrno(int errnoValue) {
  const int mapped = MappedCode(errnoValue);
  if (mapped != 0) return IoError(mapped, IoErrorText(mapped), errnoValue);
  // An unmapped errno keeps its number, and its text names the number even where it equals one
  // of the program's own codes (EIO is 5, which would otherwise read "File access denied").
  return IoError(errnoValue, "I/O error " + std::to_string(errnoValue), errnoValue);
}

IoError IoError::About(const std::string& what, int errnoValue) {
  return IoError(IoErrorCodeFromErrno(errnoValue), what + ": " + std::strerror(errnoValue),
                 errnoValue);
}

}  // namespace quorvel
