// SPDX-License-Identifier: MIT
// quorvel_loudness measure|normalize FILE [THREADS]: the loudness measurement of a file, as
// bench/loudness_compare times it.
//
//   measure    the integrated loudness and the true peak, printed as "I LUFS TP dBTP"
//   normalize  the same, the gain for -16 LUFS under a -1 dBTP ceiling, then the rewrite pass
//              that scales the file in place and moves its audio to the canonical header, and
//              the header commit: what `quorvel -N -C` will do in loudness mode. The pass is
//              the peak normalization's own pass (its cost does not depend on the gain), run
//              with the peak normalization's gain until the job carries a loudness gain.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/loudness_gain.h"
#include "engine/loudness_pass.h"
#include "engine/wav_file.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 ||
      (std::strcmp(argv[1], "measure") != 0 && std::strcmp(argv[1], "normalize") != 0)) {
    std::fprintf(stderr, "usage: quorvel_loudness measure|normalize FILE [THREADS]\n");
    return 2;
  }
  const bool normalize = std::strcmp(argv[1], "normalize") == 0;
  try {
    quorvel::WavFile wav;
    const auto access =
        normalize ? quorvel::FileAccess::kReadWrite : quorvel::FileAccess::kReadOnly;
    if (wav.Open(argv[2], access) != quorvel::OpenResult::kOk ||
        !quorvel::CanMeasureLoudness(wav)) {
      std::fprintf(stderr, "quorvel_loudness: %s: not a WAV file it measures\n", argv[2]);
      return 1;
    }
    quorvel::LoudnessPassOptions options;
    if (argc == 4) options.threads = std::atoi(argv[3]);
    const quorvel::LoudnessReading reading = quorvel::MeasureLoudness(wav, options).Reading();
    std::printf("%.2f LUFS %.2f dBTP\n", reading.integratedLufs,
                quorvel::LevelDb(reading.truePeak));
    if (!normalize) {
      wav.CloseUnchanged();
      return 0;
    }
    const quorvel::LoudnessGoal goal{.targetLufs = -16.0, .ceilingDbtp = -1.0};
    const quorvel::LoudnessDecision decision =
        quorvel::DecideLoudnessGain(reading.integratedLufs, reading.truePeak, goal);
    const quorvel::LoudnessScaling scaling =
        quorvel::ScalingForGain(decision.gainDb, reading, goal.ceilingDbtp, wav.Format());
    std::printf("gain %.2f dB (G %lld)\n", scaling.gainDb,
                static_cast<long long>(scaling.pass.integerGain));
    wav.RewriteData(true, 0.5);
    wav.TruncateAfterData();
    wav.Commit();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel_loudness: %s\n", error.what());
    return 1;
  }
  return 0;
}
