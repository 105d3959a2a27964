// SPDX-License-Identifier: MIT
#include "batch/worker_count.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace quorvel {
namespace {

// Picks the default number of workers from the disks the files lie on and the cores the process
// may use. DefaultWorkerCount reduces the paths to their distinct devices and looks each one up in
// sysfs until one says it rotates, which settles the count at 1. What cannot be found out counts
// as not rotating, so a failed stat or a missing sysfs entry does not lower the count.
int CoresOfThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// "1" in the file: the device rotates; a missing or unreadable file says nothing.
bool SaysRotational(const std::filesystem::path& file) {
  std::ifstream in(file);
  char flag = 0;
  return in >> flag && flag == '1';
}

bool DeviceRotates(dev_t device) {
  namespace fs = std::filesystem;
  const fs::path entry =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::error_code error;
  // The entry is a symbolic link; only its resolved path has the partition's disk as its parent
  // folder.
  const fs::path real = fs::canonical(entry, error);
  if (error) return false;
  // A partition has no queue of its own: its disk is the folder above it.
  if (fs::exists(real / "queue" / "rotational", error)) {
    return SaysRotational(real / "queue" / "rotational");
  }
  return SaysRotational(real.parent_path() / "queue" / "rotational");
}

}  // namespace

bool LiesOnRotatingDisk(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  return DeviceRotates(status.st_dev);
}

int DefaultWorkerCount(const std::vector<std::string>& paths) {
  std::set<dev_t> devices;
  for (const std::string& path : paths) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) devices.insert(status.st_dev);
  }
  for (const dev_t device : devices) {
    if (DeviceRotates(device)) return 1;
  }
  // 16 allowed cores give 8 workers, 4 give 4.
  return std::min(CoresOfThisProcess(), kDefaultWorkerLimit);
}

}  // namespace quorvel
