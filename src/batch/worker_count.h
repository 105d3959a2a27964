// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// The most workers a batch takes by default, and the most -j takes.
constexpr int kDefaultWorkerLimit = 8;
constexpr int kWorkerLimit = 64;

// The workers a batch of these files gets when -j does not say: one per core this process may
// run on, at most kDefaultWorkerLimit; one when any of the files lies on a rotating disk, where
// several readers at once only make the head seek.
int DefaultWorkerCount(const std::vector<std::string>& paths);

// Whether the block device that holds `path` says it rotates (queue/rotational of the disk or,
// for a partition, of the disk it belongs to). A file on no block device (tmpfs, a network
// file system) does not rotate.
bool LiesOnRotatingDisk(const std::string& path);

}  // namespace quorvel
