// SPDX-License-Identifier: MIT
// quorvel_loudness measure FILE [THREADS]: the loudness measurement of a file, as
// bench/loudness_compare times it: the integrated loudness and the true peak, printed as
// "I LUFS TP dBTP". (The loudness normalization is timed on the program itself.)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/loudness_pass.h"
#include "engine/wav_file.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || std::strcmp(argv[1], "measure") != 0) {
    std::fprintf(stderr, "usage: quorvel_loudness measure FILE [THREADS]\n");
    return 2;
  }
  try {
    quorvel::WavFile wav;
    if (wav.Open(argv[2], quorvel::FileAccess::kReadOnly) != quorvel::OpenResult::kOk ||
        !quorvel::CanMeasureLoudness(wav)) {
      std::fprintf(stderr, "quorvel_loudness: %s: not a WAV file it measures\n", argv[2]);
      return 1;
    }
    quorvel::LoudnessPassOptions options;
    if (argc == 4) options.threads = std::atoi(argv[3]);
    const quorvel::LoudnessReading reading = quorvel::MeasureLoudness(wav, options).Reading();
    std::printf("%.2f LUFS %.2f dBTP\n", reading.integratedLufs,
                quorvel::LevelDb(reading.truePeak));
    wav.CloseUnchanged();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel_loudness: %s\n", error.what());
    return 1;
  }
  return 0;
}
