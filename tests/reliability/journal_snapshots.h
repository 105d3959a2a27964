// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "job/journal_location.h"
#include "platform/file_calls.h"
#include "support/temp_dir.h"

namespace quorvel::test {

// Every state the journal of an edit passes through under its name, as a copy of it taken at
// any moment of the edit would hold it: its bytes after each file call that changes a file.
// Collected through the seam (file_calls::SetCallObserver(JournalSnapshots::Observe, &snapshots)).
class JournalSnapshots {
 public:
  struct Snapshot {
    std::string path;
    std::vector<uint8_t> bytes;
  };

  static void Observe(const file_calls::CallEvent&, void* context) {
    static_cast<JournalSnapshots*>(context)->Take();
  }

  const std::vector<Snapshot>& All() const { return snapshots_; }

 private:
  void Take() {
    for (const std::string& name : JournalNames()) {
      if (!name.ends_with(kJournalSuffix)) continue;  // not yet named
      Snapshot snapshot{JournalDirectory() + "/" + name, {}};
      try {
        snapshot.bytes = ReadFileBytes(snapshot.path);
      } catch (const std::exception&) {
        continue;  // removed in between
      }
      if (snapshots_.empty() || snapshots_.back().bytes != snapshot.bytes) {
        snapshots_.push_back(std::move(snapshot));
      }
    }
  }

  std::vector<Snapshot> snapshots_;
};

}  // namespace quorvel::test
