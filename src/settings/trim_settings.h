// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorvel {

// How analog silence is judged: each frame on its own (four loud frames in a row end the silence),
// or the RMS over a sliding window of DetectionWindow milliseconds (docs/silence-detection.md).
inline constexpr int32_t kDetectionFrames = 0;
inline constexpr int32_t kDetectionRms = 1;

// What normalization brings to its target: the peak (the level of NormalizeLevel) or the
// integrated loudness of BS.1770 (LoudnessTarget, under the true-peak ceiling of TruePeakLimit).
inline constexpr int32_t kNormalizePeak = 0;
inline constexpr int32_t kNormalizeLoudness = 1;

// The processing settings: what the job does to each file.
struct TrimSettings {
  bool trimBegin = true;
  bool compactFile = false;
  bool trimEnd = true;
  bool truncateFile = true;
  bool normalize = false;
  bool track2352 = false;
  int32_t endSilenceLength = 0;      // tenths of a second, 0..20
  int32_t trimBeginLengthScan = 10;  // seconds: 2, 4, 6, 8, 10
  int32_t trimEndLengthScan = 10;    // seconds: 2, 4, 6, 8, 10
  int32_t trimBeginLengthZSi = 2;    // index into kZeroRunMsTable
  int32_t trimEndLengthZSi = 2;      // index into kZeroRunMsTable
  // Cut at each end to the innermost long-enough zero run, with the bit of the neighbouring track
  // that stands outside it; false: only the silence at the very edge.
  bool removeRemnants = true;
  bool silenceIsDigital = true;
  int32_t silenceLevel = 5;    // index into kSilenceDbTable
  int32_t normalizeLevel = 0;  // index into NormalizeLevels()
  // What the silence level is compared with: kDetectionFrames or kDetectionRms.
  int32_t silenceDetection = kDetectionFrames;
  int32_t detectionWindow = 20;  // milliseconds of the RMS window: kDetectionWindowsMs
  // Milliseconds of the raised-cosine fade at a cut that leaves the audio on a frame that is not
  // zero: kFadeLengthsMs, 0 for none.
  int32_t fadeLength = 0;
  // Milliseconds of silence kept before the first sound and after the last: kKeepMarginsMs.
  int32_t keepMargin = 0;
  // Sync the journal and the audio at each step of an in-place edit, so that even a power cut
  // costs no audio; off by default, as it costs a sync per block.
  bool safeAgainstPowerLoss = false;
  // Keep the file's tags and markers (the chunks other than its format, audio and fillers)
  // through every edit, with the positions that count samples moved with the audio.
  bool keepMetadata = true;
  // Megabytes the undo store may take for what the edits keep to give their files back; 0 keeps
  // nothing (no edit can be undone).
  int32_t undoSpace = 2048;
  // Give a cleaned file back the access and modification times it had before its edit, as
  // music libraries sorted by date want.
  bool keepFileTime = false;
  int32_t normalizeMode = kNormalizePeak;
  int32_t loudnessTarget = -16;  // LUFS, one of kLoudnessTargets
  int32_t truePeakLimit = -10;   // tenths of a dBTP, kMinTruePeakLimit..kMaxTruePeakLimit
  // One gain for all the files of a run, so that their levels relative to each other stay.
  bool albumGain = false;
  // Write the loudness measured as ReplayGain 2.0 tags into the file's id3 chunk.
  bool writeReplayGain = false;

  bool operator==(const TrimSettings&) const = default;
};

// The default set ("&Default" in the Options dialog, and every key missing from the settings file).
inline TrimSettings DefaultSettings() {
  return TrimSettings{};
}

inline constexpr int kNormalizeLevelCount = 25;
inline constexpr std::array<int32_t, 10> kZeroRunMsTable = {0, 1, 2, 5, 10, 20, 50, 100, 200, 500};
inline constexpr std::array<int32_t, 11> kSilenceDbTable = {-30, -36, -42, -48, -54, -60,
                                                            -66, -72, -78, -84, -90};
