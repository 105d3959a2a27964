// SPDX-License-Identifier: MIT
#include "job/album_gain.h"

#include <algorithm>
#include <cmath>

#include "engine/wav_file.h"

namespace quorvel {

// Turns the first pass's measurements of a run's files into one shared gain. DecideAlbum gathers
// pointers to the measured members, counts the rest, and lets the loudness step and then, where
// peak normalizing is set, the peak step write their results into the same AlbumGain.
// PeakAlbumScaling later turns a linear gain into the scaling for one file's sample format.
FileStamp FileStamp::Of(const struct stat& info) {
  return {FileKeyOf(info), static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_ctim.tv_sec), static_cast<int64_t>(info.st_ctim.tv_nsec)};
}

namespace {

// The album's loudness as one programme and the highest true peak, when its files' loudness was
// measured.
void DecideByLoudness(AlbumGain& album, const std::vector<const AlbumMember*>& measured) {
  std::vector<const LoudnessMeter*> meters;
  std::vector<LoudnessReading> readings;
  for (const AlbumMember* member : measured) {
    // One measured member without a loudness leaves the whole loudness result at its defaults,
    // since an album value over only some files would be wrong.
    if (!member->loudness) return;
    meters.push_back(&member->loudness->meter);
    readings.push_back(member->loudness->Reading());
  }
  const double lufs = AlbumLoudness(meters);
  album.decision = DecideAlbumGain(lufs, readings, GoalOf(album.settings));
  album.facts.lufs = lufs;
  for (const LoudnessReading& reading : readings) {
    album.truePeak = std::max(album.truePeak, reading.truePeak);
  }
  // Loudness and true peak are kept as facts even when the gain doesn't come from them.
  if (!NormalizesLoudness(album.settings)) return;
  album.facts.byLoudness = true;
  album.facts.peakDb = LevelDb(album.truePeak);
  album.facts.needed = album.decision.needed;
  album.facts.gainDb = album.decision.gainDb;
}

// The one gain that brings the highest peak to the target level; not needed within 2 % of it,
// as for a file of its own.
void DecideByPeak(AlbumGain& album, const std::vector<const AlbumMember*>& measured) {
  double peak = 0.0;
  for (const AlbumMember* member : measured) peak = std::max(peak, member->peakLevel);
  const double target = NormalizeLevels()[album.settings.normalizeLevel];
  album.facts.peakDb = LevelDb(peak);
  // Silence has no peak to divide by, so peakGain stays 1.0.
  if (peak <= 0.0) return;
  const double ratio = peak / target;
  album.facts.needed = ratio < 0.98 || ratio > 1.02;
  // With a target of 0.8 and a peak of 0.4, the ratio is 0.5 and the gain 2.0, about 6.02 dB.
  album.peakGain = target / peak;
  album.facts.gainDb = 20.0 * std::log10(album.peakGain);
}

}  // namespace

void DecideAlbum(AlbumGain& album) {
  std::vector<const AlbumMember*> measured;
  int32_t leftOut = 0;
  for (const AlbumMember& member : album.members) {
    if (member.measured) measured.push_back(&member);
    // Members with ownEntry count neither as measured nor as left out, unless they were measured.
    if (!member.measured && !member.ownEntry) ++leftOut;
  }
  album.facts.member = true;
  album.facts.files = static_cast<int32_t>(measured.size());
  album.facts.leftOut = leftOut;
  if (measured.empty()) return;
  DecideByLoudness(album, measured);
  if (album.settings.normalize && !NormalizesLoudness(album.settings)) {
    DecideByPeak(album, measured);
  }
}

PassScaling PeakAlbumScaling(double gain, const SampleFormat& format, int64_t peak) {
  PassScaling scaling;
  if (format.IsFloat()) {
    scaling.floatGain = gain;
    return scaling;
  }
  double integerGain = std::floor(WavFile::kUnityGain * gain);
  if (peak > 0) {
    // With a peak at half of full scale the limit is 16384, so a gain of 3.0 (24576) is cut to
    // 2.0.
    const double noClip =
        std::floor(WavFile::kUnityGain * static_cast<double>(format.FullScale()) / peak);
    integerGain = std::min(integerGain, noClip);
  }
  scaling.integerGain = static_cast<int64_t>(integerGain);
  return scaling;
}

}  // namespace quorvel
