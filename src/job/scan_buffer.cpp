#include "job/scan_buffer.h"

#include <sys/mman.h>

#include <new>
#include <stdexcept>

namespace quorvel {

ScanBuffer::ScanBuffer(size_t frames) : frames_(frames) {
  if (frames * sizeof(StereoFrame) > kBytes) throw std::logic_error("ScanBuffer: too large");
  storage_.reset(std::aligned_alloc(kBytes, kBytes));
  if (!storage_) throw std::bad_alloc();
  ::madvise(storage_.get(), kBytes, MADV_HUGEPAGE);  // advice only: small pages work as well
}

std::span<StereoFrame> ScanBuffer::Frames() const {
  return {static_cast<StereoFrame*>(storage_.get()), frames_};
}

}  // namespace quorvel
