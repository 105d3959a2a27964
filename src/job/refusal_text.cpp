// SPDX-License-Identifier: MIT
#include "job/refusal_text.h"

#include <cstdio>
#include <cstring>

#include "engine/wav_types.h"
#include "job/format_duration.h"
#include "platform/io_error.h"
#include "platform/number_format.h"

namespace quorvel {
namespace {

// Turns refusal codes and the facts gathered about a file into the English lines of its entry.
// RefusalText gives the short headline for the refusal, and DetailLine the advice under it,
// choosing between the helpers by the detail code. Access problems and header problems have a
// helper each, and an empty string from the first passes the code on to the second.
// FormatRefusalText words a format or size that the file object itself refused, and HeaderLine
// uses it in place of the probe's facts when there is such a judgement. The code opens no file:
// its answers depend on the facts passed in.
constexpr const char* kConvertHint =
    "convert it to a PCM WAV file first (for example: ffmpeg -i FILE -c:a pcm_s16le OUT.wav, or "
    "sox FILE -b 16 OUT.wav).";
// Starts in lower case because it follows a colon, and ends the line with its own full stop, as
// kConvertHint does.
constexpr const char* kWriteAgain = "the header is damaged; write the file again from its source.";

std::string Hex4(uint16_t value) {
  // "0x", four digits and the terminating zero take 7 bytes, and a 16-bit value never needs a
  // fifth digit. 0x55 is written as 0x0055.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string Seconds(long double seconds) {
  return FormatFixed(seconds, 2) + "s";
}

// Takes three bits at a time from the owner's down to the others': 0644 gives 6, 4 and 4 at the
// shifts 6, 3 and 0, so the text is "0644". Higher bits of the mode are left out.
std::string ModeText(uint32_t mode) {
  std::string text = "0";
  for (int shift = 6; shift >= 0; shift -= 3) {
    text += static_cast<char>('0' + ((mode >> shift) & 7));
  }
  return text;
}

// "\"LIST\", \"data\"" (a byte that is no text as '?'), or "none".
std::string ChunkList(const std::vector<std::string>& ids) {
  if (ids.empty()) return "none";
  std::string text;
  for (const std::string& id : ids) {
    // An empty `text` marks the first id, so the comma goes between ids only. The quotes make a
    // blank in an id visible, as in "fmt ".
    text += text.empty() ? "\"" : ", \"";
    // Bytes from 128 up fail this test whether char is signed (they are negative) or unsigned
    // (they are above 126), so no control or non-ASCII byte reaches the report.
    for (const char c : id) text += (c >= 32 && c < 127) ? c : '?';
    text += "\"";
  }
  return text;
}

// Names a tag for the reader only and decides nothing about support. Callers print the hexadecimal
// tag next to it, so "unknown" still leaves something to look up.
std::string FormatName(uint16_t tag) {
  switch (tag) {
    case 0x0001:
      return "PCM";
    case 0x0002:
      return "Microsoft ADPCM";
    case 0x0003:
      return "IEEE float";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0031:
      return "GSM 6.10";
    case 0x0050:
      return "MPEG audio";
    case 0x0055:
      return "MPEG Layer 3 (MP3)";
    case 0x00FF:
      return "AAC";
    case 0x0161:
    case 0x0162:
    case 0x0163:
      return "Windows Media Audio";
    case 0x2000:
      return "AC-3";
    case 0xF1AC:
      return "FLAC";
    case 0xFFFE:
      return "extensible";
    default:
      return "unknown";
  }
}

// A mono file of 24-bit PCM gives "format 0x0001 (PCM), 1 channel, 24 bits, 48000 Hz, 3 bytes per
// frame".
std::string FoundFormatText(const FoundFormat& f) {
  std::string text = "format " + Hex4(f.tag) + " (" + FormatName(f.tag) + ")";
  // The extensible tag says nothing about the coding itself, so the sub-format is named too, with
  // the same table.
  if (f.tag == 0xFFFE) {
    text += " with sub-format " + Hex4(f.subTag) + " (" + FormatName(f.subTag) + ")";
  }
  text += ", " + std::to_string(f.channels) + (f.channels == 1 ? " channel, " : " channels, ");
  text += std::to_string(f.bits) + " bits, " + std::to_string(f.rate) + " Hz, " +
          std::to_string(f.blockAlign) + " bytes per frame";
  return text;
}

// Includes the article, as HeaderLine puts the result straight after "This is ". kNone leaves the
// switch and gets the general words at the end.
std::string OtherKindText(const DetailFacts& facts) {
  switch (facts.otherKind) {
    case OtherKind::kFlac:
      return "a FLAC file";
    case OtherKind::kOgg:
      return "an Ogg file (Vorbis, Opus or FLAC)";
    case OtherKind::kMp3:
      return "an MP3 file";
    case OtherKind::kMpegAudio:
      return "an MPEG audio file (MP3)";
    case OtherKind::kAiff:
      return "an AIFF file";
    case OtherKind::kWavPack:
      return "a WavPack file";
    case OtherKind::kMonkeysAudio:
      return "a Monkey's Audio file";
    case OtherKind::kMp4:
      return "an MP4 or M4A file";
    case OtherKind::kOtherRiff:
      return "a RIFF file of type \"" + facts.riffType + "\", not WAVE";
    case OtherKind::kNone:
      break;
  }
  return "another kind of file";
}

// Both scan lengths are whole seconds, with 0 for an end that is not trimmed. Scans of 30 and 20
// give "30s at the start and 20s at the end" and a minimum of 50 seconds.
std::string ScanWindowsText(const DetailFacts& f) {
  std::string windows;
  if (f.startScan > 0) windows = std::to_string(f.startScan) + "s at the start";
  if (f.endScan > 0) {
    // The joining word is added just when the start has already been listed, so a lone end window
    // reads "20s at the end".
    windows += (windows.empty() ? "" : " and ") + std::to_string(f.endScan) + "s at the end";
  }
  // A sample rate of 0 would divide by zero, so the library's frame rate stands in for it. The
  // floating type keeps the fraction of the division: 66150 frames at 44100 Hz are 1.5 seconds,
  // not 1.
  const long double rate = f.sampleRate > 0 ? f.sampleRate : kFramesPerSecond;
  return "The file is " + Seconds(f.frames / rate) + " long; the scan windows of Options (" +
         windows + ") need at least " + Seconds(f.startScan + f.endScan) +
         ": choose shorter scan windows in Options, or trim one end only.";
}

std::string ErrorText(int error) {
  // The text that strerror returns may be overwritten by a later call, so it is copied into a
  // string at once.
  return std::strerror(error);
}

// The lines about the file's status and this user's access.
std::string AccessLine(const DetailFacts& f) {
  switch (f.code) {
    case DetailCode::kFileMissing:
      return "The file does not exist (any more): check its path; it may have been moved, renamed "
             "or deleted.";
    case DetailCode::kStatusUnreadable:
      return "Its status can't be read (" + ErrorText(f.error) +
             "): check the folder's permissions.";
    case DetailCode::kReadOnlyForEveryone:
      return "The file is read-only for everyone (mode " + ModeText(f.mode) +
             "): make it writable (chmod u+w) to clean it.";
    case DetailCode::kReadOnlyFileSystem:
      return "It lies on a read-only file system: copy it to a writable folder, or mount that file "
             "system read-write.";
    case DetailCode::kNotWritableByUser:
      return "This user may not write it (it belongs to user " + std::to_string(f.owner) +
             ", mode " + ModeText(f.mode) +
             "): make it writable for this user, or clean a copy of it.";
    case DetailCode::kNotWritable:
      return "This user may not write it (" + ErrorText(f.error) + "): clean a copy of it.";
    case DetailCode::kWritableWhenChecked:
      return "It was not writable when it was checked: try again.";
    // Empty means that the code is not about access; DetailLine relies on it to go on to
    // HeaderLine. A new access code without a case here would therefore end up there.
    default:
      return {};
  }
}

// The lines about what the header says the file is.
std::string HeaderLine(const DetailFacts& f) {
  switch (f.code) {
    case DetailCode::kFormatNotTaken:
    case DetailCode::kRiffTooLarge:
      // The file object's own judgement wins, as it holds the fields it refused. Without one, as
      // when FormatDetail chose kRiffTooLarge from the probe, the line below uses the probed file
      // size.
      if (f.judged) return FormatRefusalText(*f.judged);
      return "The file holds " + std::to_string(f.fileBytes) +
             " bytes, more than the 32-bit sizes of a RIFF WAV file can count: write it as an RF64 "
             "file or split it.";
    case DetailCode::kUnreadable:
      // An error number of 0 means that the system gave no cause, and strerror would then describe
      // a success; the library's code is worded in its place.
      return "It can't be read (" + (f.error != 0 ? ErrorText(f.error) : IoErrorText(f.ioError)) +
             "): check its permissions.";
    case DetailCode::kTooFewBytes:
      return "The file holds only " + std::to_string(f.fileBytes) +
             " bytes, too few for a WAV header: it is empty or cut short; write it again from its "
             "source.";
    case DetailCode::kOtherKindOfFile:
      return "This is " + OtherKindText(f) + ", not a WAV file: " + kConvertHint;
    case DetailCode::kNotRiff:
      // The hint is made a string first because two character pointers can't be joined with +.
      return "The file does not start with \"RIFF\" (it is not a WAV file, or its header is "
             "damaged): " +
             std::string(kConvertHint);
    case DetailCode::kNoFormatChunk:
      return "Its header has no usable \"fmt \" chunk before the audio (chunks found: " +
             ChunkList(f.chunkIds) + "): " + kWriteAgain;
    case DetailCode::kChunksDoNotAddUp:
      return "Its chunks do not add up (chunks found: " + ChunkList(f.chunkIds) +
             "): " + kWriteAgain;
    case DetailCode::kNoDataChunk:
      // Gives the chunks and the size together, so that the user can see how far the file got
      // before it ended.
      return "Its header ends without a \"data\" chunk (chunks found: " + ChunkList(f.chunkIds) +
             ", " + std::to_string(f.fileBytes) +
             " bytes in all): the file is cut short or its writer never finished it; write it "
             "again from its source.";
    case DetailCode::kFormatUnreadable:
      return "Its format can't be read: " + std::string(kConvertHint);
    case DetailCode::kFormatFound:
      return "Found: " + FoundFormatText(f.found) + "; " + kConvertHint;
    default:
      return {};
  }
}

}  // namespace

// Just kTooShort reads `facts`, for the file's length; the other headlines are fixed. An empty
// result means that the refusal has no headline here.
std::string RefusalText(RefusalCode refusal, const DetailFacts& facts) {
  switch (refusal) {
    case RefusalCode::kReadOnly:
      return "Can't process read-only files!.";
    case RefusalCode::kFileBusy:
      return "another Quorvel is cleaning this file";
    case RefusalCode::kEditPending:
      return "Interrupted edit not recovered - file not processed!";
    case RefusalCode::kBadHeader:
      return "Bad header - probably not a WAV file!";
    case RefusalCode::kUnsupported:
    // Shares its headline with kUnsupported; the detail code, kGrowsPastSizeLimit, is what tells
    // the two apart for the user.
    case RefusalCode::kTooLargeWhenPadded:
      return "Unsuported WAV file!";
    case RefusalCode::kNoData:
      return "Missing data chunck - Unsuported WAV file";
    case RefusalCode::kNotPcm:
      return "Not a PCM WAV file!";
    case RefusalCode::kNotStereo:
      return "Not a Stereo WAV file!";
    case RefusalCode::kMetadataTooLarge:
      return "Tags and markers larger than 64 MiB - file not processed!";
    case RefusalCode::kTooShort:
      // The duration is worked out with the file's own sample rate, so both numbers must be set in
      // `facts` before this is called.
      return "File too small to be processed (" +
             FormatDuration(facts.frames, DurationForm::kSeconds, facts.sampleRate) + ") !";
    case RefusalCode::kFileChanged:
      return "File changed since its analysis - not processed!";
    case RefusalCode::kBatchEnded:
      return "Batch ended by an error - file not processed!";
    case RefusalCode::kNoWavFiles:
      return "No WAV files in this folder.";
    case RefusalCode::kNotMeasured:
      return "Not measured for the album - not processed!";
    case RefusalCode::kChangedSinceAlbum:
      return "File changed since the album was measured - not processed!";
    default:
      return {};
  }
}

// Settles the codes about settings and pending edits itself, then asks AccessLine and at last
// HeaderLine. The two helpers share no code, so their order does not change the text. A code that
// none of them knows gives an empty line.
std::string DetailLine(const DetailFacts& facts) {
  switch (facts.code) {
    case DetailCode::kNone:
      return {};
    case DetailCode::kScanWindowsTooLong:
      return ScanWindowsText(facts);
    case DetailCode::kInterruptedEditFirst:
      return "Its interrupted edit comes first (see above): a start that is not a preview, with "
             "the file writable, finishes it; then the file can be cleaned.";
    case DetailCode::kGrowsPastSizeLimit:
      return "With the end silence and the padding of Options the file would grow past what a "
             "RIFF WAV file can hold (4 GiB): turn them off for this file, or split it.";
    default:
      break;
  }
  const std::string access = AccessLine(facts);
  return access.empty() ? HeaderLine(facts) : access;
}

std::string FormatRefusalText(const FormatRefusal& refusal) {
  // A size refusal is recognised by riffBytes alone, and the format fields are not read then.
  if (refusal.riffBytes > 0) {
    return "A RIFF file of " + std::to_string(refusal.riffBytes) +
           " bytes: its 32-bit sizes count files below 4 GiB; RF64 files may be larger.";
  }
  const FormatFields& f = refusal.format;
  // For an extensible format `tag` is taken as the sub-format, so the tests for PCM and float
  // below serve both kinds of header.
  const std::string what = f.extensible ? "Extensible format with sub-format " : "Format tag ";
  const bool isFloat = f.tag == kFormatTagFloat;
  // An unknown coding ends here, since the bit depths and the block align checked below have rules
  // for PCM and float only.
  if (f.tag != kFormatTagPcm && !isFloat) {
    return what + Hex4(f.tag) + ": not integer PCM or IEEE float, which are taken.";
  }
  const std::string kind = isFloat ? "IEEE float" : "Integer PCM";
  const std::string name =
      kind + " of " + std::to_string(f.bitsPerSample) + " bits, " + std::to_string(f.channels) +
      (f.channels == 1 ? " channel" : " channels") + ", block align " +
      std::to_string(f.blockAlign) + ", " + std::to_string(f.sampleRate) + " Hz";
  // Floats and integers have different widths: 32 bits pass for both, 64 for floats only, and 8,
  // 16 and 24 for integers only.
  const bool bitsTaken = isFloat ? (f.bitsPerSample == 32 || f.bitsPerSample == 64)
                                 : (f.bitsPerSample == 8 || f.bitsPerSample == 16 ||
                                    f.bitsPerSample == 24 || f.bitsPerSample == 32);
  std::string why;
  // Names the first rule broken, in a fixed order, even if the format breaks several. With 0
  // channels and 12 bits, the line speaks of the channels.
  if (f.channels == 0 || f.channels > 32) {
    why = "1 to 32 channels are taken";
  } else if (!bitsTaken) {
    why = isFloat ? "floats of 32 and 64 bits are taken" : "8, 16, 24 and 32 bits are taken";
  } else if (f.blockAlign != f.channels * f.bitsPerSample / 8) {
    why = "the block align must be " + std::to_string(f.channels * f.bitsPerSample / 8);
  } else {
    // Reached by elimination: the rate itself is not tested here. It holds because the function is
    // given formats already refused, so a new rule for refusing needs a branch of its own above.
    why = "sample rates from 16 Hz are taken";
  }
  return name + ": " + why + ".";
}

}  // namespace quorvel
