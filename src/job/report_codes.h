// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel {

// Why a file was refused, or an interrupted edit left as it was: a stable code beside the text
// the entry gives, so that a script need not match the text. Each has one name (RefusalName),
// which never changes once given; new reasons get new codes.
enum class RefusalCode {
  kNone,
  // The job would not take the file.
  kReadOnly,            // "Can't process read-only files!."
  kFileBusy,            // another Quorvel is cleaning the file
  kEditPending,         // an interrupted edit of the file was not recovered
  kBadHeader,           // not a WAV file, or its header is damaged
  kUnsupported,         // a format, size or rate the engine does not take
  kNoData,              // no data chunk
  kNotPcm,              // neither integer PCM nor IEEE float
  kNotStereo,           // the description's stereo rule (no longer given)
  kMetadataTooLarge,    // tags and markers beyond 64 MiB
  kTooShort,            // shorter than the scan windows of the ends it trims
  kTooLargeWhenPadded,  // the end silence and padding would take it past its form's size
  kFileChanged,         // another program changed it between the analysis and the edit
  kBatchEnded,          // an earlier file's error ended the batch before this one was written
  kNoWavFiles,          // a dropped folder without WAV files (the window's own entry)
  kNotMeasured,         // an I/O error kept an album's first pass from measuring it
  kChangedSinceAlbum,   // another program changed it between the album's first pass and its edit
  // An interrupted edit was left as it was; its journal is kept (or there is none to apply).
  kJournalRefused,       // the journal is damaged, or does not fit the file as it is now
  kFileUnproven,         // nothing shows that the file is the journal's: `quorvel --recover`
  kRecoveryFailed,       // an I/O error stopped the recovery; it is tried again at the next start
  kJournalBusy,          // another Quorvel is editing the file
  kPendingUntilRun,      // a preview writes nothing: the next start that is not one finishes it
  kStateFolderUnusable,  // the journal folder can't be trusted or read
};

// What the line of our own under a refusal says: a stable code beside its text.
enum class DetailCode {
  kNone,
  kFormatNotTaken,        // the format found, and what is taken
  kRiffTooLarge,          // a RIFF file of 4 GiB or more
  kFileMissing,           // the file does not exist (any more)
  kStatusUnreadable,      // its status can't be read
  kReadOnlyForEveryone,   // no one may write it
  kReadOnlyFileSystem,    // it lies on a read-only file system
  kNotWritableByUser,     // this user may not write it (permissions)
  kNotWritable,           // this user may not write it (another cause)
  kWritableWhenChecked,   // it was writable when the line was written
  kScanWindowsTooLong,    // its length against the scan windows
  kInterruptedEditFirst,  // its interrupted edit has to be finished first
  kGrowsPastSizeLimit,    // end silence and padding would take it past 4 GiB
  kUnreadable,            // it can't be read
  kTooFewBytes,           // too few bytes for a WAV header
  kOtherKindOfFile,       // another kind of audio file (FLAC, MP3, ...)
  kNotRiff,               // it does not start with "RIFF"
  kNoFormatChunk,         // no usable fmt chunk before the audio
  kChunksDoNotAddUp,      // its chunks do not add up
  kNoDataChunk,           // its header ends without a data chunk
  kFormatUnreadable,      // its format can't be read
  kFormatFound,           // the format found, and how to convert it
};

// The names of the codes in the JSON report ("read_only", "format_not_taken", ...); null for
// kNone.
const char* RefusalName(RefusalCode code);
const char* DetailName(DetailCode code);

}  // namespace quorvel
