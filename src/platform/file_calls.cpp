#include "platform/file_calls.h"

#ifdef QUORVEL_FAULT_INJECTION

#include <cerrno>

namespace quorvel::file_calls {
namespace {

FaultPlan plan;
long calls = 0;
int openDescriptors = 0;

// Counts the call; true when this one is to fail.
bool ShouldFail() { return plan.failAt > 0 && ++calls == plan.failAt; }

}  // namespace

void SetFaultPlan(const FaultPlan& newPlan) {
  plan = newPlan;
  calls = 0;
}

void ClearFaultPlan() { SetFaultPlan(FaultPlan{}); }
long CallCount() { return calls; }
int OpenDescriptors() { return openDescriptors; }

int Open(const char* path, int flags) {
  if (ShouldFail()) {
    errno = plan.error;
    return -1;
  }
  int fd = ::open(path, flags);
  if (fd >= 0) ++openDescriptors;
  return fd;
}

ssize_t Pread(int fd, void* buffer, size_t bytes, int64_t position) {
  if (ShouldFail()) {
    if (plan.shortTransfer && bytes > 0) return ::pread(fd, buffer, bytes - 1, position);
    errno = plan.error;
    return -1;
  }
  return ::pread(fd, buffer, bytes, position);
}

ssize_t Pwrite(int fd, const void* buffer, size_t bytes, int64_t position) {
  if (ShouldFail()) {
    if (plan.shortTransfer && bytes > 0) return ::pwrite(fd, buffer, bytes - 1, position);
    errno = plan.error;
    return -1;
  }
  return ::pwrite(fd, buffer, bytes, position);
}

int Fstat(int fd, struct stat* info) {
  if (ShouldFail()) {
    errno = plan.error;
    return -1;
  }
  return ::fstat(fd, info);
}

int Ftruncate(int fd, int64_t size) {
  if (ShouldFail()) {
    errno = plan.error;
    return -1;
  }
  return ::ftruncate(fd, size);
}

int Close(int fd) {
  --openDescriptors;
  int result = ::close(fd);  // the descriptor is released even when the close is to fail
  if (ShouldFail()) {
    errno = plan.error;
    return -1;
  }
  return result;
}

}  // namespace quorvel::file_calls

#endif
