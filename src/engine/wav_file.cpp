// SPDX-License-Identifier: MIT
#include "engine/wav_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "engine/chunk_walker.h"
#include "engine/format_kernels.h"
#include "engine/normalization_gain.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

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
    image_ = {};
    throw;
  }
}

OpenResult WavFile::Open(const std::string& path, FileAccess access) {
  Require(!IsOpen(), "WavFile: a file is already open");
  image_ = {};
  file_.Open(path, access);
  WavContainer container;
  OpenResult result = OpenResult::kBadHeader;
  try {
    result = ReadWavContainer(file_, container);
  } catch (const IoError&) {
    // A header or chunk that can't be read is a bad header; the file stays open to be closed.
  }
  TakeContainer(container);
  return result;
}

// What Open read, as far as it got; the peak is not measured yet.
void WavFile::TakeContainer(const WavContainer& container) {
  header_ = container.header;
  dataChunk_ = container.dataChunk;
  dataOffset_ = container.dataOffset;
  frames_ = container.frames;
  format_ = container.format;
  extension_ = container.extension;
  ds64_ = container.ds64;
  cdHeader_ = container.cdHeader;
  refusedFormat_ = container.refusedFormat;
  peak_ = -1;
}

int64_t WavFile::AudioEndAsDeclared(int64_t fileSize) const {
  return DeclaredAudioEnd(header_, dataChunk_, ds64_, dataOffset_, fileSize);
}

void WavFile::CloseUnchanged() {
  RequireOpen();
  image_ = {};
  file_.Close();
}

void WavFile::SetAudioImage(std::span<unsigned char> image) {
  RequireOpen();
  Require(static_cast<int64_t>(image.size()) <= format_.BytesOf(frames_),
          "WavFile::SetAudioImage: more than the audio");
  image_ = image;
  imageAt_ = dataOffset_;
}

void WavFile::LayIntoImage(int64_t position, const unsigned char* from, size_t bytes) {
  const int64_t imageEnd = imageAt_ + static_cast<int64_t>(image_.size());
  const int64_t begin = std::max(position, imageAt_);
  const int64_t end = std::min(position + static_cast<int64_t>(bytes), imageEnd);
  if (begin < end) {
    std::memcpy(image_.data() + (begin - imageAt_), from + (begin - position),
                static_cast<size_t>(end - begin));
  }
}

const unsigned char* WavFile::ImageAt(int64_t position, size_t bytes) const {
  const bool inside =
      !image_.empty() && position >= imageAt_ &&
      position + static_cast<int64_t>(bytes) <= imageAt_ + static_cast<int64_t>(image_.size());
  return inside ? image_.data() + (position - imageAt_) : nullptr;
}

void WavFile::ReadAudio(int64_t position, unsigned char* to, size_t bytes) {
  const int64_t end = position + static_cast<int64_t>(bytes);
  const int64_t imageEnd = imageAt_ + static_cast<int64_t>(image_.size());
  const int64_t from = std::clamp(position, imageAt_, imageEnd);
  const int64_t until = std::clamp(end, imageAt_, imageEnd);
  if (image_.empty() || from >= until) {
    file_.ReadAt(position, to, bytes);
    return;
  }
  if (position < from) file_.ReadAt(position, to, static_cast<size_t>(from - position));
  std::memcpy(to + (from - position), image_.data() + (from - imageAt_),
              static_cast<size_t>(until - from));
  if (until < end) file_.ReadAt(until, to + (until - position), static_cast<size_t>(end - until));
}

void WavFile::ReadFrames(std::span<StereoFrame> buffer, int32_t bufferIndex, int64_t startFrame,
                         int32_t count) {
  RequireOpen();
  Require(format_ == kCdFormat, "WavFile::ReadFrames: not a 16-bit stereo file");
  Require(bufferIndex >= 0 && count >= 0 && startFrame >= 0 &&
              static_cast<size_t>(bufferIndex) + static_cast<size_t>(count) <= buffer.size(),
          "WavFile::ReadFrames: outside the buffer");
  Guarded([&] {
    ReadAudio(dataOffset_ + format_.BytesOf(startFrame),
              reinterpret_cast<unsigned char*>(buffer.data() + bufferIndex),
              static_cast<size_t>(format_.BytesOf(count)));
  });
}

