// SPDX-License-Identifier: MIT
#include "engine/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/sample_kernels.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

constexpr int64_t kMaxFileSize = kMaxWavFileBytes;
constexpr int kFileTooLargeCode = 27;  // EFBIG
constexpr uint32_t kMinSampleRate = 16;

// Stands in for the progress bar when the caller has none.
class NoProgress : public ProgressIndicator {
 public:
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return maximum_; }

 private:
  int maximum_ = 100;
};

NoProgress noProgress;

bool IdIs(const std::array<char, 4>& id, const char (&expected)[5]) {
  return std::memcmp(id.data(), expected, 4) == 0;
}

void Require(bool condition, const char* what) {
  if (!condition) throw std::logic_error(what);
}

// Moves the progress bar to the step of each 16384-frame block that starts in [first, first + n).
void ShowPassSteps(ProgressIndicator& progress, int64_t first, int64_t n) {
  for (int64_t i = first; i < first + n; i += WavFile::kPassBlockFrames) {
    progress.SetProgressPos(static_cast<int>(i / WavFile::kPassBlockFrames));
  }
}

}  // namespace

WavFile::WavFile(ProgressIndicator* progress) : progress_(progress ? progress : &noProgress) {}

void WavFile::SetProgress(ProgressIndicator* progress) {
  progress_ = progress ? progress : &noProgress;
}

void WavFile::RequireOpen() const {
  Require(IsOpen(), "WavFile: no file is open");
}

template <typename Operation>
void WavFile::Guarded(Operation operation) {
  try {
    operation();
  } catch (...) {
    file_.CloseQuietly();
    throw;
  }
}

OpenResult WavFile::Open(const std::string& path, FileAccess access) {
  Require(!IsOpen(), "WavFile: a file is already open");
  file_.Open(path, access);
  try {
    return ReadLayout();
  } catch (const IoError&) {
    return OpenResult::kBadHeader;
  }
}

// Walks the chunks from byte 12 to "data", judging the first fmt chunk on the way. I/O errors
// escape to Open. The fmt chunk takes at least 24 bytes from byte 12 on, so the audio starts at
// byte 44 or later: the 40 header bytes that Commit writes never reach it.
OpenResult WavFile::ReadLayout() {
  const int64_t fileSize = file_.Size();
  if (fileSize > kMaxFileSize) return OpenResult::kUnsupported;
  if (fileSize < 12) return OpenResult::kBadHeader;
  file_.ReadAt(0, &header_, 12);
  if (!IdIs(header_.riffId, "RIFF") || !IdIs(header_.waveId, "WAVE")) {
    return OpenResult::kBadHeader;
  }
  bool formatRead = false;
  int64_t position = 12;
  for (;;) {
    if (fileSize - position < static_cast<int64_t>(sizeof dataChunk_)) {
      return OpenResult::kBadHeader;
    }
    file_.ReadAt(position, &dataChunk_, sizeof dataChunk_);
    if (IdIs(dataChunk_.chunkId, "data")) break;
    if (!formatRead && IdIs(dataChunk_.chunkId, "fmt ")) {
      const OpenResult format = ReadFormat(position, dataChunk_.chunkSize);
      if (format != OpenResult::kOk) return format;
      formatRead = true;
    }
    if (dataChunk_.chunkSize & 0x80000000u) return OpenResult::kBadHeader;
    const int64_t chunkEnd = position + 8 + dataChunk_.chunkSize;
    if (chunkEnd > fileSize) return OpenResult::kNoData;
    position = NextChunkPosition(chunkEnd, dataChunk_.chunkSize, fileSize);
  }
  if (!formatRead) return OpenResult::kBadHeader;
  dataOffset_ = position + static_cast<int64_t>(sizeof dataChunk_);
  frames_ = static_cast<int32_t>((AudioEndAsDeclared(fileSize) - dataOffset_) / 4);
  peak_ = -1;
  return OpenResult::kOk;
}

// Judges the fmt chunk at `position` and keeps its 16 PCM format bytes, with the tag written as
// plain PCM, for the header that Commit writes.
OpenResult WavFile::ReadFormat(int64_t position, uint32_t size) {
  // The 16-byte subformat GUID of PCM in a WAVE_FORMAT_EXTENSIBLE fmt chunk.
  static constexpr unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                      0x00, 0x38, 0x9B, 0x71};
  constexpr uint16_t kTagPcm = 1;
  constexpr uint16_t kTagExtensible = 0xFFFE;
  if (size < 16) return OpenResult::kBadHeader;
  file_.ReadAt(position + 8, reinterpret_cast<char*>(&header_) + offsetof(WavHeader, formatTag),
               16);
  bool pcm = header_.formatTag == kTagPcm;
  if (header_.formatTag == kTagExtensible && size >= 40) {
    unsigned char subFormat[16];
    file_.ReadAt(position + 8 + 24, subFormat, sizeof subFormat);
    pcm = std::memcmp(subFormat, kPcmSubFormat, sizeof subFormat) == 0;
  }
  if (!pcm) return OpenResult::kNotPcm;
  if (header_.channels != 2) return OpenResult::kNotStereo;
  if (header_.blockAlign != 4 || header_.bitsPerSample != 16) return OpenResult::kUnsupported;
  if (header_.sampleRate < kMinSampleRate) return OpenResult::kUnsupported;
  std::memcpy(header_.fmtId.data(), "fmt ", 4);
  header_.fmtSize = size;
  header_.formatTag = kTagPcm;
  return OpenResult::kOk;
}

