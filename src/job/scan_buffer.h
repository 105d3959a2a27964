#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

#include "engine/wav_types.h"

namespace quorvel {

// The frame buffer of one analysis: room for the longest scan window. It is left uninitialized
// (every frame the search looks at has been read into it first) and asks for one huge page, which
// saves the page faults of a fresh 1.7 MB buffer on each file.
class ScanBuffer {
 public:
  static constexpr size_t kBytes = size_t{2} << 20;

  explicit ScanBuffer(size_t frames);
  std::span<StereoFrame> Frames() const;

 private:
  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };
  std::unique_ptr<void, Free> storage_;
  size_t frames_;
};

}  // namespace quorvel