void WavFile::ReadBytesAt(int64_t position, std::span<unsigned char> to) {
  RequireOpen();
  Guarded([&] { ReadAudio(position, to.data(), to.size()); });
}

void WavFile::ReadFrameBytes(std::span<unsigned char> buffer, int64_t startFrame, int32_t count) {
  RequireOpen();
  const auto bytes = static_cast<size_t>(format_.BytesOf(count));
  Require(count >= 0 && startFrame >= 0 && bytes <= buffer.size(),
          "WavFile::ReadFrameBytes: outside the buffer");
  Guarded([&] { ReadAudio(dataOffset_ + format_.BytesOf(startFrame), buffer.data(), bytes); });
}

void WavFile::WriteFrameBytes(std::span<const unsigned char> bytes, int64_t startFrame) {
  RequireOpen();
  const auto frameBytes = static_cast<size_t>(format_.BytesPerFrame());
  Require(startFrame >= 0 && bytes.size() % frameBytes == 0 &&
              startFrame + static_cast<int64_t>(bytes.size() / frameBytes) <= frames_,
          "WavFile::WriteFrameBytes: outside the audio");
  Guarded([&] {
    file_.WriteAt(dataOffset_ + format_.BytesOf(startFrame), bytes.data(), bytes.size());
  });
}

void WavFile::SkipStart(int64_t count) {
  RequireOpen();
  Require(count >= 0, "WavFile::SkipStart: negative count");
  dataOffset_ += format_.BytesOf(count);
  frames_ = std::max<int64_t>(frames_ - count, 0);
}

void WavFile::CutEnd(int64_t count) {
  RequireOpen();
  Require(count >= 0, "WavFile::CutEnd: negative count");
  frames_ = std::max<int64_t>(frames_ - count, 0);
}

void WavFile::AppendSilence(int64_t count) {
  RequireOpen();
  if (count <= 0) return;
  Guarded([&] {
    RequireRoomFor(count);
    const std::vector<unsigned char> zeros(
        static_cast<size_t>(format_.BytesOf(kSilenceBlockFrames)), format_.SilenceByte());
    while (count > 0) {
      const int64_t k = std::min<int64_t>(count, kSilenceBlockFrames);
      const auto bytes = static_cast<size_t>(format_.BytesOf(k));
      file_.WriteAt(AudioEnd(), zeros.data(), bytes);
      LayIntoImage(AudioEnd(), zeros.data(), bytes);
      frames_ += k;
      count -= k;
    }
  });
}

int32_t WavFile::BlockFramesOf(int64_t bytes, int32_t bytesPerFrame) {
  const int64_t frames = bytes / bytesPerFrame;
  const int64_t unit =
      frames >= kPassBlockFrames ? kPassBlockFrames : 512 / std::gcd<int64_t>(bytesPerFrame, 512);
  return static_cast<int32_t>(std::clamp<int64_t>(frames / unit * unit, 1, INT32_MAX));
}

void WavFile::RequireRoomFor(int64_t count) const {
  if (count > (MaxFileBytes() - AudioEnd()) / format_.BytesPerFrame()) {
    throw IoError(kFileTooLargeCode);
  }
}

void WavFile::TruncateAfterData() {
  RequireOpen();
  Guarded([&] { file_.Truncate(AudioEnd()); });
}

// Needs no open file to be asked: on a closed one the size query raises the I/O error.
int64_t WavFile::BytesAfterData() {
  int64_t size = 0;
  Guarded([&] { size = file_.Size(); });
  return size - AudioEnd();
}

int64_t WavFile::DataPadBytes() {
  RequireOpen();
  int64_t padBytes = 0;
  Guarded([&] {
    const int64_t fileSize = file_.Size();
    const int64_t audioEnd = AudioEnd();
    if (AudioEndAsDeclared(fileSize) != audioEnd) return;
    const auto declared = static_cast<uint64_t>(audioEnd - dataOffset_);
    padBytes = DataChunkEnd(file_, dataOffset_, declared, fileSize) - audioEnd;
  });
  return padBytes;
}

