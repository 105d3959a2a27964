#include "platform/file_calls.h"

#ifdef QUORVEL_FAULT_INJECTION

#include <cerrno>

namespace quorvel::file_calls {
namespace {

FaultPlan plan;
std::vector<Call> trace;
long failed = 0;
int openDescriptors = 0;

// Counts the call; true when this one is to fail.
bool ShouldFail(Call kind) {
  trace.push_back(kind);
  const long number = static_cast<long>(trace.size());
  const bool fail =
      plan.failAt > 0 && (number == plan.failAt || (plan.persistent && number > plan.failAt));
  if (fail) ++failed;
  return fail;
}

// The failure of a read or a write: one byte short, or an errno.
template <typename Transfer>
ssize_t FailTransfer(size_t bytes, Transfer transfer) {
  if (plan.shortTransfer && bytes > 0) return transfer(bytes - 1);
  errno = plan.error;
  return -1;
}

int FailCall() {
  errno = plan.error;
  return -1;
}

}  // namespace

void SetFaultPlan(const FaultPlan& newPlan) {
  plan = newPlan;
  trace.clear();
  failed = 0;
}

void ClearFaultPlan() {
  SetFaultPlan(FaultPlan{});
}
long CallCount() {
  return static_cast<long>(trace.size());
}
const std::vector<Call>& CallTrace() {
  return trace;
}
long FailedCalls() {
  return failed;
}
int OpenDescriptors() {
  return openDescriptors;
}

int Open(const char* path, int flags) {
  if (ShouldFail(Call::kOpen)) return FailCall();
  int fd = ::open(path, flags);
  if (fd >= 0) ++openDescriptors;
  return fd;
}

ssize_t Pread(int fd, void* buffer, size_t bytes, int64_t position) {
  if (ShouldFail(Call::kRead)) {
    return FailTransfer(bytes, [&](size_t n) { return ::pread(fd, buffer, n, position); });
  }
  return ::pread(fd, buffer, bytes, position);
}

ssize_t Pwrite(int fd, const void* buffer, size_t bytes, int64_t position) {
  if (ShouldFail(Call::kWrite)) {
    return FailTransfer(bytes, [&](size_t n) { return ::pwrite(fd, buffer, n, position); });
  }
  return ::pwrite(fd, buffer, bytes, position);
}

int Fstat(int fd, struct stat* info) {
  if (ShouldFail(Call::kSize)) return FailCall();
  return ::fstat(fd, info);
}

int Ftruncate(int fd, int64_t size) {
  if (ShouldFail(Call::kTruncate)) return FailCall();
  return ::ftruncate(fd, size);
}

int Close(int fd) {
  const int result = ::close(fd);  // the descriptor is released even when the close is to fail
  if (result == 0) --openDescriptors;
  if (ShouldFail(Call::kClose)) return FailCall();
  return result;
}

}  // namespace quorvel::file_calls

#endif
