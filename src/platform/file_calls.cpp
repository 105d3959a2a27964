// SPDX-License-Identifier: MIT
#include "platform/file_calls.h"

#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace quorvel::file_calls {

// Makes the system calls of the file layer that take more than one plain call, and in the
// fault-injection build all the others too. There a wrapper passes through ShouldFail, which runs
// the hook, numbers the call and consults the plan; then it either returns the planned failure or
// makes the real call, and most kinds report a success to the observer. The Real functions serve
// both builds, so tests run the same locking, linking and cloning code. Setting a plan restarts
// the numbering, so it comes before the calls that a test wants to number.
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL comes from a file system without the flag, ENOSYS from a kernel without the call. Any
  // other error is final: EEXIST, for one, must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a second link fails just as well when the name exists.
  if (::link(from, to) != 0) return -1;
  // The old name goes last, so a stop between the two steps leaves the file with both names rather
  // than with none.
  return ::unlink(from);
}

namespace {

int RealLockInode(int fd, short type) {
  // Zeroed fields matter here: a length of 0 leaves the range open-ended, and F_OFD_SETLK demands
  // a process id of 0.
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;  // from byte 0 to the end, however the file grows
  return ::fcntl(fd, F_OFD_SETLK, &range);
}

// Linking by the descriptor itself (AT_EMPTY_PATH) needs a privilege; its /proc name does not.
int RealLinkUnnamed(int fd, const char* to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Without AT_SYMLINK_FOLLOW the link would be made to the /proc entry itself, not to the file
  // behind it.
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int RealCloneInto(int to, int from, int64_t toPosition) {
  struct file_clone_range range {};
  range.src_fd = from;
  range.src_offset = 0;
  range.src_length = 0;  // to the end of `from`
  range.dest_offset = static_cast<uint64_t>(toPosition);
  return ::ioctl(to, FICLONERANGE, &range);
}

}  // namespace

#ifndef QUORVEL_FAULT_INJECTION
int LockInode(int fd, short type) {
  return RealLockInode(fd, type);
}
int LinkUnnamed(int fd, const char* to) {
  return RealLinkUnnamed(fd, to);
}
int CloneInto(int to, int from, int64_t toPosition) {
  return RealCloneInto(to, from, toPosition);
}
int Identify(int fd, FileIdentity* identity) {
  return ReadFileIdentity(fd, identity);
}
#endif

}  // namespace quorvel::file_calls

#ifdef QUORVEL_FAULT_INJECTION