namespace {

// Little-endian field writers for the header bytes.
void PutBytes(std::vector<unsigned char>& to, const void* from, size_t bytes) {
  const auto* at = static_cast<const unsigned char*>(from);
  to.insert(to.end(), at, at + bytes);
}

template <typename Value>
void PutValue(std::vector<unsigned char>& to, Value value) {
  PutBytes(to, &value, sizeof value);
}

}  // namespace

// The header bytes from byte 0 through the fmt chunk's fixed payload, for the audio at
// state.dataOffset: RIFF form, sizes, WAVE, (ds64,) "fmt ", its size and format bytes, then a
// zero extension size (plain) or the 24 extension bytes (extensible), and two zero bytes.
std::vector<unsigned char> WavFile::HeaderBytesOf(const EditState& state) {
  const WavHeader& header = state.header;
  const auto* format =
      reinterpret_cast<const unsigned char*>(&header) + offsetof(WavHeader, formatTag);
  const int64_t audioBytes = state.format.Format().BytesOf(state.frames);
  const int64_t audioEnd = state.dataOffset + audioBytes;
  std::vector<unsigned char> bytes;
  PutBytes(bytes, header.riffId.data(), 4);
  const bool rf64 = IsRf64Header(header);
  PutValue<uint32_t>(bytes, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(audioEnd - 8));
  PutBytes(bytes, header.waveId.data(), 4);
  if (rf64) {
    PutBytes(bytes, "ds64", 4);
    PutValue<uint32_t>(bytes, 28);
    PutValue<uint64_t>(bytes, static_cast<uint64_t>(audioEnd - 8));
    PutValue<uint64_t>(bytes, static_cast<uint64_t>(audioBytes));
    PutValue<uint64_t>(bytes, static_cast<uint64_t>(state.frames));
    PutValue<uint32_t>(bytes, 0);  // no table
  }
  PutBytes(bytes, "fmt ", 4);
  PutValue<uint32_t>(bytes, static_cast<uint32_t>(state.dataOffset - 8 - (bytes.size() + 4)));
  PutBytes(bytes, format, 16);
  if (header.formatTag == kFormatTagExtensible) {
    PutBytes(bytes, state.extension.data(), state.extension.size());
    // Two zero bytes after the extension, as after the plain chunk's extension size: some readers
    // take a 16-bit count from there, and the bytes the chunk now covers are no count.
    PutValue<uint16_t>(bytes, 0);
  } else {
    PutValue<uint32_t>(bytes, 0);
  }
  return bytes;
}

std::vector<FileWrite> WavFile::CommitWritesOf(const EditState& state) {
  const bool rf64 = IsRf64Header(state.header);
  ChunkHeader dataChunk = state.dataChunk;
  dataChunk.chunkSize =
      rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(state.format.Format().BytesOf(state.frames));
  std::vector<unsigned char> start = HeaderBytesOf(state);
  Require(state.dataOffset >= static_cast<int64_t>(start.size()),
          "WavFile::Commit: data too early");
  const int64_t dataChunkAt = state.dataOffset - 8;
  if (dataChunkAt < static_cast<int64_t>(start.size())) {
    // The data chunk header overlaps the zero bytes after the format: one write of the whole
    // canonical header, the data chunk header winning.
    start.resize(static_cast<size_t>(state.dataOffset));
    std::memcpy(start.data() + dataChunkAt, &dataChunk, sizeof dataChunk);
    return {{0, std::move(start)}};
  }
  // The data chunk header goes first: until the RIFF header follows, the old header still
  // describes the old layout, whose data chunk header lies elsewhere or is this same one.
  const auto* chunk = reinterpret_cast<const unsigned char*>(&dataChunk);
  return {{dataChunkAt, {chunk, chunk + sizeof dataChunk}}, {0, std::move(start)}};
}

