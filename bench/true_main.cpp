// SPDX-License-Identifier: MIT
// Linked like the quorvel executable, with the headless batch and everything it pulls in, but
// returns at once: the floor of what any start of that program costs.
#include <cstdio>

#include "console/headless_batch.h"

int main(int argc, char**) {
  // Never taken; keeps the same code and libraries in the program.
  if (argc < 0) return quorvel::RunHeadlessBatch({}, stdout, stderr, quorvel::ProgressBar::kHidden);
  return 0;
}
