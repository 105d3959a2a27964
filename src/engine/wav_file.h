// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/file_metadata.h"
#include "engine/format_refusal.h"
#include "engine/metadata_layout.h"
#include "engine/pass_schedule.h"
#include "engine/peak_observer.h"
#include "engine/progress_indicator.h"
#include "engine/rewrite_journal.h"
#include "engine/sample_format.h"
#include "engine/wav_container.h"
#include "engine/wav_types.h"
#include "platform/posix_file.h"

namespace quorvel {

// The one open WAV file: integer PCM of 8 to 32 bits or IEEE float of 32 or 64 bits, 1 to 32
// channels, in a RIFF or RF64/BW64 container, edited in place.
//
// Any I/O error after a successful Open closes the file without committing a header and then
// travels on to the caller, so that the object is always ready for the next Open. Calling an
// operation that needs an open file on a closed one is a programming error (std::logic_error).
class WavFile {
 public:
  // Frames per progress step of the level passes.
  static constexpr int32_t kPassBlockFrames = 16384;
  // Bytes per read or write of the level passes, whatever the frame's size: memory and journals
  // stay the same for any channel count and sample size.
  static constexpr int64_t kIoBlockBytes = int64_t{1} << 20;
  static constexpr int32_t kSilenceBlockFrames = 4096;
  static constexpr int32_t kUnityGain = 8192;

  // What the edit of an open file starts from, for finishing it after an interruption: the
  // header as read, and the layout and gain once the cuts are made.
  struct EditState {
    WavHeader header;  // as Commit writes it: the form's id, and the tag it writes
    ChunkHeader dataChunk;
    int64_t dataOffset;
    int64_t frames;
    SampleFormatRecord format;
    int64_t gain;
    double floatGain;
    FmtExtension extension;
  };

  explicit WavFile(ProgressIndicator* progress = nullptr);
  void SetProgress(ProgressIndicator* progress);

  // Container (opening, reading, closing).
  // A read-only file can be judged and read; any edit of it fails with an I/O error.
  OpenResult Open(const std::string& path, FileAccess access = FileAccess::kReadWrite);
  void CloseUnchanged();
  // Closes the file without writing or reporting anything: for paths that already carry an error.
  void Abandon() noexcept {
    file_.CloseQuietly();
    image_ = {};
  }
  // The audio of the file as opened, which the caller has read into `image` (from the data offset
  // as opened; at most its frames): the reads of the audio take their bytes from there instead
  // of the file until the file is closed (zero frames appended are laid into it as they are
  // written), so that a file read once into memory is not read again. The caller keeps `image`
  // that long.
  void SetAudioImage(std::span<unsigned char> image);
  // Reads `count` frames from startFrame on into buffer[bufferIndex...]; for 16-bit stereo files.
  void ReadFrames(std::span<StereoFrame> buffer, int32_t bufferIndex, int64_t startFrame,
                  int32_t count);
  // Reads the file's bytes from `position` into `to` (from the audio image where it holds them).
  void ReadBytesAt(int64_t position, std::span<unsigned char> to);
  // Reads `count` frames from startFrame on, as the file holds them, to the start of buffer.
  void ReadFrameBytes(std::span<unsigned char> buffer, int64_t startFrame, int32_t count);
  // Writes whole frames, as the file is to hold them, over the audio from startFrame on (the
  // fades at the cuts).
  void WriteFrameBytes(std::span<const unsigned char> bytes, int64_t startFrame);