// Where the chunk after one that ends at chunkEnd starts: an odd-sized chunk is followed by a
// zero pad byte, which some writers leave out (a chunk id never starts with a zero byte).
int64_t WavFile::NextChunkPosition(int64_t chunkEnd, uint32_t size, int64_t fileSize) {
  if (size % 2 == 0 || chunkEnd >= fileSize) return chunkEnd;
  unsigned char pad = 0;
  file_.ReadAt(chunkEnd, &pad, 1);
  return pad == 0 ? chunkEnd + 1 : chunkEnd;
}

// The end of the audio: where the data chunk says, or the end of the file when that comes
// first. A header that its writer never finished (data size 0 with a RIFF size of 0 or
// 0xFFFFFFFF) runs to the end of the file; the RIFF size never shortens the audio.
int64_t WavFile::AudioEndAsDeclared(int64_t fileSize) const {
  const bool unfinished =
      dataChunk_.chunkSize == 0 && (header_.riffSize == 0 || header_.riffSize == 0xFFFFFFFFu);
  if (unfinished) return fileSize;
  return std::min(fileSize, dataOffset_ + static_cast<int64_t>(dataChunk_.chunkSize));
}

void WavFile::CloseUnchanged() {
  RequireOpen();
  file_.Close();
}

void WavFile::ReadFrames(std::span<StereoFrame> buffer, int32_t bufferIndex, int32_t startFrame,
                         int32_t count) {
  RequireOpen();
  Require(bufferIndex >= 0 && count >= 0 && startFrame >= 0 &&
              static_cast<size_t>(bufferIndex) + static_cast<size_t>(count) <= buffer.size(),
          "WavFile::ReadFrames: outside the buffer");
  Guarded([&] {
    file_.ReadAt(dataOffset_ + 4 * static_cast<int64_t>(startFrame), buffer.data() + bufferIndex,
                 4 * static_cast<size_t>(count));
  });
}

void WavFile::SkipStart(int32_t count) {
  RequireOpen();
  Require(count >= 0, "WavFile::SkipStart: negative count");
  dataOffset_ += 4 * static_cast<int64_t>(count);
  frames_ = std::max(frames_ - count, 0);
}

void WavFile::CutEnd(int32_t count) {
  RequireOpen();
  Require(count >= 0, "WavFile::CutEnd: negative count");
  frames_ = std::max(frames_ - count, 0);
}

void WavFile::AppendSilence(int32_t count) {
  RequireOpen();
  if (count <= 0) return;
  Guarded([&] {
    RequireRoomFor(count);
    const std::vector<StereoFrame> zeros(kSilenceBlockFrames, StereoFrame{0, 0});
    while (count > 0) {
      const int32_t k = std::min(count, kSilenceBlockFrames);
      file_.WriteAt(AudioEnd(), zeros.data(), 4 * static_cast<size_t>(k));
      frames_ += k;
      count -= k;
    }
  });
}

void WavFile::RequireRoomFor(int32_t count) const {
  if (AudioEnd() + 4 * static_cast<int64_t>(count) > kMaxFileSize) throw IoError(kFileTooLargeCode);
}

void WavFile::TruncateAfterData() {
  RequireOpen();
  Guarded([&] { file_.Truncate(AudioEnd()); });
}

// Needs no open file to be asked: on a closed one the size query raises the I/O error.
int32_t WavFile::BytesAfterData() {
  int64_t size = 0;
  Guarded([&] { size = file_.Size(); });
  return static_cast<int32_t>(size - AudioEnd());
}

void WavFile::Commit() {
  RequireOpen();
  header_.riffSize = static_cast<int32_t>(AudioEnd() - 8);
  header_.fmtSize = static_cast<int32_t>(dataOffset_ - 28);
  dataChunk_.chunkSize = 4 * frames_;
  Guarded([&] {
    // The first 40 bytes: the header as read with the new sizes, then a zero extension size.
    unsigned char start[40] = {};
    std::memcpy(start, &header_, sizeof header_);
    if (dataOffset_ < 48) {
      // The data chunk header overlaps the 40 bytes: one write of the whole canonical header.
      unsigned char header[48] = {};
      std::memcpy(header, start, sizeof start);
      std::memcpy(header + dataOffset_ - 8, &dataChunk_, sizeof dataChunk_);
      file_.WriteAt(0, header, static_cast<size_t>(dataOffset_));
    } else {
      // The data chunk header goes first: until the RIFF header follows, the old header still
      // describes the old layout, whose data chunk header lies elsewhere or is this same one.
      file_.WriteAt(dataOffset_ - 8, &dataChunk_, sizeof dataChunk_);
      file_.WriteAt(0, start, sizeof start);
    }
    file_.Close();
  });
}

