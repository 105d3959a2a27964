// SPDX-License-Identifier: MIT
#include "job/scan_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace quorvel {

ScanBuffer::ScanBuffer(size_t frames, size_t bytesPerFrame) : bytes_(frames * bytesPerFrame) {
  // The zero test comes first because MaxFramesOf divides by bytesPerFrame. The product in bytes_
  // may have wrapped for a huge count, but this division can't, so such a count still throws.
  if (bytesPerFrame == 0 || frames > MaxFramesOf(bytesPerFrame)) {
    throw std::logic_error("ScanBuffer: too large");
  }
  // aligned_alloc takes a size that is a multiple of the alignment: 3 MiB becomes two pages, and
  // zero frames still get one.
  const size_t pages = std::max<size_t>(1, (bytes_ + kHugePageBytes - 1) / kHugePageBytes);
  const size_t bytes = pages * kHugePageBytes;
  storage_.reset(std::aligned_alloc(kHugePageBytes, bytes));
  if (!storage_) throw std::bad_alloc();
  ::madvise(storage_.get(), bytes, MADV_HUGEPAGE);  // advice only: small pages work as well
}

std::span<StereoFrame> ScanBuffer::Frames() const {
  return {static_cast<StereoFrame*>(storage_.get()), bytes_ / sizeof(StereoFrame)};
}

std::span<unsigned char> ScanBuffer::Bytes() const {
  return {static_cast<unsigned char*>(storage_.get()), bytes_};
}

}  // namespace quorvel
