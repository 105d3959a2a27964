// SPDX-License-Identifier: MIT
// quorvel_wavgen PATH SECONDS [LEAD TAIL]: writes a 16-bit stereo 44.1 kHz WAV file of SECONDS
// seconds whose first LEAD and last TAIL seconds (default 1.5 and 2.5) are digital silence.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "wav_synth.h"

namespace {

double Number(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || value < 0) throw std::invalid_argument(text);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s PATH SECONDS [LEAD_SECONDS TAIL_SECONDS]\n", argv[0]);
    return 2;
  }
  try {
    using quorvel::bench::Seconds;
    const double total = Number(argv[2]);
    const double lead = argc == 5 ? Number(argv[3]) : 1.5;
    const double tail = argc == 5 ? Number(argv[4]) : 2.5;
    if (lead + tail > total || total * 44100 * 4 + 44 > 2147483647.0) {
      throw std::invalid_argument("length");
    }
    quorvel::bench::SynthShape shape;
    shape.leadSilenceFrames = Seconds(lead);
    shape.tailSilenceFrames = Seconds(tail);
    shape.musicFrames = Seconds(total) - shape.leadSilenceFrames - shape.tailSilenceFrames;
    quorvel::bench::WriteSynthWav(argv[1], shape);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
