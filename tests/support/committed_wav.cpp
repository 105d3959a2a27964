#include "support/committed_wav.h"

#include <algorithm>
#include <stdexcept>

#include "support/wav_builder.h"

namespace quorvel::test {
namespace {

void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int64_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> CommittedWav(const std::vector<uint8_t>& original, int32_t dataOffset,
                                  const std::vector<StereoFrame>& audio,
                                  const std::vector<uint8_t>& after) {
  const size_t headerEnd = static_cast<size_t>(dataOffset) - 8;
  if (dataOffset < 44 || headerEnd > original.size()) throw std::invalid_argument("dataOffset");
  std::vector<uint8_t> bytes(original.begin(), original.begin() + headerEnd);
  const int64_t audioBytes = 4 * static_cast<int64_t>(audio.size());
  PutInt32(bytes, 4, dataOffset + audioBytes - 8);
  PutInt32(bytes, 16, dataOffset - 28);
  std::fill(bytes.begin() + 36,
            bytes.begin() + std::max<size_t>(36, std::min<size_t>(40, headerEnd)), 0);
  for (char c : std::string("data")) bytes.push_back(static_cast<uint8_t>(c));
  bytes.resize(bytes.size() + 4);
  PutInt32(bytes, headerEnd + 4, audioBytes);
  const std::vector<uint8_t> audioData = FrameBytes(audio);
  bytes.insert(bytes.end(), audioData.begin(), audioData.end());
  bytes.insert(bytes.end(), after.begin(), after.end());
  return bytes;
}

}  // namespace quorvel::test
