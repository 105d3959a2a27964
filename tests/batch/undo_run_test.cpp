// SPDX-License-Identifier: MIT
// The edits of a run of files keep what undoes them, all as edits of that run, one at a time and
// several at a time; an edit that can't keep it is made and its entry says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "batch/parallel_batch.h"
#include "job/undo_restore.h"
#include "job/undo_store.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The parameter is the worker count that Run hands to FileRun, so each test runs once with 1 and
// once with 3. Songs writes the input files and notes their bytes in originals_; Run processes
// them and leaves the log entries in entries_ for the test to read.
class UndoRunTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { test::ClearJournals(); }
  void TearDown() override { test::ClearJournals(); }

  // The files of one run; their results.
  std::vector<FileReport> Run(const std::vector<std::string>& paths, const TrimSettings& settings) {
    test::RecordingHost host;
    FileRun run{paths, GetParam(), settings, JobMode::kApply, {}};
    TrimJob job(host);
    FileRunEnd end;
    ProcessFileRun(run, job, host, end);
    // The host is local to this call, so its entries are copied out here; a second Run replaces
    // those of the first.
    entries_ = host.entries;
    return host.results;
  }

  // Song i is made from ShortSongBytes(i + 1), so the argument starts at 1. The originals are
  // appended, never cleared: a test that calls this twice must join the paths in the same order.
  std::vector<std::string> Songs(const std::string& prefix, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(dir_.Write(prefix + std::to_string(i) + ".wav", test::ShortSongBytes(i + 1)));
      originals_.push_back(test::ReadFileBytes(paths.back()));
    }
    return paths;
  }

  test::TempDir dir_;
  std::vector<test::RecordingHost::Entry> entries_;
  std::vector<Bytes> originals_;
};

TEST_P(UndoRunTest, EveryEditOfARunCanBeUndoneAndBelongsToIt) {
  const TrimSettings settings = test::EditSettings({.truncate = true, .normalize = true});
  const std::vector<std::string> first = Songs("first", 3);
  const std::vector<std::string> second = Songs("second", 2);
  for (const FileReport& result : Run(first, settings)) {
    EXPECT_EQ(result.undo, UndoKeeping::kKept) << result.path;
    EXPECT_EQ(result.undoUnavailable, "");
  }
  Run(second, settings);
  // Sets drop duplicates, so a size of 1 shows that all records of a run carry the same number.
  std::set<uint64_t> firstRuns, secondRuns;
  for (const ListedUndoRecord& listed : ReadableUndoRecords()) {
    const std::string name = fs::path(listed.record.path).filename();
    (name.starts_with("first") ? firstRuns : secondRuns).insert(listed.record.head.run);
  }
  EXPECT_EQ(firstRuns.size(), 1u) << "one run";
  EXPECT_EQ(secondRuns.size(), 1u);
  EXPECT_LT(*firstRuns.begin(), *secondRuns.begin()) << "the later run is the younger";

  // 2048 << 20 is 2147483648, one more than a 32-bit int holds, hence the int64_t.
  UndoStore store(int64_t{2048} << 20);
  std::vector<std::string> all = first;
  all.insert(all.end(), second.begin(), second.end());
  // One index serves both lists: 0 to 2 are the first run's songs, 3 and 4 the second's.
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(UndoLatestEdit(all[i], store, false).outcome, RestoreOutcome::kRestored);
    EXPECT_EQ(test::ReadFileBytes(all[i]), originals_[i]);
  }
}

TEST_P(UndoRunTest, AnEditThatCantBeUndoneIsMadeAndItsEntrySaysWhy) {
  TrimSettings settings = test::EditSettings({.truncate = true, .normalize = true});
  // The undo folder's place is taken by a file: no record can be kept.
  fs::create_directories(fs::path(UndoDirectory()).parent_path());
  test::WriteFileBytes(UndoDirectory(), {1});
  const std::vector<std::string> paths = Songs("song", 2);
  const std::vector<FileReport> results = Run(paths, settings);
  // Fatal, because the loop indexes results by path position.
  ASSERT_EQ(results.size(), 2u);
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(results[i].outcome, FileOutcome::kCleaned);
    EXPECT_EQ(results[i].undo, UndoKeeping::kUnavailable);
    EXPECT_NE(test::ReadFileBytes(paths[i]), originals_[i]) << "the edit is made";
    const std::string reason = "what it takes could not be kept (the undo folder " +
                               UndoDirectory() + ": Not a directory)";
    EXPECT_EQ(results[i].undoUnavailable, reason);
    // The reason must be the entry's last line, and entries must stand in path order even with
    // three workers.
    EXPECT_EQ(entries_[i].details.back(), "This edit can't be undone: " + reason + ".");
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, UndoRunTest, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& param) {
                           // Any value but 1 is named ThreeAtATime, so a third value needs its own
                           // name: GoogleTest refuses duplicates.
                           return param.param == 1 ? std::string("OneAtATime")
                                                   : std::string("ThreeAtATime");
                         });

}  // namespace
}  // namespace quorvel
