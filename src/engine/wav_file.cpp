#include "engine/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/sample_kernels.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

constexpr int64_t kMaxFileSize = std::numeric_limits<int32_t>::max();
constexpr int kFileTooLargeCode = 27;  // EFBIG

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

WavFile::WavFile(ProgressIndicator* progress) : Progress_(progress ? progress : &noProgress) {}

void WavFile::SetProgress(ProgressIndicator* progress) {
  Progress_ = progress ? progress : &noProgress;
}

void WavFile::RequireOpen() const {
  Require(IsOpen(), "WavFile: no file is open");
}

template <typename Operation>
void WavFile::Guarded(Operation operation) {
  try {
    operation();
  } catch (...) {
    File_.CloseQuietly();
    throw;
  }
}

OpenResult WavFile::Open(const std::string& path) {
  Require(!IsOpen(), "WavFile: a file is already open");
  File_.Open(path);
  try {
    return ReadLayout();
  } catch (const IoError&) {
    return OpenResult::kBadHeader;
  }
}

// Reads and judges the header, then walks the chunks to "data". I/O errors escape to Open.
OpenResult WavFile::ReadLayout() {
  File_.ReadAt(0, &Header_, sizeof Header_);
  if (!IdIs(Header_.RiffId, "RIFF") || !IdIs(Header_.WaveId, "WAVE") ||
      !IdIs(Header_.FmtId, "fmt ")) {
    return OpenResult::kBadHeader;
  }
  if (Header_.FormatTag != 1) return OpenResult::kNotPcm;
  if (Header_.Channels != 2) return OpenResult::kNotStereo;
  if (Header_.BlockAlign != 4 || Header_.BitsPerSample != 16) return OpenResult::kUnsupported;

  const int64_t fileSize = File_.Size();
  if (fileSize > kMaxFileSize) return OpenResult::kUnsupported;
  if (Header_.FmtSize < 0) return OpenResult::kBadHeader;

  int64_t position = 20 + static_cast<int64_t>(Header_.FmtSize);
  for (;;) {
    File_.ReadAt(position, &DataChunk_, sizeof DataChunk_);
    DataOffset_ = position + static_cast<int64_t>(sizeof DataChunk_);
    if (IdIs(DataChunk_.ChunkId, "data")) break;
    // A negative size would move the walk backwards (and could loop forever).
    if (DataChunk_.ChunkSize < 0) return OpenResult::kBadHeader;
    const int64_t chunkEnd = DataOffset_ + DataChunk_.ChunkSize;
    if (chunkEnd > fileSize) return OpenResult::kNoData;
    position = chunkEnd;
  }
  // The header commit needs the data chunk header behind the 40 bytes it rewrites at the start.
  if (DataOffset_ < kCanonicalDataOffset) return OpenResult::kBadHeader;

  const int64_t audioEnd = std::min({fileSize, static_cast<int64_t>(Header_.RiffSize) + 8,
                                     DataOffset_ + static_cast<int64_t>(DataChunk_.ChunkSize)});
  Frames_ = audioEnd > DataOffset_ ? static_cast<int32_t>((audioEnd - DataOffset_) / 4) : 0;
  Peak_ = -1;
  return OpenResult::kOk;
}

void WavFile::CloseUnchanged() {
  RequireOpen();
  File_.Close();
}

void WavFile::ReadFrames(std::span<StereoFrame> buffer, int32_t bufferIndex, int32_t startFrame,
                         int32_t count) {
  RequireOpen();
  Require(bufferIndex >= 0 && count >= 0 && startFrame >= 0 &&
              static_cast<size_t>(bufferIndex) + static_cast<size_t>(count) <= buffer.size(),
          "WavFile::ReadFrames: outside the buffer");
  Guarded([&] {
    File_.ReadAt(DataOffset_ + 4 * static_cast<int64_t>(startFrame), buffer.data() + bufferIndex,
                 4 * static_cast<size_t>(count));
  });
}

void WavFile::SkipStart(int32_t count) {
  RequireOpen();
  Require(count >= 0, "WavFile::SkipStart: negative count");
  DataOffset_ += 4 * static_cast<int64_t>(count);
  Frames_ = std::max(Frames_ - count, 0);
}

void WavFile::CutEnd(int32_t count) {
  RequireOpen();
  Require(count >= 0, "WavFile::CutEnd: negative count");
  Frames_ = std::max(Frames_ - count, 0);
}

void WavFile::AppendSilence(int32_t count) {
  RequireOpen();
  if (count <= 0) return;
  Guarded([&] {
    if (AudioEnd() + 4 * static_cast<int64_t>(count) > kMaxFileSize) {
      throw IoError(kFileTooLargeCode);
    }
    const std::vector<StereoFrame> zeros(kSilenceBlockFrames, StereoFrame{0, 0});
    while (count > 0) {
      const int32_t k = std::min(count, kSilenceBlockFrames);
      File_.WriteAt(AudioEnd(), zeros.data(), 4 * static_cast<size_t>(k));
      Frames_ += k;
      count -= k;
    }
  });
}

