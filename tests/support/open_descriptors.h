// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel::test {

// Number of file descriptors this process holds open (from /proc/self/fd).
int OpenDescriptorCount();

}  // namespace quorvel::test
