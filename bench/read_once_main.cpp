// SPDX-License-Identifier: MIT
// quorvel_read_once [-j N] FILE...: the floor of a batch's `quorvel -N -C` on the 16-bit stereo
// files that quorvel_wavgen writes (a plain 44-byte header): each file is read once, its ends cut
// where the search of the default settings cuts them (the job's own search over the same scan
// windows), its audio normalized to the default level with the engine's gain and scaling, written
// at byte 44 under a new header, and the file truncated after it. No journal, no undo record, no
// log: the least a program that does this work must do.
// N threads (default 1) take the files in turn. bench/throughput_compare checks that the result
// is byte for byte quorvel's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/format_kernels.h"
#include "engine/normalization_gain.h"
#include "engine/sample_format.h"
#include "job/silence_search.h"
#include "settings/trim_settings.h"

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr size_t kFrameBytes = 4;

bool Fail(const std::string& path, const char* what) {
  std::fprintf(stderr, "quorvel_read_once: %s: %s\n", path.c_str(), what);
  return false;
}

void PutU32(unsigned char* at, uint32_t value) {
  std::memcpy(at, &value, 4);
}

// The frames the search of the default settings keeps: [first, end).
std::pair<size_t, size_t> KeptFrames(std::span<const unsigned char> audio,
                                     const quorvel::SampleFormat& format) {
  using namespace quorvel;
  const TrimSettings settings = DefaultSettings();
  const auto frames = static_cast<int64_t>(audio.size() / kFrameBytes);
  const auto rule = [&](Side side) {
    return SilenceRule{ZeroRunFrames(settings, side, kFramesPerSecond),
                       ThresholdEnergy(settings, format), settings.silenceIsDigital,
                       DetectionWindowFrames(settings, kFramesPerSecond),
                       MillisecondsToFrames(settings.keepMargin, kFramesPerSecond)};
  };
  const int64_t startWindow =
      std::min<int64_t>(int64_t{settings.trimBeginLengthScan} * kFramesPerSecond, frames) & ~31;
  const int64_t endWindow =
      std::min<int64_t>(int64_t{settings.trimEndLengthScan} * kFramesPerSecond, frames) & ~31;
  const MemoryWindow start(audio.first(static_cast<size_t>(startWindow) * kFrameBytes), format);
  const MemoryWindow endOf(audio.last(static_cast<size_t>(endWindow) * kFrameBytes), format);
  const int32_t cut = SearchStartCut(start, rule(Side::kStart)).cut;
  const int64_t keep = frames - endWindow + SearchEndCut(endOf, rule(Side::kEnd)).cut;
  return {static_cast<size_t>(cut), static_cast<size_t>(std::max<int64_t>(keep, cut))};
}

bool Clean(const std::string& path, std::vector<unsigned char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Fail(path, "can't be opened");
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && info.st_size > static_cast<off_t>(kHeaderBytes);
  if (ok) {
    bytes.resize(static_cast<size_t>(info.st_size));
    ok = ::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
         std::memcmp(bytes.data() + 36, "data", 4) == 0;
  }
  if (!ok) {
    ::close(fd);
    return Fail(path, "not a file of quorvel_wavgen");
  }
  const size_t frames = (bytes.size() - kHeaderBytes) / kFrameBytes;
  unsigned char* audio = bytes.data() + kHeaderBytes;
  const quorvel::SampleFormat format = quorvel::kCdFormat;
  const auto [first, end] = KeptFrames({audio, frames * kFrameBytes}, format);
  unsigned char* kept = audio + first * kFrameBytes;
  const size_t samples = (end - first) * 2;
  quorvel::SampleRange range;
  quorvel::ExtendRange(kept, samples, format, range);
  const int64_t peak = std::max(-range.low, range.high);
  const int64_t gain =
      quorvel::IntegerNormalizationGain(format, peak, quorvel::NormalizeLevels()[0]);
  quorvel::ScaleIntegerSamples(kept, samples, format, gain);
  // The new header goes right before the kept audio, and both out in one write.
  unsigned char* header = kept - kHeaderBytes;
  std::memmove(header, bytes.data(), 36);
  const auto dataBytes = static_cast<uint32_t>(samples * 2);
  PutU32(header + 4, dataBytes + 36);
  std::memcpy(header + 36, "data", 4);
  PutU32(header + 40, dataBytes);
  const size_t size = kHeaderBytes + dataBytes;
  ok = ::pwrite(fd, header, size, 0) == static_cast<ssize_t>(size) &&
       ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok || Fail(path, "can't be written");
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-j") == 0) {
    threads = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  std::atomic<int> next = first;
  std::atomic<bool> failed = false;
  const auto work = [&] {
    std::vector<unsigned char> bytes;
    for (int i = next++; i < argc; i = next++) {
      if (!Clean(argv[i], bytes)) failed = true;
    }
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  return failed ? 1 : 0;
}