void WavFile::Commit() {
  RequireOpen();
  image_ = {};  // nothing is read from here on
  const bool rf64 = IsRf64Header(header_);
  dataChunk_.chunkSize = rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(format_.BytesOf(frames_));
  const std::vector<FileWrite> writes = CommitWritesOf(Snapshot());
  const std::vector<unsigned char>& start = writes.back().bytes;
  std::memcpy(&header_.riffSize, start.data() + 4, 4);
  std::memcpy(&header_.fmtSize, start.data() + (rf64 ? 52 : 16), 4);
  Guarded([&] {
    for (const FileWrite& write : writes) {
      file_.WriteAt(write.position, write.bytes.data(), write.bytes.size());
    }
    file_.Close();
  });
}

bool WavFile::CommitChangesBytes() {
  RequireOpen();
  bool changes = false;
  Guarded([&] {
    for (const FileWrite& write : CommitWritesOf(Snapshot())) {
      std::vector<unsigned char> held(write.bytes.size());
      changes = changes ||
                file_.ReadSomeAt(write.position, held.data(), held.size()) != held.size() ||
                held != write.bytes;
    }
  });
  return changes;
}

FileMetadata WavFile::ReadMetadata() {
  RequireOpen();
  FileMetadata metadata;
  Guarded([&] {
    const int64_t fileSize = file_.Size();
    const int64_t declared = AudioEndAsDeclared(fileSize) - dataOffset_;
    metadata = ReadFileMetadata(file_, fileSize, dataOffset_, static_cast<uint64_t>(declared));
  });
  return metadata;
}

std::vector<unsigned char> WavFile::KeptHead() const {
  std::vector<unsigned char> head = HeaderBytesOf(Snapshot());
  const size_t fmtSizeAt = IsRf64Header(header_) ? 52 : 16;
  const bool extensible = header_.formatTag == kFormatTagExtensible;
  // Without the zero extension size (plain) or the two zero bytes after the extension: a chunk
  // that follows takes their place.
  head.resize(head.size() - (extensible ? 2 : 4));
  const auto payload = static_cast<uint32_t>(head.size() - fmtSizeAt - 4);
  std::memcpy(head.data() + fmtSizeAt, &payload, 4);
  return head;
}

void WavFile::CommitLayout(const MetadataLayout& layout, bool keepSize) {
  RequireOpen();
  image_ = {};  // nothing is read from here on
  Guarded([&] {
    // Back to front: until the header is written, it describes the old layout.
    for (auto write = layout.writes.rbegin(); write != layout.writes.rend(); ++write) {
      file_.WriteAt(write->position, write->bytes.data(), write->bytes.size());
    }
    const int64_t size = file_.Size();
    if (size != layout.finalSize && !(keepSize && size > layout.finalSize)) {
      file_.Truncate(layout.finalSize);
    }
    file_.Close();
  });
}

void WavFile::MeasurePeak(PeakObserver* observer) {
  RequireOpen();
  if (peak_ >= 0) return;
  Guarded([&] {
    progress_->SetProgressMax(static_cast<int>(frames_ / kPassBlockFrames + 1));
    SampleRange range;
    file_.AdviseSequential();
    const int64_t blockFrames = BlockFramesOf(kIoBlockBytes, format_.BytesPerFrame());
    // One buffer per block the observer may still be working on, and one to read into (none
    // where the audio image holds the blocks).
    const int ahead = observer != nullptr ? observer->BlocksAhead() : 0;
    std::vector<std::vector<unsigned char>> buffers(static_cast<size_t>(ahead + 1));
    struct Drained {
      PeakObserver* observer;
      ~Drained() {
        if (observer != nullptr) observer->Drain();
      }
    } drained{observer};
    for (int64_t i = 0, block = 0; i < frames_; i += blockFrames, ++block) {
      const int64_t n = std::min<int64_t>(frames_ - i, blockFrames);
      ShowPassSteps(*progress_, i, n);
      const auto size = static_cast<size_t>(format_.BytesOf(n));
      const int64_t position = dataOffset_ + format_.BytesOf(i);
      const unsigned char* bytes = ImageAt(position, size);
      if (bytes == nullptr) {
        std::vector<unsigned char>& buffer = buffers[static_cast<size_t>(block % (ahead + 1))];
        buffer.resize(
            static_cast<size_t>(format_.BytesOf(std::min<int64_t>(frames_, blockFrames))));
        file_.ReadAt(position, buffer.data(), size);
        bytes = buffer.data();
      }
      MeasureRange(bytes, i, n, observer, range);
      if (observer != nullptr) observer->BlockRead(block, {bytes, size});
    }
    minSample_ = range.low;
    maxSample_ = range.high;
    floatPeak_ = range.magnitude;
    peak_ = std::max(-range.low, range.high);
    progress_->SetProgressPos(progress_->ProgressMax());
  });
}

