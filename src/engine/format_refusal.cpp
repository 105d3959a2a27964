// SPDX-License-Identifier: MIT
#include "engine/format_refusal.h"

#include <cstdio>

namespace quorvel {
namespace {

// Builds the sentence that explains a refusal, from the fmt fields or from the file size. A tag
// other than PCM or float ends the text at once. Otherwise the fields are spelled out, and the
// first check that fails, in the order channels, bits, block align, supplies the reason.
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string ChannelsText(uint16_t channels) {
  return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

}  // namespace

std::string FormatRefusalDetail(const FormatFields& f) {
  const std::string what = f.extensible ? "Extensible format with sub-format " : "Format tag ";
  const bool isFloat = f.tag == kFormatTagFloat;
  if (f.tag != kFormatTagPcm && !isFloat) {
    return what + Hex4(f.tag) + ": not integer PCM or IEEE float, which are taken.";
  }
  const std::string kind = isFloat ? "IEEE float" : "Integer PCM";
  const std::string name =
      kind + " of " + std::to_string(f.bitsPerSample) + " bits, " + ChannelsText(f.channels) +
      ", block align " + std::to_string(f.blockAlign) + ", " + std::to_string(f.sampleRate) + " Hz";
  const bool bitsTaken = isFloat ? (f.bitsPerSample == 32 || f.bitsPerSample == 64)
                                 : (f.bitsPerSample == 8 || f.bitsPerSample == 16 ||
                                    f.bitsPerSample == 24 || f.bitsPerSample == 32);
  std::string why;
  if (f.channels == 0 || f.channels > 32) {
    why = "1 to 32 channels are taken";
  } else if (!bitsTaken) {
    why = isFloat ? "floats of 32 and 64 bits are taken" : "8, 16, 24 and 32 bits are taken";
  } else if (f.blockAlign != f.channels * f.bitsPerSample / 8) {
    // Three channels of 24 bits give 3 * 24 / 8 = 9 bytes. The product is an int, so it does not
    // wrap at 16 bits.
    why = "the block align must be " + std::to_string(f.channels * f.bitsPerSample / 8);
  } else {
    // The rate is not tested here: this reason is what remains once the other checks pass, so
    // callers must pass only refused fields.
    why = "sample rates from 16 Hz are taken";
  }
  return name + ": " + why + ".";
}

std::string SizeRefusalDetail(int64_t bytes) {
  return "A RIFF file of " + std::to_string(bytes) +
         " bytes: its 32-bit sizes count files below 4 GiB; RF64 files may be larger.";
}

}  // namespace quorvel
