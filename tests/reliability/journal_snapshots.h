// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "job/journal_location.h"
#include "job/recovery.h"
#include "platform/file_calls.h"
#include "support/recording_host.h"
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

  // The states that `keep` keeps, in their order.
  template <typename Keep>
  JournalSnapshots Where(Keep keep) const {
    JournalSnapshots kept;
    std::copy_if(snapshots_.begin(), snapshots_.end(), std::back_inserter(kept.snapshots_), keep);
    return kept;
  }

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

// Brings each state of the journal back after its edit finished, once into the state folder for
// a start to find and once named to `quorvel --recover`: the file at `path` must stay `result`
// (the journal refused, or what it does again changing nothing). Returns how many times it was
// refused.
inline int BringEachBack(const JournalSnapshots& snapshots, const std::string& path,
                         const std::vector<uint8_t>& result) {
  int refused = 0;
  for (size_t i = 0; i < snapshots.All().size(); ++i) {
    const JournalSnapshots::Snapshot& snapshot = snapshots.All()[i];
    for (const bool byCommand : {false, true}) {
      SCOPED_TRACE("journal state " + std::to_string(i) + (byCommand ? ", by --recover" : ""));
      WriteFileBytes(snapshot.path, snapshot.bytes);
      RecordingHost host;
      if (byCommand) {
        RecoverJournalInto(snapshot.path, path, host);
      } else {
        RecoverInterruptedEdits(host);
      }
      const bool unchanged = ReadFileBytes(path) == result;
      EXPECT_TRUE(unchanged) << "the file was edited again:\n"
                             << (host.entries.empty() ? "" : host.EntryText(0));
      if (std::filesystem::remove(snapshot.path)) ++refused;
      if (!unchanged) return refused;
    }
  }
  return refused;
}

}  // namespace quorvel::test
