// SPDX-License-Identifier: MIT
#include "job/peak_sector_hashes.h"

#include <sys/stat.h>

#include <system_error>

#include "job/edit_journal.h"
#include "job/journal_location.h"
#include "job/sector_hashes.h"
#include "platform/io_error.h"

namespace quorvel {

// Hashes the audio's sectors while the peak pass reads them, and keeps the hashes in a file for
// later reading. BlockRead puts each block in one of two slots and queues it for the helper
// thread, or hashes it at once if there is none; the pass's thread then writes what is done. The
// queue, hashedBlocks_ and stopping_ are shared under mutex_ while the helper runs. Finish has to
// follow the last block before Read is used.
std::unique_ptr<PeakSectorHashes> PeakSectorHashesFor(const SampleFormat& format,
                                                      int64_t dataOffset, int64_t shiftBytes,
                                                      bool syncing) {
  const int64_t blockBytes = format.BytesOf(PassBlockFramesFor(0, format.BytesPerFrame(), false));
  if (!syncing || shiftBytes != 0 || format.IsFloat() ||
      !SectorHashesFit(format, dataOffset, blockBytes)) {
    return nullptr;
  }
  std::string folder;
  try {
    folder = MakeJournalDirectory();
  } catch (const IoError&) {
    return nullptr;  // no journal can be made there either, and the edit's own attempt says why
  }
  return PeakSectorHashes::Create(folder);
}

std::unique_ptr<PeakSectorHashes> PeakSectorHashes::Create(const std::string& folder) {
  std::unique_ptr<PeakSectorHashes> hashes(new PeakSectorHashes);
  if (!hashes->file_.CreateUnnamed(folder, S_IRUSR | S_IWUSR)) return nullptr;
  try {
    // The helper holds a bare pointer to the object, which stays valid because the destructor
    // joins the thread.
    hashes->worker_ = std::thread([raw = hashes.get()] { raw->Work(); });
  } catch (const std::system_error&) {
    // No helper: the pass's thread hashes each block itself.
  }
  return hashes;
}

PeakSectorHashes::~PeakSectorHashes() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  file_.CloseQuietly();
}

void PeakSectorHashes::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Stopping alone doesn't end the loop: queued blocks are hashed first, so their bytes must
    // stay readable until Drain or the destructor returns.
    if (queue_.empty()) return;
    Block* block = queue_.front();
    // Hashing runs unlocked, so that the pass can queue the next block meanwhile; the block leaves
    // the queue only once its hashes are complete.
    lock.unlock();
    block->hashes.clear();
    HashEachSector(block->bytes, block->hashes);
    lock.lock();
    queue_.pop_front();
    hashedBlocks_ = block->index + 1;
    changed_.notify_all();
  }
}

void PeakSectorHashes::BlockRead(int64_t block, std::span<const unsigned char> bytes) {
  // The slot is free again: the call for the block before waited until this slot's last block was
  // hashed, then wrote its hashes.
  Block& slot = slots_[block % 2];
  slot.index = block;
  slot.bytes = bytes;
  slot.firstSector = sectors_;
  // Rounded up, so a partial sector at the end of the audio counts as one.
  sectors_ += (static_cast<int64_t>(bytes.size()) + kSectorBytes - 1) / kSectorBytes;
  handedBlocks_ = block + 1;
  if (!worker_.joinable()) {
    slot.hashes.clear();
    HashEachSector(bytes, slot.hashes);
    hashedBlocks_ = block + 1;
  } else {
    std::unique_lock lock(mutex_);
    queue_.push_back(&slot);
    changed_.notify_all();
    // The pass reads the next block into the buffer of the one before this one.
    changed_.wait(lock, [&] { return hashedBlocks_ >= block; });
  }
  WriteDone();
}

// Writes the hashed blocks' hashes, in order (the helper has let go of their slots).
void PeakSectorHashes::WriteDone() {
  int64_t hashed = 0;
  {
    const std::lock_guard lock(mutex_);
    hashed = hashedBlocks_;
  }
  for (; writtenBlocks_ < hashed; ++writtenBlocks_) {
    const Block& slot = slots_[writtenBlocks_ % 2];
    file_.WriteAt(slot.firstSector * static_cast<int64_t>(sizeof(uint64_t)), slot.hashes.data(),
                  slot.hashes.size() * sizeof(uint64_t));
  }
}

void PeakSectorHashes::Drain() noexcept {
  std::unique_lock lock(mutex_);
  // Waits for the hashing only; the file writes, which can raise, are left to Finish.
  changed_.wait(lock, [this] { return hashedBlocks_ >= handedBlocks_; });
}

void PeakSectorHashes::Finish() {
  Drain();
  WriteDone();
}

std::span<const uint64_t> PeakSectorHashes::Read(int64_t first, int64_t count) {
  readBuffer_.resize(static_cast<size_t>(count));
  file_.ReadAt(first * static_cast<int64_t>(sizeof(uint64_t)), readBuffer_.data(),
               readBuffer_.size() * sizeof(uint64_t));
  return readBuffer_;
}

}  // namespace quorvel
