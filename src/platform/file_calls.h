// SPDX-License-Identifier: MIT
#pragma once

// The file system calls of the file layer, in one place. In the normal build they are the plain
// POSIX calls. Built with QUORVEL_FAULT_INJECTION (tests only), each call first asks a fault plan
// whether it is the one that is to fail.

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/file_identity.h"
#ifdef QUORVEL_FAULT_INJECTION
#include <vector>
#endif

namespace quorvel::file_calls {

#ifndef QUORVEL_FAULT_INJECTION

inline int Open(const char* path, int flags) {
  return ::open(path, flags);
}
inline ssize_t Pread(int fd, void* buffer, size_t bytes, int64_t position) {
  return ::pread(fd, buffer, bytes, position);
}
inline ssize_t Pwrite(int fd, const void* buffer, size_t bytes, int64_t position) {
  return ::pwrite(fd, buffer, bytes, position);
}
inline int Fstat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}
inline int Ftruncate(int fd, int64_t size) {
  return ::ftruncate(fd, size);
}
inline int Close(int fd) {
  return ::close(fd);
}
inline int Create(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CREAT, mode);
}
inline int Sync(int fd) {
  return ::fdatasync(fd);
}
// Gives `from` the name `to` unless that name exists already (EEXIST).
int RenameNoReplace(const char* from, const char* to);
inline int Rename(const char* from, const char* to) {
  return RenameNoReplace(from, to);
}
inline int Unlink(const char* path) {
  return ::unlink(path);
}
// Gives `from` the name `to`, replacing what had that name.
inline int Replace(const char* from, const char* to) {
  return ::rename(from, to);
}
// Takes a lock on the whole file without waiting: an open-file-description lock (F_OFD_SETLK)
// of `type` (F_RDLCK, F_WRLCK); -1 with EAGAIN when another open file holds one that conflicts.
int LockInode(int fd, short type);
// flock(2) without waiting: -1 with EWOULDBLOCK when another open file holds it.
inline int Flock(int fd, int operation) {
  return ::flock(fd, operation | LOCK_NB);
}
// What tells this file from every other one, also after a remount: see FileIdentity.
int Identify(int fd, FileIdentity* identity);
// A new file in `folder` that has no name yet (O_TMPFILE, read and write); -1 with errno where
// the file system can't make one (EOPNOTSUPP, EISDIR, EINVAL).
inline int CreateUnnamed(const char* folder, mode_t mode) {
  return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}
// Gives the unnamed file `fd` the name `to`, unless that name exists already (EEXIST).
int LinkUnnamed(int fd, const char* to);
// Makes the bytes of `to` from `toPosition` on share the whole of file `from` (a reflink,
// FICLONERANGE; `toPosition` a multiple of the file system's block); -1 with errno where the
// file system can't (EOPNOTSUPP, EXDEV, EINVAL, ...).
int CloneInto(int to, int from, int64_t toPosition);

#else

enum class Call {
  kOpen,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kClose,
  kSync,
  kRename,
  kUnlink,
  kLock,
  kIdentify,
  kClone,
};

// What the next calls are to do. Calls are counted from 1 across all kinds once the plan is set;
// the call numbered `failAt` fails (and, when `persistent` is set, every call after it, as on a
// disk that stays full or dead): with errno `error`, or, when `shortTransfer` is set and the call
// is a read or a write, by moving one byte fewer than asked for. A failing close releases the
// descriptor all the same.
struct FaultPlan {
  long failAt = 0;  // 0: never fail
  int error = 5;    // EIO
  bool shortTransfer = false;
  bool persistent = false;
  // A failing write first writes this many of its bytes (at most all but one), as a process
  // that dies inside the write leaves it torn; -1: none.
  long tornBytes = -1;
};

// A call that was made, for tests that model what a disk keeps: an open, a write, a truncation,
// a sync, a close, a rename or an unlink (reads and size queries are not reported).
struct CallEvent {
  Call kind;
  int fd;              // -1 for calls on a path; the unnamed file that a kRename links
  const char* path;    // open, create (for an unnamed file: its folder), rename (its source, or
                       // nullptr for the link of an unnamed file), unlink
  const char* target;  // rename; "" for the open of an unnamed file
  const void* data;    // write
  size_t bytes;        // write: the bytes it wrote
  int64_t position;    // write; the new size for a truncation
  int result;          // open, create: the descriptor
};
using CallObserver = void (*)(const CallEvent& event, void* context);
// Each such call that succeeds is reported to `observer` after it is made, and a write that
// stops short or is torn with the part it wrote; nullptr stops that.
void SetCallObserver(CallObserver observer, void* context);

// Told about each call before it is made (and before the fault plan decides on it), with the
// path of the calls on a path: a test does here what another process does at that instant. It
// runs on the thread that makes the call, outside the seam's lock, so it may wait for another
// thread; the plan may be set from it.
using CallHook = void (*)(Call kind, const char* path, void* context);
void SetCallHook(CallHook hook, void* context);

// Rewrites what Fstat and Identify report, as another file system or a remount would show the
// file (a new device number, an inode number given to another file); nullptr stops that.
using IdentityFilter = void (*)(int fd, struct stat* info, FileIdentity* identity, void* context);
void SetIdentityFilter(IdentityFilter filter, void* context);

void SetFaultPlan(const FaultPlan& plan);  // also resets the call count and the trace
void ClearFaultPlan();
long CallCount();                      // calls made since the plan was set
const std::vector<Call>& CallTrace();  // their kinds, in order
long FailedCalls();                    // calls made to fail since the plan was set
int OpenDescriptors();                 // descriptors opened through Open and not yet closed

int Open(const char* path, int flags);
ssize_t Pread(int fd, void* buffer, size_t bytes, int64_t position);
ssize_t Pwrite(int fd, const void* buffer, size_t bytes, int64_t position);
int Fstat(int fd, struct stat* info);
int Ftruncate(int fd, int64_t size);
int Close(int fd);
int Create(const char* path, int flags, mode_t mode);
int Sync(int fd);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
int Replace(const char* from, const char* to);
int LockInode(int fd, short type);
int Flock(int fd, int operation);
int Identify(int fd, FileIdentity* identity);
int CreateUnnamed(const char* folder, mode_t mode);
int LinkUnnamed(int fd, const char* to);
int CloneInto(int to, int from, int64_t toPosition);

#endif

}  // namespace quorvel::file_calls