// The range of the n frames at `bytes` (frame `first` on), added to `range`; a stretch at a time
// where the observer hears the stretches.
void WavFile::MeasureRange(const unsigned char* bytes, int64_t first, int64_t n,
                           PeakObserver* observer, SampleRange& range) const {
  const int64_t stretch = observer != nullptr ? observer->StretchFrames() : 0;
  if (stretch <= 0) {
    ExtendRange(bytes, static_cast<size_t>(n * format_.channels), format_, range);
    return;
  }
  for (int64_t at = 0; at < n; at += stretch) {
    const int64_t count = std::min(n - at, stretch);
    SampleRange part;
    ExtendRange(bytes + format_.BytesOf(at), static_cast<size_t>(count * format_.channels), format_,
                part);
    observer->StretchMeasured(first + at, count, part);
    range.low = std::min(range.low, part.low);
    range.high = std::max(range.high, part.high);
    range.magnitude = std::max(range.magnitude, part.magnitude);
  }
}

double WavFile::PeakLevel() const {
  if (format_.IsFloat()) return floatPeak_;
  return static_cast<double>(static_cast<long double>(peak_) / format_.FullScale());
}

// Integers: the ratio peak / full scale / target, and the gain of IntegerNormalizationGain in
// units of 1/8192. Floats: the ratio peak / target and a gain of target / peak; silence (peak 0)
// needs none.
bool WavFile::NeedsNormalization(double target, PeakObserver* observer) {
  Require(target > 0.0 && target <= 1.0, "WavFile::NeedsNormalization: target out of range");
  MeasurePeak(observer);
  if (format_.IsFloat()) {
    if (floatPeak_ == 0.0) return false;
    const double ratio = floatPeak_ / target;
    const bool needed = ratio < 0.98 || ratio > 1.02;
    if (needed) {
      floatGain_ = target / floatPeak_;
      gainDb_ = 20.0 * std::log10(floatGain_);
    }
    return needed;
  }
  const long double ratio =
      static_cast<long double>(peak_) / static_cast<long double>(format_.FullScale()) / target;
  const double roundedRatio = static_cast<double>(ratio);
  if (roundedRatio >= 0.98 && roundedRatio <= 1.02) return false;
  const int64_t gain = IntegerNormalizationGain(format_, peak_, target);
  // Where one step of the peak is more than the 2 % either side of the target (8-bit files at
  // low targets), the gain may leave the peak where it is: the run would then change the other
  // samples and nothing else, and every later run again. Such a file is left as it is.
  if (format_.BitsPerSample() != 16 && ScaledPeak(minSample_, maxSample_, gain) == peak_) {
    return false;
  }
  gain_ = gain;
  gainDb_ = static_cast<double>(20.0L * std::log(gain_ / 8192.0L) / std::log(10.0L));
  return true;
}

void WavFile::RewriteData(bool normalize, double target) {
  RequireOpen();
  const bool scale = normalize && NeedsNormalization(target);
  if (dataOffset_ <= CanonicalOffset() && !scale) return;
  RewritePass(scale, PassSchedule::InOrder(PassBlocks()), 0, {});
}