  // In-place edits and the header commit.
  void SkipStart(int64_t count);
  void CutEnd(int64_t count);
  void AppendSilence(int64_t count);
  // The frames of a block of at most `bytes` bytes (at least one frame): a multiple of
  // kPassBlockFrames where that many fit, else of the frames that make whole 512-byte sectors.
  static int32_t BlockFramesOf(int64_t bytes, int32_t bytesPerFrame);
  // Raises the "file too large" I/O error when `count` more frames would not fit in a WAV file.
  void RequireRoomFor(int64_t count) const;
  // The largest file of this form: below 2^32 bytes for RIFF (its 32-bit sizes), any size the
  // positions hold for RF64/BW64.
  int64_t MaxFileBytes() const { return MaxFileBytesOf(header_); }
  void TruncateAfterData();
  int64_t BytesAfterData();
  // 1 when the byte after the audio is its data chunk's zero pad byte (an odd data size that
  // ends where the audio ends), else 0.
  int64_t DataPadBytes();
  bool CanCompact() const { return dataOffset_ > CanonicalOffset(); }
  int64_t CompactableBytes() const { return dataOffset_ - CanonicalOffset(); }
  // Where the audio of this file's canonical header starts: 44 (68 extensible), 80 for RF64/BW64
  // (104 extensible).
  int64_t CanonicalOffset() const { return CanonicalDataOffsetOf(header_); }
  void Commit();
  // The file holds the only header that Commit writes back even when nothing else changes: 16-bit
  // stereo integer PCM with a plain fmt chunk first in a RIFF form, as a CD ripper writes it.
  bool HasCdHeader() const { return cdHeader_; }
  // Whether Commit would change a byte of the file as it now stands.
  bool CommitChangesBytes();
  // The writes Commit makes for a file in `state` (its audio where it ends up, its frames
  // counted), in their order: the data chunk header, then the header from byte 0; one write of
  // the whole header where the two adjoin.
  static std::vector<FileWrite> CommitWritesOf(const EditState& state);

  // Tags and markers (docs/layout-of-an-edited-file.md).
  // The metadata chunks of the file as opened, read whole; before any cut.
  FileMetadata ReadMetadata();
  // The header a layout with metadata starts from: Commit's, its fmt chunk at its own size (16
  // or 40 payload bytes).
  std::vector<unsigned char> KeptHead() const;
  // Writes `layout` in place of the header commit (the chunks after the audio first, the header
  // last), sets the file to the layout's size unless `keepSize` (the file grew during the edit:
  // what was appended stays behind), and closes the file.
  void CommitLayout(const MetadataLayout& layout, bool keepSize);

  // Level pass.
  // The peak of the audio, read once; `observer`, when given, sees every block the pass reads.
  void MeasurePeak(PeakObserver* observer = nullptr);
  bool NeedsNormalization(double target, PeakObserver* observer = nullptr);
  void RewriteData(bool normalize, double target);
  // The gain of the rewrite pass when another measure than the peak decided it (a loudness
  // normalization): integers in units of 1/8192, floats by a factor; `gainDb` is what it makes.
  // It must be one that cannot clip the samples it scales.
  void UseGain(int64_t gain, double floatGain, double gainDb) {
    gain_ = gain;
    floatGain_ = floatGain;
    gainDb_ = gainDb;
  }
  // The pass itself, its blocks in the order of `schedule` from turn `firstTurn` on;
  // `firstOriginal`, when not empty, holds the original bytes of the part of that turn's block's
  // source that an earlier write of it destroyed.
  void RewritePass(bool scale, const PassSchedule& schedule, int64_t firstTurn,
                   std::span<const unsigned char> firstOriginal);
  // The blocks of a pass over the audio as it is now.
  int64_t PassBlocks() const;
  // Frames per block of the rewrite pass (0: a block of kIoBlockBytes).
  void SetPassBlockFrames(int32_t frames) { passBlockFrames_ = frames; }
  int32_t PassBlockFrames() const {
    return passBlockFrames_ > 0 ? passBlockFrames_ : BlockFramesOf(kIoBlockBytes, BytesPerFrame());
  }
  // Bytes of its own source that the write of a block of `bytes` destroys.
  size_t OverlapBytes(size_t bytes) const;
  void SetJournal(RewriteJournal* journal) { journal_ = journal; }