inline constexpr std::array<int32_t, 5> kScanLengthsSeconds = {2, 4, 6, 8, 10};
inline constexpr std::array<int32_t, 5> kDetectionWindowsMs = {5, 10, 20, 50, 100};
inline constexpr std::array<int32_t, 5> kFadeLengthsMs = {0, 2, 5, 10, 20};
inline constexpr std::array<int32_t, 7> kKeepMarginsMs = {0, 10, 20, 50, 100, 200, 500};
inline constexpr int32_t kMaxEndSilenceLength = 20;
inline constexpr int32_t kMaxUndoSpace = 1024 * 1024;  // megabytes: 1 TiB

// The loudness targets Options offers, each with the standard or the use that asks for it.
struct LoudnessTargetChoice {
  int32_t lufs;
  const char* standard;
};
inline constexpr std::array<LoudnessTargetChoice, 6> kLoudnessTargets = {{
    {-24, "ATSC A/85"},
    {-23, "EBU R128"},
    {-19, "podcasts, mono"},
    {-18, "ReplayGain 2.0"},
    {-16, "podcasts, stereo"},
    {-14, "streaming"},
}};
inline constexpr int32_t kMinTruePeakLimit = -30;  // tenths of a dBTP: -3.0
inline constexpr int32_t kMaxTruePeakLimit = -1;   // -0.1

enum class Side { kStart, kEnd };

// Shortest run of zero frames that counts as silence at that side, at the file's sample rate
// (milliseconds * rate div 1000); at least 1.
int32_t ZeroRunFrames(const TrimSettings& settings, Side side, uint32_t sampleRate);
int32_t ZeroRunFramesForIndex(int32_t index, uint32_t sampleRate);

// Frames of `milliseconds` at the file's rate (ms * rate div 1000), in 64 bits, capped at 2^31 - 1.
int32_t MillisecondsToFrames(int32_t milliseconds, uint32_t sampleRate);
// The RMS window of the settings at the file's rate: at least 1 frame; 0 with frame detection.
int32_t DetectionWindowFrames(const TrimSettings& settings, uint32_t sampleRate);

// Amplitude on the 16-bit scale below which a frame is analog silence.
int32_t SilenceThreshold(const TrimSettings& settings);
int32_t SilenceThresholdForIndex(int32_t index);
// The same on the full scale of an integer format (2^(B-1) - 1), rounded half to even.
int64_t SilenceThresholdOnScale(const TrimSettings& settings, int64_t fullScale);
int64_t SilenceThresholdForIndexOnScale(int32_t index, int64_t fullScale);
// The silence level as a fraction of full scale, 10^(dB/20): the threshold of float samples.
double SilenceAmplitude(const TrimSettings& settings);
double SilenceAmplitudeForIndex(int32_t index);

// The 25 normalization targets (fractions of full scale, 0 dB down to -30 dB) and their texts
// for the Options dialog's level list (" 0.0dB (100%)" ... "-30.0dB (3%)"). The texts follow the
// locale's decimal point at the time of the first call.
const std::array<double, kNormalizeLevelCount>& NormalizeLevels();
const std::array<std::string, kNormalizeLevelCount>& NormalizeLevelTexts();
// The same targets in dB: 0 down to -6 in steps of 0.5, to -12 in steps of 1, to -30 in steps
// of 3.
const std::array<double, kNormalizeLevelCount>& NormalizeLevelDecibels();

// Whether normalization, when on, goes by the loudness.
inline bool NormalizesLoudness(const TrimSettings& settings) {
  return settings.normalizeMode == kNormalizeLoudness;
}
// The true-peak ceiling in dBTP.
inline double TruePeakCeilingDb(const TrimSettings& settings) {
  return settings.truePeakLimit / 10.0;
}

// True when every numeric field lies in its list or range.
bool IsInRange(const TrimSettings& settings);
// Replaces each numeric field outside its list or range by its default.
void ReplaceOutOfRange(TrimSettings& settings);

}  // namespace quorvel
