// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/peak_observer.h"
#include "engine/sample_format.h"
#include "platform/posix_file.h"

namespace quorvel {

// The hashes of every sector of the audio as the peak pass reads it (sector_hashes.h, from the
// audio's start), for the journal of a scaling in place made safe against power loss whose gain
// can be undone (GainInverse): the table needs no read of its own then. They go into a file
// without a name in the journal folder, a block at a time, never held in memory whole; the file
// is gone with the object (or the process). One helper thread hashes a block while the pass
// reads the next; every file call is made on the pass's thread, in order.
class PeakSectorHashes : public PeakObserver {
 public:
  PeakSectorHashes(const PeakSectorHashes&) = delete;
  PeakSectorHashes& operator=(const PeakSectorHashes&) = delete;
  ~PeakSectorHashes() override;

  // Hashes kept in a file without a name in `folder`; null where its file system can't make one.
  // Raises IoError.
  static std::unique_ptr<PeakSectorHashes> Create(const std::string& folder);

  int BlocksAhead() const override { return worker_.joinable() ? 1 : 0; }
  void BlockRead(int64_t block, std::span<const unsigned char> bytes) override;
  void Drain() noexcept override;
  // Writes the hashes not written yet; after the pass, before Read. Raises IoError.
  void Finish();

  // The sectors hashed: every sector of the audio the pass read.
  int64_t Sectors() const { return sectors_; }
  // `count` hashes from sector `first` (first + count <= Sectors()); valid until the next call.
  // Raises IoError.
  std::span<const uint64_t> Read(int64_t first, int64_t count);

 private:
  struct Block {
    int64_t index = 0;
    std::span<const unsigned char> bytes;
    int64_t firstSector = 0;
    std::vector<uint64_t> hashes;
  };

  PeakSectorHashes() = default;
  void Work();
  void WriteDone();

  PosixFile file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block*> queue_;  // blocks handed over, not yet hashed
  Block slots_[2];            // block k in slot k % 2
  int64_t hashedBlocks_ = 0;  // blocks 0.. hashed, in order
  int64_t writtenBlocks_ = 0;
  int64_t handedBlocks_ = 0;
  int64_t sectors_ = 0;
  bool stopping_ = false;
  std::vector<uint64_t> readBuffer_;
  std::thread worker_;  // last: started once the rest is there
};

// The hashes for the peak pass of a file whose audio in `format` at `dataOffset` an edit made safe
// against power loss (`syncing`) scales where it lies (`shiftBytes` 0) and journals by a table:
// null where no such table is kept (floats, whose scaling can't be undone; samples a sector may
// split; audio that moves), or where the journal folder can't hold them (the journal's own making
// then says why).
std::unique_ptr<PeakSectorHashes> PeakSectorHashesFor(const SampleFormat& format,
                                                      int64_t dataOffset, int64_t shiftBytes,
                                                      bool syncing);

}  // namespace quorvel
