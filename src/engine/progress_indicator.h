// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel {

// The progress bar that the long passes move. Its minimum is always 0.
class ProgressIndicator {
 public:
  virtual ~ProgressIndicator() = default;
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPos(int position) = 0;
  virtual int ProgressMax() const = 0;
};

}  // namespace quorvel
