// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <mutex>

#include "settings/trim_settings.h"

namespace quorvel {

// The settings the next file is processed with. The window is their one writer; the job's
// thread reads them when a file starts, and a running batch takes them between two files once
// they have been set again since it began (their version tells).
class SharedSettings {
 public:
  struct Snapshot {
    TrimSettings settings;
    uint64_t version = 0;  // how many times they were set
  };

  TrimSettings Get() const { return Take().settings; }
  Snapshot Take() const {
    const std::lock_guard lock(mutex_);
    return {settings_, version_};
  }
  // On the window's thread.
  void Set(const TrimSettings& settings) {
    const std::lock_guard lock(mutex_);
    settings_ = settings;
    ++version_;
  }

 private:
  mutable std::mutex mutex_;
  TrimSettings settings_;
  uint64_t version_ = 0;
};

}  // namespace quorvel