void WavFile::TruncateAfterData() {
  RequireOpen();
  Guarded([&] { File_.Truncate(AudioEnd()); });
}

// Needs no open file to be asked: on a closed one the size query raises the I/O error.
int32_t WavFile::BytesAfterData() {
  int64_t size = 0;
  Guarded([&] { size = File_.Size(); });
  return static_cast<int32_t>(size - AudioEnd());
}

void WavFile::Commit() {
  RequireOpen();
  Header_.RiffSize = static_cast<int32_t>(AudioEnd() - 8);
  Header_.FmtSize = static_cast<int32_t>(DataOffset_ - 28);
  DataChunk_.ChunkSize = 4 * Frames_;
  Guarded([&] {
    // The first 40 bytes: the header as read with the new sizes, then a zero extension size.
    unsigned char start[40] = {};
    std::memcpy(start, &Header_, sizeof Header_);
    if (DataOffset_ < 48) {
      // The data chunk header overlaps the 40 bytes: one write of the whole canonical header.
      unsigned char header[48] = {};
      std::memcpy(header, start, sizeof start);
      std::memcpy(header + DataOffset_ - 8, &DataChunk_, sizeof DataChunk_);
      File_.WriteAt(0, header, static_cast<size_t>(DataOffset_));
    } else {
      // The data chunk header goes first: until the RIFF header follows, the old header still
      // describes the old layout, whose data chunk header lies elsewhere or is this same one.
      File_.WriteAt(DataOffset_ - 8, &DataChunk_, sizeof DataChunk_);
      File_.WriteAt(0, start, sizeof start);
    }
    File_.Close();
  });
}

void WavFile::MeasurePeak() {
  RequireOpen();
  if (Peak_ >= 0) return;
  Guarded([&] {
    Progress_->SetProgressMax(Frames_ / kPassBlockFrames + 1);
    int16_t low = 0;
    int16_t high = 0;
    File_.AdviseSequential();
    std::vector<int16_t> samples(2 * static_cast<size_t>(std::min(Frames_, kIoBlockFrames)));
    for (int64_t i = 0; i < Frames_; i += kIoBlockFrames) {
      const int64_t n = std::min<int64_t>(Frames_ - i, kIoBlockFrames);
      ShowPassSteps(*Progress_, i, n);
      File_.ReadAt(DataOffset_ + 4 * i, samples.data(), 4 * static_cast<size_t>(n));
      ExtendSampleRange(samples.data(), 2 * static_cast<size_t>(n), low, high);
    }
    MinSample_ = low;
    MaxSample_ = high;
    Peak_ = std::max(-static_cast<int32_t>(low), static_cast<int32_t>(high));
    Progress_->SetProgressPos(Progress_->ProgressMax());
  });
}

bool WavFile::NeedsNormalization(double target) {
  Require(target > 0.0 && target <= 1.0, "WavFile::NeedsNormalization: target out of range");
  MeasurePeak();
  const long double ratio = static_cast<long double>(Peak_) / 32767.0L / target;
  const double roundedRatio = static_cast<double>(ratio);
  const bool needed = roundedRatio < 0.98 || roundedRatio > 1.02;
  if (needed) {
    Gain_ = static_cast<int32_t>(std::trunc(268435456.0L * target / (Peak_ + 1)));
    GainDb_ = static_cast<double>(20.0L * std::log(Gain_ / 8192.0L) / std::log(10.0L));
  }
  return needed;
}

void WavFile::RewriteData(bool normalize, double target) {
  RequireOpen();
  const bool scale = normalize && NeedsNormalization(target);
  if (DataOffset_ <= kCanonicalDataOffset && !scale) return;
  Guarded([&] {
    Progress_->SetProgressMax(Frames_ / kPassBlockFrames + 1);
    File_.AdviseSequential();
    std::vector<int16_t> samples(2 * static_cast<size_t>(std::min(Frames_, kIoBlockFrames)));
    // Ascending blocks, written at or below where they were read: a block is always read
    // before any write reaches its bytes.
    for (int64_t i = 0; i < Frames_; i += kIoBlockFrames) {
      const int64_t n = std::min<int64_t>(Frames_ - i, kIoBlockFrames);
      const size_t bytes = 4 * static_cast<size_t>(n);
      ShowPassSteps(*Progress_, i, n);
      File_.ReadAt(DataOffset_ + 4 * i, samples.data(), bytes);
      if (scale) ScaleSamples(samples.data(), 2 * static_cast<size_t>(n), Gain_);
      File_.WriteAt(kCanonicalDataOffset + 4 * i, samples.data(), bytes);
    }
    Progress_->SetProgressPos(Progress_->ProgressMax());
  });
  DataOffset_ = kCanonicalDataOffset;
}

}  // namespace quorvel
