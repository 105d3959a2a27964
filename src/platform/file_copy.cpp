// SPDX-License-Identifier: MIT
#include "platform/file_copy.h"

#include <algorithm>
#include <vector>

namespace quorvel {

// Copies a byte range between two open files through one reused buffer. A range of 2.5 MiB goes as
// two full pieces and a half; zero or fewer bytes copy nothing.
void CopyFileBytes(PosixFile& from, int64_t fromAt, PosixFile& to, int64_t toAt, int64_t bytes) {
  constexpr int64_t kPiece = int64_t{1} << 20;
  std::vector<unsigned char> piece(static_cast<size_t>(std::clamp<int64_t>(bytes, 0, kPiece)));
  for (int64_t done = 0; done < bytes; done += kPiece) {
    const auto n = static_cast<size_t>(std::min(kPiece, bytes - done));
    from.ReadAt(fromAt + done, piece.data(), n);
    to.WriteAt(toAt + done, piece.data(), n);
  }
}

}  // namespace quorvel
