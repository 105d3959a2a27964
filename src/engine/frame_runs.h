// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace quorvel {

// What a search for a run of frames of one kind (zero, loud) over a span found.
struct RunScan {
  bool found = false;
  // found: the run's first frame (upward) or one past its last frame (downward), counted from the
  // span's first frame; a run that started in the frames carried in lies outside the span.
  int32_t edge = 0;
  // Not found: the frames of the kind at the far end of the span, with the carried-in ones when
  // every frame of the span is of the kind (what the search of the next span carries in).
  int32_t open = 0;

  bool operator==(const RunScan&) const = default;
};

namespace frame_runs_detail {

constexpr int32_t kWordFrames = 64;
// The frames whose bits a search builds at a time: few enough that a run found early costs little
// more than its own frames, on the stack.
constexpr int32_t kChunkFrames = 1024;
constexpr int32_t kChunkWords = kChunkFrames / kWordFrames;

// Bit i of the result is set when bits i to i + length - 1 of word are all set (1 <= length <= 64):
// each step doubles the length that the set bits stand for, the last one adds the remainder.
inline uint64_t RunStarts(uint64_t word, int32_t length) {
  for (int32_t have = 1; have < length;) {
    const int32_t step = std::min(have, length - have);
    word &= word >> step;
    have += step;
  }
  return word;
}

// One word of a search: bits 0 to valid - 1 of word are the bits of the frames from base on
// (1 <= valid <= 64), the other bits 0; open holds the frames of the kind carried in and, when no
// run ends the search here, becomes the ones this word carries on.
inline bool UpwardStep(uint64_t word, int32_t valid, int32_t base, int32_t minRun, int32_t& open,
                       int32_t& edge) {
  const int32_t low = std::countr_one(word);
  if (open + low >= minRun) {
    edge = base - open;
    return true;
  }
  // A run inside the word: the lowest start of minRun set bits starts a run (the bit below it is
  // clear, or it would start one too; a run from bit 0 was taken above).
  const uint64_t starts = word != 0 && minRun < valid ? RunStarts(word, minRun) : 0;
  if (starts != 0) {
    edge = base + std::countr_zero(starts);
    return true;
  }
  open = low == valid ? open + valid : std::countl_one(word << (kWordFrames - valid));
  return false;
}

inline bool DownwardStep(uint64_t word, int32_t valid, int32_t base, int32_t minRun, int32_t& open,
                         int32_t& edge) {
  const int32_t high = std::countl_one(word << (kWordFrames - valid));
  if (open + high >= minRun) {
    edge = base + valid + open;
    return true;
  }
  const uint64_t starts = word != 0 && minRun < valid ? RunStarts(word, minRun) : 0;
  if (starts != 0) {
    edge = base + (kWordFrames - 1 - std::countl_zero(starts)) + minRun;
    return true;
  }
  open = high == valid ? open + valid : std::countr_one(word);
  return false;
}

}  // namespace frame_runs_detail

// Upward: the lowest run of at least minRun frames of the kind among frames [0, count), where the
// span follows `before` frames of the kind that the run may start among. bitsOf(first, length,
// bits) sets bit i of bits when frame first + i is of the kind (length <= 1024, the other bits 0).
template <typename BitsOf>
RunScan LowestRun(int32_t count, int32_t minRun, int32_t before, BitsOf&& bitsOf) {
  using namespace frame_runs_detail;
  minRun = std::max(minRun, 1);
  int32_t open = before;
  uint64_t bits[kChunkWords];
  for (int32_t first = 0; first < count;) {
    const int32_t length = std::min(kChunkFrames, count - first);
    bitsOf(first, length, bits);
    for (int32_t at = 0; at < length; at += kWordFrames) {
      int32_t edge = 0;
      if (UpwardStep(bits[at / kWordFrames], std::min(kWordFrames, length - at), first + at, minRun,
                     open, edge)) {
        return {true, edge, 0};
      }
    }
    first += length;
  }
  return {false, 0, open};
}

// Downward: the highest such run, where `after` frames of the kind follow the span.
template <typename BitsOf>
RunScan HighestRun(int32_t count, int32_t minRun, int32_t after, BitsOf&& bitsOf) {
  using namespace frame_runs_detail;
  minRun = std::max(minRun, 1);
  int32_t open = after;
  uint64_t bits[kChunkWords];
  for (int32_t end = count; end > 0;) {
    const int32_t first = end - std::min(kChunkFrames, end);
    const int32_t length = end - first;
    bitsOf(first, length, bits);
    for (int32_t at = (length - 1) / kWordFrames * kWordFrames; at >= 0; at -= kWordFrames) {
      int32_t edge = 0;
      if (DownwardStep(bits[at / kWordFrames], std::min(kWordFrames, length - at), first + at,
                       minRun, open, edge)) {
        return {true, edge, 0};
      }
    }
    end = first;
  }
  return {false, 0, open};
}

}  // namespace quorvel