namespace quorvel::file_calls {
namespace {

// The workers of a parallel batch make calls at the same time: the count, the trace and the plan
// are kept under one lock (a hook runs outside it, so that it may wait for another thread).
std::mutex seamMutex;
FaultPlan plan;
std::vector<Call> trace;
long failed = 0;
// Atomic because opens and closes change it outside seamMutex.
std::atomic<int> openDescriptors = 0;
CallObserver observer = nullptr;
void* observerContext = nullptr;
CallHook hook = nullptr;
void* hookContext = nullptr;
IdentityFilter identityFilter = nullptr;
void* identityContext = nullptr;

void Report(const CallEvent& event) {
  if (observer != nullptr) observer(event, observerContext);
}

// Counts the call; true when this one is to fail.
bool ShouldFail(Call kind, const char* path = nullptr) {
  // The hook runs before the call is numbered, so a plan set from it already governs this call,
  // which then becomes number 1. Setting a plan takes seamMutex, so holding the lock here would
  // deadlock.
  if (hook != nullptr) hook(kind, path, hookContext);
  std::lock_guard lock(seamMutex);
  trace.push_back(kind);
  const long number = static_cast<long>(trace.size());
  // The call is already in the trace, so numbers start at 1. With failAt 3 only the third call
  // fails; with persistent set, the fourth and later ones fail too.
  const bool fail =
      plan.failAt > 0 && (number == plan.failAt || (plan.persistent && number > plan.failAt));
  if (fail) ++failed;
  return fail;
}

// The failure of a read or a write: one byte short, or an errno.
template <typename Transfer>
ssize_t FailTransfer(size_t bytes, Transfer transfer) {
  // A request for 4096 bytes becomes one for 4095 and returns what that moved, with no error set.
  // A request for 0 bytes can't be shortened, so it fails with the errno instead.
  if (plan.shortTransfer && bytes > 0) return transfer(bytes - 1);
  errno = plan.error;
  return -1;
}

int FailCall() {
  errno = plan.error;
  return -1;
}

}  // namespace

void SetCallObserver(CallObserver newObserver, void* context) {
  observer = newObserver;
  observerContext = context;
}

void SetCallHook(CallHook newHook, void* context) {
  hook = newHook;
  hookContext = context;
}

void SetIdentityFilter(IdentityFilter filter, void* context) {
  identityFilter = filter;
  identityContext = context;
}

void SetFaultPlan(const FaultPlan& newPlan) {
  std::lock_guard lock(seamMutex);
  plan = newPlan;
  trace.clear();
  failed = 0;
}

void ClearFaultPlan() {
  SetFaultPlan(FaultPlan{});
}
long CallCount() {
  std::lock_guard lock(seamMutex);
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
  if (ShouldFail(Call::kOpen, path)) return FailCall();
  int fd = ::open(path, flags);
  if (fd >= 0) ++openDescriptors;
  if (fd >= 0) Report({Call::kOpen, fd, path, nullptr, nullptr, 0, 0, fd});
  return fd;
}

ssize_t Pread(int fd, void* buffer, size_t bytes, int64_t position) {
  if (ShouldFail(Call::kRead)) {
    return FailTransfer(bytes, [&](size_t n) { return ::pread(fd, buffer, n, position); });
  }
  return ::pread(fd, buffer, bytes, position);
}

ssize_t Pwrite(int fd, const void* buffer, size_t bytes, int64_t position) {
  const auto write = [&](size_t n) {
    const ssize_t put = ::pwrite(fd, buffer, n, position);
    // Reports the count the system wrote, not the count asked for, so the observer also sees the
    // part left by a short or torn write.
    if (put > 0) {
      Report({Call::kWrite, fd, nullptr, nullptr, buffer, static_cast<size_t>(put), position, 0});
    }
    return put;
  };
  if (ShouldFail(Call::kWrite)) {
    // A torn write takes precedence over a short one: the caller gets -1 although some bytes may
    // have reached the file.
    if (plan.tornBytes >= 0 && bytes > 0) {
      // At least one byte is always left out: with tornBytes 512, a write of 100 bytes puts down
      // 99.
      write(std::min(bytes - 1, static_cast<size_t>(plan.tornBytes)));
      // Set after the partial write, which could change errno itself.
      errno = plan.error;
      return -1;
    }
    return FailTransfer(bytes, write);
  }
  return write(bytes);
}

int Fstat(int fd, struct stat* info) {
  if (ShouldFail(Call::kSize)) return FailCall();
  const int result = ::fstat(fd, info);
  if (result == 0 && identityFilter != nullptr) identityFilter(fd, info, nullptr, identityContext);
  return result;
}

int Ftruncate(int fd, int64_t size) {
  if (ShouldFail(Call::kTruncate)) return FailCall();
  const int result = ::ftruncate(fd, size);
  if (result == 0) Report({Call::kTruncate, fd, nullptr, nullptr, nullptr, 0, size, 0});
  return result;
}

int Close(int fd) {
  const int result = ::close(fd);  // the descriptor is released even when the close is to fail
  if (result == 0) --openDescriptors;
  if (result == 0) Report({Call::kClose, fd, nullptr, nullptr, nullptr, 0, 0, 0});
  // The plan is asked only after the real close, so a planned failure concerns a descriptor that
  // is already released and counted as closed.
  if (ShouldFail(Call::kClose)) return FailCall();
  return result;
}

int Create(const char* path, int flags, mode_t mode) {
  if (ShouldFail(Call::kOpen, path)) return FailCall();
  int fd = ::open(path, flags | O_CREAT, mode);
  if (fd >= 0) ++openDescriptors;
  if (fd >= 0) Report({Call::kOpen, fd, path, nullptr, nullptr, 0, 0, fd});
  return fd;
}

int Sync(int fd) {
  // A planned failure skips both the real sync and its report, so the observer never takes the
  // data as synced.
  if (ShouldFail(Call::kSync)) return FailCall();
  const int result = ::fdatasync(fd);
  if (result == 0) Report({Call::kSync, fd, nullptr, nullptr, nullptr, 0, 0, 0});
  return result;
}

int Rename(const char* from, const char* to) {
  if (ShouldFail(Call::kRename, from)) return FailCall();
  // Counts as one call in the trace, even when the link and unlink fallback does the work.
  const int result = RenameNoReplace(from, to);
  if (result == 0) Report({Call::kRename, -1, from, to, nullptr, 0, 0, 0});
  return result;
}

int Unlink(const char* path) {
  if (ShouldFail(Call::kUnlink, path)) return FailCall();
  const int result = ::unlink(path);
  if (result == 0) Report({Call::kUnlink, -1, path, nullptr, nullptr, 0, 0, 0});
  return result;
}

int Replace(const char* from, const char* to) {
  if (ShouldFail(Call::kRename, from)) return FailCall();
  const int result = ::rename(from, to);
  if (result == 0) Report({Call::kRename, -1, from, to, nullptr, 0, 0, 0});
  return result;
}

int CreateUnnamed(const char* folder, mode_t mode) {
  if (ShouldFail(Call::kOpen, folder)) return FailCall();
  const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) ++openDescriptors;
  if (fd >= 0) Report({Call::kOpen, fd, folder, "", nullptr, 0, 0, fd});
  return fd;
}

int LinkUnnamed(int fd, const char* to) {
  // Counted as a rename, since this is where the file gets its name; the hook receives the new
  // name because there is no old one.
  if (ShouldFail(Call::kRename, to)) return FailCall();
  const int result = RealLinkUnnamed(fd, to);
  if (result == 0) Report({Call::kRename, fd, nullptr, to, nullptr, 0, 0, 0});
  return result;
}

int CloneInto(int to, int from, int64_t toPosition) {
  if (ShouldFail(Call::kClone)) return FailCall();
  return RealCloneInto(to, from, toPosition);
}

int LockInode(int fd, short type) {
  if (ShouldFail(Call::kLock)) return FailCall();
  return RealLockInode(fd, type);
}

int Flock(int fd, int operation) {
  if (ShouldFail(Call::kLock)) return FailCall();
  return ::flock(fd, operation | LOCK_NB);
}

int Identify(int fd, FileIdentity* identity) {
  if (ShouldFail(Call::kIdentify)) return FailCall();
  const int result = ReadFileIdentity(fd, identity);
  if (result == 0 && identityFilter != nullptr) {
    // The filter works on a stat as well as an identity, so one is fetched for it. Only its
    // changes to the identity reach the caller.
    struct stat info {};
    ::fstat(fd, &info);
    identityFilter(fd, &info, identity, identityContext);
  }
  return result;
}

}  // namespace quorvel::file_calls

#endif
