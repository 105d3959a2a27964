// SPDX-License-Identifier: MIT
#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io_error.h"
#include "platform/user_folders.h"

namespace quorvel {
namespace {

// A descriptor that is closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    // A negative number stands for no descriptor, so the -1 that OpenFolder returns for a missing
    // folder can be wrapped like any other result.
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

IoError Refusal(const std::string& text) {
  return IoError(kIoAccessDenied, text);
}

// Paired with NameOf: "/a/b" splits into "/a" and "b", and "/a" into "/" and "a". A path must not
// end in a slash, as its name would be empty.
std::string ParentOf(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string NameOf(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// The folder that holds it: the user's or root's, and no one else may rename or replace what is
// in it (unless the sticky bit keeps others to their own entries).
Descriptor OpenParent(const std::string& folder, const std::string& label) {
  const std::string parent = ParentOf(folder);
  Descriptor fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) throw IoError::About("the folder " + parent + " of " + label, errno);
  struct stat info {};
  // Owner and mode are read from the open descriptor, not from the path again, so they describe
  // the very folder in which the callers then work.
  if (::fstat(fd.Get(), &info) != 0) throw IoError::About("the folder " + parent, errno);
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    throw Refusal("the folder " + parent + " of " + label + " belongs to another user");
  }
  // 022 are the write bits of group and others. Mode 0775 gives 020 and is refused; 01777 gives
  // 022 but passes by its sticky bit.
  if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0) {
    throw Refusal("the folder " + parent + " of " + label + " may be changed by other users");
  }
  return fd;
}

// Opens the folder itself without following a link; -1 with ENOENT when it is not there.
int OpenFolder(int parent, const std::string& folder, const std::string& label) {
  const std::string name = NameOf(folder);
  struct stat entry {};
  if (::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return -1;
    throw IoError::About(label + " " + folder, errno);
  }
  if (S_ISLNK(entry.st_mode)) throw Refusal(label + " " + folder + " is a symbolic link");
  // O_NOFOLLOW repeats the link test at the moment of opening, in case the entry was exchanged
  // after fstatat; O_DIRECTORY makes a plain file fail here. The caller owns the result.
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw IoError::About(label + " " + folder, errno);
  return fd;
}

void RequireOwnFolder(int fd, const std::string& folder, const std::string& label) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw IoError::About(label + " " + folder, errno);
  // Stricter than for the parent: root's folder is refused too, unless the process runs as root.
  if (info.st_uid != ::geteuid()) throw Refusal(label + " " + folder + " belongs to another user");
}

}  // namespace

void MakePrivateFolder(const std::string& folder, const std::string& label) {
  const std::string parent = ParentOf(folder);
  if (!MakeFolders(parent, 0700)) throw IoError::About("the folder " + parent, errno);
  const Descriptor parentFd = OpenParent(folder, label);
  // EEXIST is no failure: whatever already has the name goes through the same checks as a new
  // folder.
  if (::mkdirat(parentFd.Get(), NameOf(folder).c_str(), 0700) != 0 && errno != EEXIST) {
    throw IoError::About(label + " " + folder, errno);
  }
  const Descriptor fd(OpenFolder(parentFd.Get(), folder, label));
  if (fd.Get() < 0) throw IoError::About(label + " " + folder, ENOENT);
  RequireOwnFolder(fd.Get(), folder, label);
  struct stat info {};
  // Read only after the owner is confirmed, so no one else's folder has its mode changed. 0755 &
  // 077 is 055, which leads to 0700.
  if (::fstat(fd.Get(), &info) != 0) throw IoError::About(label + " " + folder, errno);
  // Something else of the user's may have made it first, wider than journals may be kept.
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0) {
    throw IoError::About(label + " " + folder, errno);
  }
}

bool CheckPrivateFolder(const std::string& folder, const std::string& label) {
  struct stat parentInfo {};
  // OpenParent would raise for a missing parent, yet then the folder is simply missing too. Other
  // errors are left to OpenParent to report.
  if (::stat(ParentOf(folder).c_str(), &parentInfo) != 0 && errno == ENOENT) return false;
  const Descriptor parentFd = OpenParent(folder, label);
  const Descriptor fd(OpenFolder(parentFd.Get(), folder, label));
  if (fd.Get() < 0) return false;
  RequireOwnFolder(fd.Get(), folder, label);
  return true;
}

}  // namespace quorvel