int64_t WavFile::PassBlocks() const {
  return (frames_ + PassBlockFrames() - 1) / PassBlockFrames();
}

size_t WavFile::OverlapBytes(size_t bytes) const {
  const auto shift = static_cast<size_t>(dataOffset_ - CanonicalOffset());
  return bytes > shift ? bytes - shift : 0;
}

void WavFile::ScaleBlock(unsigned char* bytes, int64_t frames) const {
  const auto samples = static_cast<size_t>(frames * format_.channels);
  if (format_.IsFloat()) {
    ScaleFloatSamples(bytes, samples, format_, floatGain_);
  } else {
    ScaleIntegerSamples(bytes, samples, format_, gain_);
  }
}

void WavFile::RewritePass(bool scale, const PassSchedule& schedule, int64_t firstTurn,
                          std::span<const unsigned char> firstOriginal) {
  RequireOpen();
  Require(schedule.Blocks() == PassBlocks(), "WavFile::RewritePass: another pass's schedule");
  const int64_t destination = CanonicalOffset();
  Guarded([&] {
    progress_->SetProgressMax(static_cast<int>(frames_ / kPassBlockFrames + 1));
    file_.AdviseSequential();
    const int64_t blockFrames = PassBlockFrames();
    // Held as 64-bit words, so that the kernels may read the bytes as samples of any size.
    std::vector<uint64_t> words(
        (static_cast<size_t>(format_.BytesOf(std::min<int64_t>(frames_, blockFrames))) + 7) / 8);
    auto* const bytesOf = reinterpret_cast<unsigned char*>(words.data());
    // Every block is written at or below where it was read, and read before any write reaches its
    // bytes: in order, each block's write destroys at most the source of blocks already written;
    // a schedule in steps leaves what an earlier step destroyed to the journal (FillSource).
    int64_t done = std::min(firstTurn * blockFrames, frames_);
    for (int64_t turn = firstTurn; turn < schedule.Blocks(); ++turn) {
      const int64_t block = schedule.BlockAt(turn);
      const int64_t i = block * blockFrames;
      const int64_t n = std::min<int64_t>(frames_ - i, blockFrames);
      const auto bytes = static_cast<size_t>(format_.BytesOf(n));
      const size_t overlap = OverlapBytes(bytes);
      ShowPassSteps(*progress_, done, n);
      done += n;
      ReadAudio(dataOffset_ + format_.BytesOf(i), bytesOf, bytes);
      if (turn == firstTurn && !firstOriginal.empty()) {
        Require(firstOriginal.size() == overlap, "WavFile::RewritePass: wrong original bytes");
        std::memcpy(bytesOf, firstOriginal.data(), overlap);
      }
      if (journal_ != nullptr) journal_->FillSource(block, {bytesOf, bytes});
      if (journal_ == nullptr || !journal_->ResolveBlock(block, {bytesOf, bytes})) {
        if (journal_ != nullptr) journal_->BeforeBlockWrite(block, {bytesOf, bytes}, overlap);
        if (scale) ScaleBlock(bytesOf, n);
        if (journal_ != nullptr) journal_->BlockReady(block, {bytesOf, bytes});
      }
      file_.WriteAt(destination + format_.BytesOf(i), bytesOf, bytes);
      if (journal_ != nullptr) journal_->AfterBlockWrite(block);
    }
    progress_->SetProgressPos(progress_->ProgressMax());
  });
  dataOffset_ = destination;
}

void WavFile::Resume(const std::string& path, const EditState& state) {
  Require(!IsOpen(), "WavFile: a file is already open");
  image_ = {};
  file_.Open(path);
  header_ = state.header;
  dataChunk_ = state.dataChunk;
  dataOffset_ = state.dataOffset;
  frames_ = state.frames;
  format_ = state.format.Format();
  gain_ = state.gain;
  floatGain_ = state.floatGain;
  extension_ = state.extension;
  peak_ = -1;
}

struct stat WavFile::FileStat() {
  RequireOpen();
  struct stat info {};
  Guarded([&] { info = file_.Stat(); });
  return info;
}

}  // namespace quorvel
