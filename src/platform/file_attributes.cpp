#include "platform/file_attributes.h"

#include <sys/stat.h>

namespace quorvel {

int FileAttributes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return (info.st_mode & 0222) == 0 ? kAttributeReadOnly : 0;
}

}  // namespace quorvel