void WavFile::MeasurePeak() {
  RequireOpen();
  if (peak_ >= 0) return;
  Guarded([&] {
    progress_->SetProgressMax(frames_ / kPassBlockFrames + 1);
    int16_t low = 0;
    int16_t high = 0;
    file_.AdviseSequential();
    std::vector<int16_t> samples(2 * static_cast<size_t>(std::min(frames_, kIoBlockFrames)));
    for (int64_t i = 0; i < frames_; i += kIoBlockFrames) {
      const int64_t n = std::min<int64_t>(frames_ - i, kIoBlockFrames);
      ShowPassSteps(*progress_, i, n);
      file_.ReadAt(dataOffset_ + 4 * i, samples.data(), 4 * static_cast<size_t>(n));
      ExtendSampleRange(samples.data(), 2 * static_cast<size_t>(n), low, high);
    }
    minSample_ = low;
    maxSample_ = high;
    peak_ = std::max(-static_cast<int32_t>(low), static_cast<int32_t>(high));
    progress_->SetProgressPos(progress_->ProgressMax());
  });
}

bool WavFile::NeedsNormalization(double target) {
  Require(target > 0.0 && target <= 1.0, "WavFile::NeedsNormalization: target out of range");
  MeasurePeak();
  const long double ratio = static_cast<long double>(peak_) / 32767.0L / target;
  const double roundedRatio = static_cast<double>(ratio);
  const bool needed = roundedRatio < 0.98 || roundedRatio > 1.02;
  if (needed) {
    gain_ = static_cast<int32_t>(std::trunc(268435456.0L * target / (peak_ + 1)));
    gainDb_ = static_cast<double>(20.0L * std::log(gain_ / 8192.0L) / std::log(10.0L));
  }
  return needed;
}

void WavFile::RewriteData(bool normalize, double target) {
  RequireOpen();
  const bool scale = normalize && NeedsNormalization(target);
  if (dataOffset_ <= kCanonicalDataOffset && !scale) return;
  RewritePass(scale, 0, {});
}

size_t WavFile::OverlapBytes(size_t bytes) const {
  const auto shift = static_cast<size_t>(dataOffset_ - kCanonicalDataOffset);
  return bytes > shift ? bytes - shift : 0;
}

void WavFile::RewritePass(bool scale, int64_t firstBlock,
                          std::span<const unsigned char> firstOriginal) {
  RequireOpen();
  Guarded([&] {
    progress_->SetProgressMax(frames_ / kPassBlockFrames + 1);
    file_.AdviseSequential();
    const int64_t blockFrames = passBlockFrames_;
    std::vector<int16_t> samples(2 * static_cast<size_t>(std::min<int64_t>(frames_, blockFrames)));
    auto* const bytesOf = reinterpret_cast<unsigned char*>(samples.data());
    // Ascending blocks, written at or below where they were read: a block is always read
    // before any write reaches its bytes.
    for (int64_t i = firstBlock * blockFrames; i < frames_; i += blockFrames) {
      const int64_t n = std::min<int64_t>(frames_ - i, blockFrames);
      const size_t bytes = 4 * static_cast<size_t>(n);
      const size_t overlap = OverlapBytes(bytes);
      ShowPassSteps(*progress_, i, n);
      file_.ReadAt(dataOffset_ + 4 * i, samples.data(), bytes);
      if (i == firstBlock * blockFrames && !firstOriginal.empty()) {
        Require(firstOriginal.size() == overlap, "WavFile::RewritePass: wrong original bytes");
        std::memcpy(bytesOf, firstOriginal.data(), overlap);
      }
      if (journal_ != nullptr)
        journal_->BeforeBlockWrite(i / blockFrames, {bytesOf, bytes}, overlap);
      if (scale) ScaleSamples(samples.data(), 2 * static_cast<size_t>(n), gain_);
      file_.WriteAt(kCanonicalDataOffset + 4 * i, samples.data(), bytes);
      if (journal_ != nullptr) journal_->AfterBlockWrite(i / blockFrames);
    }
    progress_->SetProgressPos(progress_->ProgressMax());
  });
  dataOffset_ = kCanonicalDataOffset;
}

void WavFile::Resume(const std::string& path, const EditState& state) {
  Require(!IsOpen(), "WavFile: a file is already open");
  file_.Open(path);
  header_ = state.header;
  dataChunk_ = state.dataChunk;
  dataOffset_ = state.dataOffset;
  frames_ = state.frames;
  gain_ = state.gain;
  peak_ = -1;
}

struct stat WavFile::FileStat() {
  RequireOpen();
  struct stat info {};
  Guarded([&] { info = file_.Stat(); });
  return info;
}

}  // namespace quorvel
