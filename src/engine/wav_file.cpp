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
#include "engine/format_refusal.h"
#include "engine/normalization_gain.h"
#include "platform/io_error.h"

namespace quorvel {
namespace {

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

// Judges the container, then walks the chunks from byte 12 to "data", judging the first fmt
// chunk on the way. I/O errors escape to Open. The fmt chunk takes at least 24 bytes, so the
// audio starts at the canonical offset of its form or later: the header bytes that Commit writes
// never reach it.
OpenResult WavFile::ReadLayout() {
  refusedFormat_.reset();
  cdHeader_ = false;
  const int64_t fileSize = file_.Size();
  if (fileSize < 12) return OpenResult::kBadHeader;
  const OpenResult form = ReadForm(fileSize);
  if (form != OpenResult::kOk) return form;
  bool formatRead = false;
  ChunkWalker walker(file_, fileSize, 12);
  for (;;) {
    if (!walker.ReadHeader()) return OpenResult::kBadHeader;
    const ChunkSpan& chunk = walker.Chunk();
    if (chunk.IdIs("data")) break;
    if (!formatRead && chunk.IdIs("fmt ")) {
      const OpenResult format = ReadFormat(chunk.position, chunk.size);
      if (format != OpenResult::kOk) return format;
      formatRead = true;
    }
    const ChunkStep step = walker.StepPast();
    if (step == ChunkStep::kSizeBit31) return OpenResult::kBadHeader;
    if (step == ChunkStep::kPastEnd) return OpenResult::kNoData;
  }
  if (!formatRead) return OpenResult::kBadHeader;
  dataChunk_ = {walker.Chunk().id, walker.Chunk().size};
  dataOffset_ = walker.Chunk().PayloadOffset();
  frames_ = (AudioEndAsDeclared(fileSize) - dataOffset_) / format_.BytesPerFrame();
  peak_ = -1;
  return OpenResult::kOk;
}

// Bytes 0 to 11, and for RF64/BW64 the ds64 chunk at byte 12.
OpenResult WavFile::ReadForm(int64_t fileSize) {
  file_.ReadAt(0, &header_, 12);
  if (!IdIs(header_.waveId, "WAVE")) return OpenResult::kBadHeader;
  const bool riff = IdIs(header_.riffId, "RIFF");
  if (!riff && !IsRf64Header(header_)) return OpenResult::kBadHeader;
  if (fileSize > MaxFileBytesOf(header_)) {
    refusedFormat_ = FormatRefusal{.format = {}, .riffBytes = fileSize};
    return OpenResult::kUnsupported;
  }
  if (riff) return OpenResult::kOk;
  // ds64: RIFF size, data size, sample count (64-bit each), table length.
  constexpr uint32_t kDs64Bytes = 28;
  if (fileSize < 12 + 8 + kDs64Bytes) return OpenResult::kBadHeader;
  ChunkHeader ds64{};
  file_.ReadAt(12, &ds64, sizeof ds64);
  if (!IdIs(ds64.chunkId, "ds64") || ds64.chunkSize < kDs64Bytes) return OpenResult::kBadHeader;
  uint64_t sizes[2];  // the RIFF size, the data size
  file_.ReadAt(12 + 8, sizes, sizeof sizes);
  ds64RiffSize_ = sizes[0];
  ds64DataSize_ = sizes[1];
  return OpenResult::kOk;
}

// Reads the fmt chunk at `position`, judges its format, and keeps its 16 format bytes (with the
// tag that Commit writes) and an extensible chunk's extension.
OpenResult WavFile::ReadFormat(int64_t position, uint32_t size) {
  if (size < 16) return OpenResult::kBadHeader;
  file_.ReadAt(position + 8, reinterpret_cast<char*>(&header_) + offsetof(WavHeader, formatTag),
               16);
  const bool extensible = header_.formatTag == kFormatTagExtensible && size >= 40;
  if (extensible) file_.ReadAt(position + 8 + 16, extension_.data(), extension_.size());
  const OpenResult result = JudgeFormat(extensible);
  if (result != OpenResult::kOk) {
    uint16_t tag = header_.formatTag;
    if (extensible) std::memcpy(&tag, extension_.data() + 8, sizeof tag);
    refusedFormat_ =
        FormatRefusal{.format = {tag, extensible, header_.channels, header_.bitsPerSample,
                                 header_.blockAlign, header_.sampleRate},
                      .riffBytes = 0};
    return result;
  }
  cdHeader_ = position == 12 && IdIs(header_.riffId, "RIFF") &&
              header_.formatTag == kFormatTagPcm && format_ == kCdFormat;
  std::memcpy(header_.fmtId.data(), "fmt ", 4);
  header_.fmtSize = size;
  // The header written keeps an extensible chunk only where a plain one can't say it all.
  const bool keepExtensible = extensible && (format_.channels > 2 || format_.bytesPerSample > 2);
  header_.formatTag = keepExtensible      ? kFormatTagExtensible
                      : format_.IsFloat() ? kFormatTagFloat
                                          : kFormatTagPcm;
  return OpenResult::kOk;
}

// The format of the 16 bytes read (and of the extension when `extensible`), in the order of the
// refusals: the kind of sample, then the layout.
OpenResult WavFile::JudgeFormat(bool extensible) {
  // The sub-formats of an extensible chunk: the GUIDs of PCM and IEEE float, bytes 8 to 23 of the
  // extension.
  static constexpr unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                      0x00, 0x38, 0x9B, 0x71};
  static constexpr unsigned char kFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                        0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                        0x00, 0x38, 0x9B, 0x71};
  constexpr uint16_t kMaxChannels = 32;
  uint16_t tag = header_.formatTag;
  if (extensible) {
    const unsigned char* subFormat = extension_.data() + 8;
    tag = std::memcmp(subFormat, kPcmSubFormat, 16) == 0     ? kFormatTagPcm
          : std::memcmp(subFormat, kFloatSubFormat, 16) == 0 ? kFormatTagFloat
                                                             : 0;
  }
  if (tag != kFormatTagPcm && tag != kFormatTagFloat) return OpenResult::kNotPcm;
  const uint16_t bits = header_.bitsPerSample;
  const bool bitsTaken = tag == kFormatTagFloat
                             ? (bits == 32 || bits == 64)
                             : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const uint16_t channels = header_.channels;
  if (channels == 0 || channels > kMaxChannels || !bitsTaken) return OpenResult::kUnsupported;
  if (header_.blockAlign != channels * bits / 8) return OpenResult::kUnsupported;
  if (header_.sampleRate < kMinSampleRate) return OpenResult::kUnsupported;
  format_.kind = tag == kFormatTagFloat ? SampleKind::kFloat
                 : bits == 8            ? SampleKind::kUnsignedInt
                                        : SampleKind::kSignedInt;
  format_.bytesPerSample = bits / 8;
  format_.channels = channels;
  return OpenResult::kOk;
}

