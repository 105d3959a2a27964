// SPDX-License-Identifier: MIT
#include "job/report_codes.h"

namespace quorvel {

// Turns refusal and detail codes into the fixed strings by which a JSON report names them. Each
// function is a plain switch without shared state, so the two can be called in any order. The
// results are string literals that live as long as the program and must not be freed; null means
// there is no name, so a caller has to test for it before making a std::string.
const char* RefusalName(RefusalCode code) {
  switch (code) {
    case RefusalCode::kNone:
      return nullptr;
    case RefusalCode::kReadOnly:
      return "read_only";
    case RefusalCode::kFileBusy:
      return "file_busy";
    // The name is longer than the enumerator, so names can't be derived from the enumerators;
    // scripts match the string, which has to stay even if the enumerator is renamed.
    case RefusalCode::kEditPending:
      return "interrupted_edit_pending";
    case RefusalCode::kBadHeader:
      return "bad_header";
    case RefusalCode::kUnsupported:
      return "unsupported";
    case RefusalCode::kNoData:
      return "no_data_chunk";
    case RefusalCode::kNotPcm:
      return "not_pcm";
    case RefusalCode::kNotStereo:
      return "not_stereo";
    case RefusalCode::kMetadataTooLarge:
      return "metadata_too_large";
    case RefusalCode::kTooShort:
      return "too_short";
    case RefusalCode::kTooLargeWhenPadded:
      return "too_large_when_padded";
    case RefusalCode::kFileChanged:
      return "file_changed";
    case RefusalCode::kBatchEnded:
      return "batch_ended";
    case RefusalCode::kNoWavFiles:
      return "no_wav_files";
    case RefusalCode::kNotMeasured:
      return "not_measured";
    case RefusalCode::kChangedSinceAlbum:
      return "changed_since_album";
    case RefusalCode::kJournalRefused:
      return "journal_refused";
    case RefusalCode::kFileUnproven:
      return "file_unproven";
    case RefusalCode::kRecoveryFailed:
      return "recovery_failed";
    case RefusalCode::kJournalBusy:
      return "journal_busy";
    case RefusalCode::kPendingUntilRun:
      return "pending_until_run";
    case RefusalCode::kStateFolderUnusable:
      return "state_folder_unusable";
  }
  // There is no default label above, so a compiler that checks switches over enums can point out a
  // new code without a name. A value outside the enumerators ends here and gives null, just as
  // kNone does.
  return nullptr;
}

const char* DetailName(DetailCode code) {
  switch (code) {
    case DetailCode::kNone:
      return nullptr;
    case DetailCode::kFormatNotTaken:
      return "format_not_taken";
    case DetailCode::kRiffTooLarge:
      return "riff_too_large";
    case DetailCode::kFileMissing:
      return "file_missing";
    case DetailCode::kStatusUnreadable:
      return "status_unreadable";
    case DetailCode::kReadOnlyForEveryone:
      return "read_only_for_everyone";
    case DetailCode::kReadOnlyFileSystem:
      return "read_only_file_system";
    case DetailCode::kNotWritableByUser:
      return "not_writable_by_user";
    case DetailCode::kNotWritable:
      return "not_writable";
    case DetailCode::kWritableWhenChecked:
      return "writable_when_checked";
    case DetailCode::kScanWindowsTooLong:
      return "scan_windows_too_long";
    case DetailCode::kInterruptedEditFirst:
      return "interrupted_edit_first";
    case DetailCode::kGrowsPastSizeLimit:
      return "grows_past_size_limit";
    case DetailCode::kUnreadable:
      return "unreadable";
    case DetailCode::kTooFewBytes:
      return "too_few_bytes";
    case DetailCode::kOtherKindOfFile:
      return "other_kind_of_file";
    case DetailCode::kNotRiff:
      return "not_riff";
    case DetailCode::kNoFormatChunk:
      return "no_format_chunk";
    case DetailCode::kChunksDoNotAddUp:
      return "chunks_do_not_add_up";
    case DetailCode::kNoDataChunk:
      // RefusalName gives kNoData the same string, so a name is unique only within its own enum
      // and has to be read together with the kind of code it stands for.
      return "no_data_chunk";
    case DetailCode::kFormatUnreadable:
      return "format_unreadable";
    case DetailCode::kFormatFound:
      return "format_found";
  }
  return nullptr;
}

}  // namespace quorvel
