// SPDX-License-Identifier: MIT
#include "job/undo_text.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "platform/number_format.h"

namespace quorvel {
namespace {

// Formats seconds since the epoch for IsoTime (UTC) and LocalTime (the local zone). The result is
// empty when the time can't be broken into a date, such as a year too large for an int.
std::string TimeText(int64_t seconds, bool utc, const char* format) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if ((utc ? ::gmtime_r(&time, &parts) : ::localtime_r(&time, &parts)) == nullptr) return "";
  char text[40];
  // strftime returns 0 when the text does not fit, and the buffer's contents are then undefined,
  // so they are not used.
  return std::strftime(text, sizeof text, format, &parts) > 0 ? text : "";
}

// The detail line of an undo's entry.
std::string UndoLine(const RestoreResult& result) {
  // Only kNothingKept, kRefused and kFailed show the result's reason; kBusy has a fixed sentence
  // even when a reason is set.
  switch (result.outcome) {
    case RestoreOutcome::kRestored:
      return "Given back as it was before its edit of " + LocalTime(result.record.head.editTime) +
             " (" + result.record.summary + ").";
    case RestoreOutcome::kRecovered:
      return "An interrupted undo of it was completed from its journal.";
    case RestoreOutcome::kNothingKept:
      return Capitalized(result.reason) + ".";
    case RestoreOutcome::kBusy:
      return "Another Quorvel is cleaning or undoing this file.";
    case RestoreOutcome::kRefused:
      return "Not given back: " + result.reason + "; nothing was written.";
    case RestoreOutcome::kFailed:
      return "The undo stopped: " + result.reason + ".";
    case RestoreOutcome::kUnchanged:
      return "The run did not change this file.";
  }
  return {};
}

// How the entry's title ends.
const char* UndoEnding(RestoreOutcome outcome) {
  switch (outcome) {
    case RestoreOutcome::kRestored:
    case RestoreOutcome::kRecovered:
      return "Undone.";
    case RestoreOutcome::kUnchanged:
      return "Nothing to undo.";
    // Covers kNothingKept, kRefused, kBusy and kFailed, and would cover a new outcome too.
    default:
      return "Not undone!";
  }
}

}  // namespace

LogEntryText UndoEntryTextOf(const RestoreResult& result) {
  return {LogNameOfPath(result.path) + " - " + UndoEnding(result.outcome), {UndoLine(result)}};
}

std::string UndoableLine(const ListedUndoRecord& listed) {
  const UndoRecord& record = listed.record;
  return LocalTime(record.head.editTime) + "  " + record.path + ": " + record.summary + " (" +
         SpaceText(listed.space) + " kept)";
}

std::string NothingUndoableText() {
  return "No edit is kept to be undone.";
}

std::string IsoTime(int64_t seconds) {
  return TimeText(seconds, true, "%Y-%m-%dT%H:%M:%SZ");
}

std::string LocalTime(int64_t seconds) {
  return TimeText(seconds, false, "%Y-%m-%d %H:%M");
}

std::string RunName(uint64_t run) {
  char text[24];
  // The same 16 hex digits that begin the names of the run's records, so a run's name can be
  // matched to its files.
  std::snprintf(text, sizeof text, "%016" PRIx64, run);
  return text;
}

std::string SpaceText(int64_t bytes) {
  const long double kilobytes = static_cast<long double>(bytes) / 1024;
  // KB and MB are powers of 1024: 4608 bytes give "4.5 KB", and 1048576 bytes are the first to be
  // shown in MB, as "1.0 MB".
  if (kilobytes < 1024) return FormatFixed(kilobytes, 1) + " KB";
  return FormatFixed(kilobytes / 1024, 1) + " MB";
}

}  // namespace quorvel
