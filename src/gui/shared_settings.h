// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>

#include "settings/trim_settings.h"

namespace quorvel {

// The settings the next file is processed with, shared by the window and the job's thread.
class SharedSettings {
 public:
  TrimSettings Get() const {
    const std::lock_guard lock(mutex_);
    return settings_;
  }
  void Set(const TrimSettings& settings) {
    const std::lock_guard lock(mutex_);
    settings_ = settings;
  }

 private:
  mutable std::mutex mutex_;
  TrimSettings settings_;
};

}  // namespace quorvel
