// SPDX-License-Identifier: MIT
#include "support/committed_wav.h"

#include <stdexcept>

#include "support/wav_builder.h"
#include "support/wav_model.h"

namespace quorvel::test {

// Assembles a WavModel from the header bytes, the audio and the rest, lets its Commit write the
// header fields, and returns the resulting bytes.
std::vector<uint8_t> CommittedWav(const std::vector<uint8_t>& original, int32_t dataOffset,
                                  const std::vector<StereoFrame>& audio,
                                  const std::vector<uint8_t>& after) {
  // A dataOffset below 8 wraps round to a huge value here, but the check on the next line rejects
  // it before it is used.
  const size_t headerEnd = static_cast<size_t>(dataOffset) - 8;
  if (dataOffset < 44 || headerEnd > original.size()) throw std::invalid_argument("dataOffset");
  WavModel model;
  model.bytes.assign(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(headerEnd));
  // Leaves eight zero bytes as room for the data chunk header.
  model.bytes.resize(static_cast<size_t>(dataOffset));
  const std::vector<uint8_t> audioData = FrameBytes(audio);
  model.bytes.insert(model.bytes.end(), audioData.begin(), audioData.end());
  model.bytes.insert(model.bytes.end(), after.begin(), after.end());
  model.dataOffset = dataOffset;
  model.frames = static_cast<int32_t>(audio.size());
  model.Commit();
  return model.bytes;
}

}  // namespace quorvel::test
