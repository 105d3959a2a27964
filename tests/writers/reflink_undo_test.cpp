// SPDX-License-Identifier: MIT
// The undo of a scaling that its inverse can't undo, on a file system with reflinks (btrfs, made
// by mkfs.btrfs in a loop-mounted image of the test's own mount namespace; as root only): the
// record shares the file's original bytes instead of copying them, and the undo gives the file
// back byte for byte.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "job/undo_keeper.h"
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

// A btrfs of the test's own at `mountPoint`, seen by this process only; why not, when it can't.
std::string MountBtrfs(const std::string& image, const std::string& mountPoint) {
  if (::geteuid() != 0) return "needs root to mount a file system";
  if (std::system("command -v mkfs.btrfs >/dev/null") != 0) return "mkfs.btrfs is not installed";
  if (::unshare(CLONE_NEWNS) != 0)
    return std::string("no mount namespace: ") + std::strerror(errno);
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  fs::create_directory(mountPoint);
  const std::string make = "truncate -s 128M '" + image + "' && mkfs.btrfs -q '" + image +
                           "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mountPoint +
                           "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) return "cannot make and mount a btrfs image";
  return {};
}

// The state folder on the btrfs while it lives.
class StateHomeScope {
 public:
  explicit StateHomeScope(const std::string& folder) : previous_(std::getenv("XDG_STATE_HOME")) {
    ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
  }
  ~StateHomeScope() { ::setenv("XDG_STATE_HOME", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

TEST(ReflinkUndo, ALowerLevelIsUndoneFromAReflinkOfTheOriginal) {
  test::TempDir dir;
  const std::string mountPoint = dir.File("btrfs");
  if (const std::string why = MountBtrfs(dir.File("btrfs.img"), mountPoint); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const StateHomeScope state(mountPoint + "/state");
  test::FormatLayout layout;
  layout.sampleRate = 8000;
  test::FormatFile song;
  song.layout = layout;
  song.audio = test::SilentAudio(layout, 500);
  const Bytes tone = test::ToneAudio(layout, 36000, 0.95);
  song.audio.insert(song.audio.end(), tone.begin(), tone.end());
  const std::string path = mountPoint + "/song.wav";
  test::WriteFileBytes(path, song.Bytes());
  const Bytes original = test::ReadFileBytes(path);

  TrimSettings settings = test::EditSettings({.truncate = true, .normalize = true});
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(job.AnalyzeFile(path, settings)) << job.Refusal();
  const UndoEditShape shape =
      ShapeOfEdit(job.Wav(), job.Plan(), static_cast<int64_t>(original.size()));
  ASSERT_EQ(UndoAudioOf(shape), UndoAudio::kKept) << "a normalization to a lower level";
  PosixFile probe;
  probe.OpenForReading(path);
  UndoStore store(int64_t{64} << 20);
  UndoKeeper::Begun begun =
      UndoKeeper::Begin(store, path, probe.Identity(), shape, UndoRun::Next(), "lowered", false);
  probe.Close();
  ASSERT_NE(begun.keeper, nullptr) << begun.unavailable;
  EXPECT_EQ(begun.keeper->Record().head.samplesCloned, 1u) << "the samples were copied";
  job.ApplyPlan();
  ASSERT_EQ(begun.keeper->Complete(), "");
  ASSERT_NE(test::ReadFileBytes(path), original);

  const RestoreResult result = UndoLatestEdit(path, store, false);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRestored) << result.reason;
  EXPECT_EQ(test::ReadFileBytes(path), original);
}

}  // namespace
}  // namespace quorvel
