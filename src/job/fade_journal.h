// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/journal_format.h"
#include "job/journal_mismatch.h"
#include "platform/posix_file.h"

namespace quorvel {

// The fades of an edit as its journal keeps them: the original bytes of the kept audio's first
// fadeInFrames frames, then of its last fadeOutFrames, read before the edit writes anything and
// stored at FadeAt. The fades are written once the pass is done, where it left the audio, from
// these bytes (scaled first when the pass scales): an interrupted edit writes them again the same.

// The original bytes of the fades of `wav`, open with its cuts made.
std::vector<unsigned char> FadeOriginalsOf(WavFile& wav, int32_t inFrames, int32_t outFrames);

// One fade once the pass is done: where it lies in the file, its bytes as the pass leaves them
// and as the fade writes them.
struct FadeRegion {
  int64_t position = 0;
  std::vector<unsigned char> before;
  std::vector<unsigned char> after;
};
// The fades of the edit of `head` (the fade-in first, then the fade-out; none without them).
std::vector<FadeRegion> FadeRegionsOf(const JournalHead& head,
                                      std::span<const unsigned char> originals);

// Writes the fades into the file open in `wav` (the pass done).
void WriteFades(WavFile& wav, const JournalHead& head, std::span<const unsigned char> originals);

// The check of a file whose edit stopped while its fades were written (EditStage::kFading): every
// byte of each fade as the pass left it or as the fade writes it, and the end of the audio as the
// pass left it (point.sourceChecksum, FinishedAudioRange), with its fade's bytes as they were
// before. Why the file does not fit; no mismatch when it does.
JournalMismatch CheckFades(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                           std::span<const unsigned char> originals);

}  // namespace quorvel