// The end of the audio: where the data chunk says (for RF64/BW64 its ds64 size where the chunk
// says 0xFFFFFFFF), or the end of the file when that comes first. A header that its writer never
// finished (data size 0 with a RIFF size of 0 or 0xFFFFFFFF) runs to the end of the file; where
// the data chunk defers to the ds64 chunk, the RIFF size is the ds64 one too, so that a finished
// RF64 file without audio keeps what follows its data chunk out of the audio. The RIFF size never
// shortens the audio.
int64_t WavFile::AudioEndAsDeclared(int64_t fileSize) const {
  uint64_t declared = dataChunk_.chunkSize;
  uint64_t riffSize = header_.riffSize;
  if (IsRf64Header(header_) && declared == 0xFFFFFFFFu) {
    declared = ds64DataSize_;
    riffSize = ds64RiffSize_;
  }
  const bool unfinished = declared == 0 && (riffSize == 0 || riffSize == 0xFFFFFFFFu);
  if (unfinished || declared >= static_cast<uint64_t>(fileSize - dataOffset_)) return fileSize;
  return dataOffset_ + static_cast<int64_t>(declared);
}

void WavFile::CloseUnchanged() {
  RequireOpen();
  file_.Close();
}

void WavFile::ReadFrames(std::span<StereoFrame> buffer, int32_t bufferIndex, int64_t startFrame,
                         int32_t count) {
  RequireOpen();
  Require(format_ == kCdFormat, "WavFile::ReadFrames: not a 16-bit stereo file");
  Require(bufferIndex >= 0 && count >= 0 && startFrame >= 0 &&
              static_cast<size_t>(bufferIndex) + static_cast<size_t>(count) <= buffer.size(),
          "WavFile::ReadFrames: outside the buffer");
  Guarded([&] {
    file_.ReadAt(dataOffset_ + format_.BytesOf(startFrame), buffer.data() + bufferIndex,
                 static_cast<size_t>(format_.BytesOf(count)));
  });
}