  // Interrupted edits.
  EditState Snapshot() const {
    return {header_, dataChunk_, dataOffset_, frames_, SampleFormatRecord::Of(format_),
            gain_,   floatGain_, extension_};
  }
  // Opens the file for the rest of an edit in the state given, without reading its layout.
  void Resume(const std::string& path, const EditState& state);
  struct stat FileStat();

  bool IsOpen() const { return file_.IsOpen(); }
  // The header that Commit writes: the form's id ("RIFF", "RF64" or "BW64"), "WAVE", "fmt " and
  // the 16 format bytes of the file's fmt chunk with the tag it writes (1, 3 or 0xFFFE), with the
  // RIFF and fmt sizes as read.
  const WavHeader& Header() const { return header_; }
  uint32_t SampleRate() const { return header_.sampleRate; }
  // The layout of the open file's audio.
  SampleFormat Format() const { return format_; }
  // What of its format or size made Open refuse a file as not PCM or unsupported; none after
  // other results.
  const std::optional<FormatRefusal>& RefusedFormat() const { return refusedFormat_; }
  // The extension of an extensible fmt chunk that Commit writes again (else unused).
  const FmtExtension& Extension() const { return extension_; }
  int32_t BytesPerFrame() const { return Format().BytesPerFrame(); }
  const ChunkHeader& DataChunk() const { return dataChunk_; }
  int64_t Frames() const { return frames_; }
  int64_t DataOffset() const { return dataOffset_; }
  double GainDb() const { return gainDb_; }
  // The integer samples' range and peak (max(-min, max)) of the last measurement; -1: none yet.
  int64_t MaxSample() const { return maxSample_; }
  int64_t MinSample() const { return minSample_; }
  int64_t Peak() const { return peak_; }
  // The peak as a fraction of full scale (floats: the largest magnitude of a finite sample).
  double PeakLevel() const;
  // The integer gain in units of 1/8192, and the gain of a float file.
  int64_t Gain() const { return gain_; }
  double FloatGain() const { return floatGain_; }

 private:
  void TakeContainer(const WavContainer& container);
  static std::vector<unsigned char> HeaderBytesOf(const EditState& state);
  void ScaleBlock(unsigned char* bytes, int64_t frames) const;
  void MeasureRange(const unsigned char* bytes, int64_t first, int64_t n, PeakObserver* observer,
                    SampleRange& range) const;
  int64_t AudioEndAsDeclared(int64_t fileSize) const;
  void RequireOpen() const;
  // Reads `bytes` bytes of the file from `position`, from the audio image where it holds them.
  void ReadAudio(int64_t position, unsigned char* to, size_t bytes);
  // Lays `bytes` bytes written at `position` into the audio image where it holds them.
  void LayIntoImage(int64_t position, const unsigned char* from, size_t bytes);
  // The image's bytes from `position`, when it holds all `bytes` of them; else null.
  const unsigned char* ImageAt(int64_t position, size_t bytes) const;
  int64_t AudioEnd() const { return dataOffset_ + Format().BytesOf(frames_); }
  // Runs an operation on the open file; on any error closes the file unchanged and rethrows.
  template <typename Operation>
  void Guarded(Operation operation);

  WavHeader header_{};
  ChunkHeader dataChunk_{};
  int64_t frames_ = 0;
  PosixFile file_;
  double gainDb_ = 0.0;
  int64_t dataOffset_ = 0;
  int64_t maxSample_ = 0;
  int64_t minSample_ = 0;
  int64_t peak_ = -1;
  double floatPeak_ = 0.0;
  int64_t gain_ = 0;
  double floatGain_ = 1.0;
  SampleFormat format_ = kCdFormat;
  FmtExtension extension_{};
  Ds64Sizes ds64_;
  bool cdHeader_ = false;
  std::optional<FormatRefusal> refusedFormat_;
  int32_t passBlockFrames_ = 0;
  RewriteJournal* journal_ = nullptr;
  std::span<unsigned char> image_;  // the audio as opened, from file position imageAt_
  int64_t imageAt_ = 0;
  ProgressIndicator* progress_;
};

}  // namespace quorvel
