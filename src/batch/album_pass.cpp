// SPDX-License-Identifier: MIT
#include "batch/album_pass.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "job/quiet_host.h"

namespace quorvel {
namespace {

// How often the calling thread looks for a stop request while the workers measure.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

// The first pass tells nothing of a file (a QuietHost hears it): its entry comes in the second.
AlbumMember MeasureMember(TrimJob& job, JobHost& quiet, const FileRun& run, size_t index) {
  const std::string& path = run.paths[index];
  if (run.ownEntry && run.ownEntry(quiet, path)) {
    AlbumMember member;
    member.ownEntry = true;
    return member;
  }
  return job.MeasureForAlbum(path, run.settings);
}

// The files measured one after the other on the calling thread; false after a stop request.
bool MeasureOneAtATime(const FileRun& run, JobHost& host, std::vector<AlbumMember>& members) {
  QuietHost quiet;
  TrimJob job(quiet);
  job.SetMeterThreads(MeterThreadsFor(1));
  for (size_t i = 0; i < run.paths.size(); ++i) {
    if (host.ShouldStop()) return false;
    members[i] = MeasureMember(job, quiet, run, i);
    host.SetProgressPos(static_cast<int>(i) + 1);
    host.Yield();
  }
  return true;
}

// The workers take the files in order, each with a job of its own; the calling thread shows how
// many are measured and passes a stop request on. An error that is no I/O error of a file (those
// are the members' facts) ends the pass and travels on.
class ParallelMeasure {
 public:
  ParallelMeasure(const FileRun& run, std::vector<AlbumMember>& members)
      : run_(run), members_(members) {}

  bool Run(JobHost& host) {
    const auto workers = static_cast<size_t>(std::max(run_.workers, 1));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });
    bool stopped = false;
    {
      std::unique_lock lock(mutex_);
      while (done_ < members_.size() && !failure_) {
        if (host.ShouldStop()) {
          stopped = true;
          break;
        }
        const size_t done = done_;
        lock.unlock();
        host.SetProgressPos(static_cast<int>(done));
        host.Yield();
        lock.lock();
        changed_.wait_for(lock, kStopPoll);
      }
      stop_ = true;
    }
    for (std::thread& thread : threads) thread.join();
    if (failure_) std::rethrow_exception(failure_);
    host.SetProgressPos(static_cast<int>(done_));
    return !stopped;
  }

 private:
  void Work() {
    QuietHost quiet;
    TrimJob job(quiet);
    job.SetMeterThreads(MeterThreadsFor(run_.workers));
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard lock(mutex_);
        if (stop_ || next_ >= members_.size()) return;
        index = next_++;
      }
      try {
        AlbumMember member = MeasureMember(job, quiet, run_, index);
        std::lock_guard lock(mutex_);
        members_[index] = std::move(member);
        ++done_;
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
      }
      changed_.notify_all();
    }
  }

  const FileRun& run_;
  std::vector<AlbumMember>& members_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;
  size_t done_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

bool IsAlbumRun(const TrimSettings& settings) {
  return settings.albumGain && (settings.normalize || settings.writeReplayGain);
}

int32_t MeterThreadsFor(int workers) {
  return std::max(LoudnessMeter::DefaultThreads() / std::max(workers, 1), 1);
}

std::optional<AlbumGain> MeasureAlbum(const FileRun& run, JobHost& host) {
  AlbumGain album;
  album.settings = run.settings;
  album.members.resize(run.paths.size());
  host.PhaseStarted(JobPhase::kAlbum);
  host.SetProgressMax(static_cast<int>(run.paths.size()));
  host.SetProgressPos(0);
  const bool through = run.workers <= 1 ? MeasureOneAtATime(run, host, album.members)
                                        : ParallelMeasure(run, album.members).Run(host);
  if (!through) return std::nullopt;
  DecideAlbum(album);
  return album;
}

}  // namespace quorvel
