// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "support/temp_dir.h"

namespace quorvel::test {

// What the disk keeps: for each file, its content as of its last sync, and the writes and
// truncations since, in order. A cut keeps the synced state plus a random subset of the rest,
// in 512-byte sectors (a sector is written whole or not at all).
class DiskModel {
 public:
  static void Observe(const file_calls::CallEvent& event, void* context) {
    static_cast<DiskModel*>(context)->On(event);
  }

  void Cut(std::mt19937& random) {
    for (auto& [path, file] : files_) {
      if (path.starts_with(kUnnamed)) continue;  // a file without a name is gone with the power
      std::vector<uint8_t> image = file.durable;
      for (const Operation& op : file.pending) {
        if (op.truncate) {
          if (random() % 2) image.resize(static_cast<size_t>(op.position));
          continue;
        }
        const int64_t end = op.position + static_cast<int64_t>(op.data.size());
        for (int64_t sector = op.position / 512 * 512; sector < end; sector += 512) {
          if (random() % 2) continue;
          const int64_t from = std::max(sector, op.position);
          const int64_t to = std::min(sector + 512, end);
          if (image.size() < static_cast<size_t>(to)) image.resize(static_cast<size_t>(to), 0);
          std::copy(op.data.begin() + (from - op.position), op.data.begin() + (to - op.position),
                    image.begin() + from);
        }
      }
      WriteFileBytes(path, image);
    }
  }

 private:
  struct Operation {
    bool truncate = false;
    int64_t position = 0;
    std::vector<uint8_t> data;
  };
  struct FileState {
    std::vector<uint8_t> durable;
    std::vector<Operation> pending;
  };

  void On(const file_calls::CallEvent& event) {
    switch (event.kind) {
      case file_calls::Call::kOpen: {
        if (event.target != nullptr) {
          // A file without a name yet: empty, and durable only once it is linked and synced.
          const std::string key = kUnnamed + std::to_string(event.result);
          paths_[event.result] = key;
          files_[key] = {};
          return;
        }
        const std::string path = event.path;
        if (std::filesystem::is_directory(path)) return;
        paths_[event.result] = path;
        // A file seen for the first time is on the disk as it is (a new journal is empty).
        if (!files_.contains(path)) files_[path].durable = ReadFileBytes(path);
        return;
      }
      case file_calls::Call::kWrite: {
        const auto* data = static_cast<const uint8_t*>(event.data);
        Pending(event.fd).push_back(
            {false, event.position, std::vector<uint8_t>(data, data + event.bytes)});
        return;
      }
      case file_calls::Call::kTruncate:
        Pending(event.fd).push_back({true, event.position, {}});
        return;
      case file_calls::Call::kSync: {
        const auto at = paths_.find(event.fd);
        if (at == paths_.end()) return;  // the journal folder
        FileState& file = files_[at->second];
        const bool unnamed = at->second.starts_with(kUnnamed);
        file.durable =
            ReadFileBytes(unnamed ? "/proc/self/fd/" + std::to_string(event.fd) : at->second);
        file.pending.clear();
        return;
      }
      case file_calls::Call::kRename: {
        if (event.path == nullptr) {
          const std::string key = paths_.at(event.fd);
          files_[event.target] = files_[key];
          files_.erase(key);
          paths_[event.fd] = event.target;
          return;
        }
        files_[event.target] = files_[event.path];
        files_.erase(event.path);
        for (auto& [fd, path] : paths_) {
          if (path == event.path) path = event.target;
        }
        return;
      }
      case file_calls::Call::kUnlink:
        files_.erase(event.path);
        return;
      default:
        return;
    }
  }

  std::vector<Operation>& Pending(int fd) { return files_[paths_.at(fd)].pending; }

  static constexpr const char* kUnnamed = "unnamed:";

  std::map<int, std::string> paths_;
  std::map<std::string, FileState> files_;
};

// The power cut instead of each sync of an edit whose clean run made the calls `trace`, three
// draws of what the disk keeps at each: `path` holds `original`, `runJob` runs the edit (stopped
// there for good), the disk keeps what the model draws, and `restart` (the next start) returns what
// it said. The file must then be `result` or `original`, and no journal left. Returns how many cuts
// were made (stops at the first that fails).
inline int CutAtEverySync(const std::vector<file_calls::Call>& trace, const std::string& path,
                          const std::vector<uint8_t>& original, const std::vector<uint8_t>& result,
                          const std::function<void()>& runJob,
                          const std::function<std::string()>& restart, uint32_t seed) {
  namespace fc = file_calls;
  int cuts = 0;
  std::mt19937 random(seed);
  for (long n = 1; n <= static_cast<long>(trace.size()); ++n) {
    if (trace[static_cast<size_t>(n - 1)] != fc::Call::kSync) continue;
    for (int trial = 0; trial < 3; ++trial) {
      SCOPED_TRACE("cut at call " + std::to_string(n) + ", trial " + std::to_string(trial));
      ClearJournals();
      WriteFileBytes(path, original);
      DiskModel disk;
      fc::SetCallObserver(DiskModel::Observe, &disk);
      fc::SetFaultPlan({n, EIO, false, true, -1});
      runJob();
      fc::ClearFaultPlan();
      fc::SetCallObserver(nullptr, nullptr);
      disk.Cut(random);
      const std::string said = restart();
      const std::vector<uint8_t> after = ReadFileBytes(path);
      ++cuts;
      const bool recovered = after == result || after == original;
      EXPECT_TRUE(recovered) << "neither the result nor the original after the cut; the start "
                                "said:\n"
                             << said;
      EXPECT_TRUE(JournalNames().empty()) << "a journal was left behind";
      if (!recovered || !JournalNames().empty()) return cuts;
    }
  }
  return cuts;
}

}  // namespace quorvel::test