void WavFile::ReadFrameBytes(std::span<unsigned char> buffer, int64_t startFrame, int32_t count) {
  RequireOpen();
  const auto bytes = static_cast<size_t>(format_.BytesOf(count));
  Require(count >= 0 && startFrame >= 0 && bytes <= buffer.size(),
          "WavFile::ReadFrameBytes: outside the buffer");
  Guarded([&] { file_.ReadAt(dataOffset_ + format_.BytesOf(startFrame), buffer.data(), bytes); });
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
      file_.WriteAt(AudioEnd(), zeros.data(), static_cast<size_t>(format_.BytesOf(k)));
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

void WavFile::MeasurePeak() {
  RequireOpen();
  if (peak_ >= 0) return;
  Guarded([&] {
    progress_->SetProgressMax(static_cast<int>(frames_ / kPassBlockFrames + 1));
    SampleRange range;
    file_.AdviseSequential();
    const int64_t blockFrames = BlockFramesOf(kIoBlockBytes, format_.BytesPerFrame());
    std::vector<unsigned char> bytes(
        static_cast<size_t>(format_.BytesOf(std::min<int64_t>(frames_, blockFrames))));
    for (int64_t i = 0; i < frames_; i += blockFrames) {
      const int64_t n = std::min<int64_t>(frames_ - i, blockFrames);
      ShowPassSteps(*progress_, i, n);
      file_.ReadAt(dataOffset_ + format_.BytesOf(i), bytes.data(),
                   static_cast<size_t>(format_.BytesOf(n)));
      ExtendRange(bytes.data(), static_cast<size_t>(n * format_.channels), format_, range);
    }
    minSample_ = range.low;
    maxSample_ = range.high;
    floatPeak_ = range.magnitude;
    peak_ = std::max(-range.low, range.high);
    progress_->SetProgressPos(progress_->ProgressMax());
  });
}

double WavFile::PeakLevel() const {
  if (format_.IsFloat()) return floatPeak_;
  return static_cast<double>(static_cast<long double>(peak_) / format_.FullScale());
}

// Integers: the ratio peak / full scale / target, and the gain of IntegerNormalizationGain in
// units of 1/8192. Floats: the ratio peak / target and a gain of target / peak; silence (peak 0)
// needs none.
bool WavFile::NeedsNormalization(double target) {
  Require(target > 0.0 && target <= 1.0, "WavFile::NeedsNormalization: target out of range");
  MeasurePeak();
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
  RewritePass(scale, 0, {});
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

void WavFile::RewritePass(bool scale, int64_t firstBlock,
                          std::span<const unsigned char> firstOriginal) {
  RequireOpen();
  const int64_t destination = CanonicalOffset();
  Guarded([&] {
    progress_->SetProgressMax(static_cast<int>(frames_ / kPassBlockFrames + 1));
    file_.AdviseSequential();
    const int64_t blockFrames = PassBlockFrames();
    // Held as 64-bit words, so that the kernels may read the bytes as samples of any size.
    std::vector<uint64_t> words(
        (static_cast<size_t>(format_.BytesOf(std::min<int64_t>(frames_, blockFrames))) + 7) / 8);
    auto* const bytesOf = reinterpret_cast<unsigned char*>(words.data());
    // Ascending blocks, written at or below where they were read: a block is always read
    // before any write reaches its bytes.
    for (int64_t i = firstBlock * blockFrames; i < frames_; i += blockFrames) {
      const int64_t n = std::min<int64_t>(frames_ - i, blockFrames);
      const auto bytes = static_cast<size_t>(format_.BytesOf(n));
      const size_t overlap = OverlapBytes(bytes);
      ShowPassSteps(*progress_, i, n);
      file_.ReadAt(dataOffset_ + format_.BytesOf(i), bytesOf, bytes);
      if (i == firstBlock * blockFrames && !firstOriginal.empty()) {
        Require(firstOriginal.size() == overlap, "WavFile::RewritePass: wrong original bytes");
        std::memcpy(bytesOf, firstOriginal.data(), overlap);
      }
      const int64_t block = i / blockFrames;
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
