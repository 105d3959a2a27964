// SPDX-License-Identifier: MIT
#include "job/fade_journal.h"

#include <algorithm>

#include "engine/fade_kernels.h"
#include "job/sector_hashes.h"
#include "platform/checksum.h"

namespace quorvel {
namespace {

// Where the audio starts once the pass is done: moved to the canonical offset by a rewrite pass.
int64_t AudioAfterPass(const JournalHead& head) {
  return head.rewrite ? CanonicalDataOffsetOf(head.state.header) : head.state.dataOffset;
}

}  // namespace

// Reads both fades into one buffer, fade-in first, with no separator or length stored.
// FadeRegionsOf splits it again by the frame counts in the head, so those must equal the counts
// given here. With 4-byte frames, 100 in and 50 out give 600 bytes, the fade-out starting at byte
// 400.
std::vector<unsigned char> FadeOriginalsOf(WavFile& wav, int32_t inFrames, int32_t outFrames) {
  const SampleFormat format = wav.Format();
  std::vector<unsigned char> originals(
      static_cast<size_t>(format.BytesOf(int64_t{inFrames} + outFrames)));
  const std::span<unsigned char> bytes(originals);
  wav.ReadFrameBytes(bytes, 0, inFrames);
  wav.ReadFrameBytes(bytes.subspan(static_cast<size_t>(format.BytesOf(inFrames))),
                     wav.Frames() - outFrames, outFrames);
  return originals;
}

std::vector<FadeRegion> FadeRegionsOf(const JournalHead& head,
                                      std::span<const unsigned char> originals) {
  const SampleFormat format = head.state.format.Format();
  const SectorScaler scaler{format, head.state.gain, head.state.floatGain};
  std::vector<FadeRegion> regions;
  size_t at = 0;
  for (const bool in : {true, false}) {
    const int32_t frames = in ? head.fadeInFrames : head.fadeOutFrames;
    // A fade of no frames gives no region and leaves `at` where it is, so a lone fade-out is read
    // from byte 0 of the originals.
    if (frames == 0) continue;
    const auto bytes = static_cast<size_t>(format.BytesOf(frames));
    FadeRegion& region = regions.emplace_back();
    region.position =
        AudioAfterPass(head) + format.BytesOf(in ? 0 : head.state.frames - head.fadeOutFrames);
    region.before.assign(originals.begin() + static_cast<std::ptrdiff_t>(at),
                         originals.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    // Scaling comes before the copy, so that `before` matches what a scaling pass left in the file
    // and the fade is computed on scaled samples. The scaler counts samples, not bytes or frames.
    if (head.scale) scaler.Scale(region.before.data(), bytes / format.bytesPerSample);
    region.after = region.before;
    if (in) {
      FadeIn(region.after.data(), frames, format);
    } else {
      FadeOut(region.after.data(), frames, format);
    }
    at += bytes;
  }
  return regions;
}

void WriteFades(WavFile& wav, const JournalHead& head, std::span<const unsigned char> originals) {
  const int64_t audioAt = wav.DataOffset();
  for (const FadeRegion& region : FadeRegionsOf(head, originals)) {
    // The region's byte position becomes a frame index relative to the open file's audio. This
    // holds only when `wav` already has the data offset that the pass leaves.
    wav.WriteFrameBytes(region.after, (region.position - audioAt) / head.bytesPerFrame);
  }
}

JournalMismatch CheckFades(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                           std::span<const unsigned char> originals) {
  const auto [rangeAt, rangeBytes] = FinishedAudioRange(head);
  std::vector<unsigned char> range(rangeBytes);
  if (rangeAt + static_cast<int64_t>(rangeBytes) > file.Size()) {
    return {.code = MismatchCode::kAudioChanged};
  }
  file.ReadAt(rangeAt, range.data(), range.size());
  for (const FadeRegion& region : FadeRegionsOf(head, originals)) {
    std::vector<unsigned char> now(region.before.size());
    file.ReadAt(region.position, now.data(), now.size());
    for (size_t i = 0; i < now.size(); ++i) {
      // Judged byte by byte, so a fade write that stopped at any point, even inside a sample,
      // still fits.
      if (now[i] != region.before[i] && now[i] != region.after[i]) {
        return {.code = MismatchCode::kFadesChanged};
      }
    }
    // The range as the pass left it, where it holds part of this fade.
    const int64_t from = std::max(region.position, rangeAt);
    // Only the overlap is put back. For a range of 400 bytes at 1000 and a fade of 300 bytes at
    // 1200, bytes 1200 to 1399 are replaced, at indexes 200 to 399; without an overlap the loop
    // does not run.
    const int64_t to = std::min(region.position + static_cast<int64_t>(now.size()),
                                rangeAt + static_cast<int64_t>(rangeBytes));
    for (int64_t at = from; at < to; ++at) {
      range[static_cast<size_t>(at - rangeAt)] =
          region.before[static_cast<size_t>(at - region.position)];
    }
  }
  // The checksum was taken before the fades, so it can match only now that the faded bytes are
  // replaced.
  if (Checksum64(range.data(), range.size()) != point.sourceChecksum) {
    return {.code = MismatchCode::kAudioChanged};
  }
  return {};
}

}  // namespace quorvel
