// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "job/report_text.h"
#include "job/undo_restore.h"
#include "job/undo_store.h"

namespace quorvel {

// The words of undo, part of the wording module (report_text.h).

// The entry of a file that an undo run took: "a.wav - Undone." with the edit it took back, or
// "a.wav - Not undone!" with why.
LogEntryText UndoEntryTextOf(const RestoreResult& result);

// A line of the list of what can be undone: "2026-11-01 18:04  /music/a.wav: Cut 1.20s at the
// start (4.1 KB kept)".
std::string UndoableLine(const ListedUndoRecord& listed);
// The list's only line when it is empty.
std::string NothingUndoableText();

// An edit's time in UTC, ISO 8601 ("2026-11-01T17:04:05Z"), and in the local time zone for
// people ("2026-11-01 18:04"); a run's id in hex; the space a record takes ("12.3 KB", "4.5 MB").
std::string IsoTime(int64_t seconds);
std::string LocalTime(int64_t seconds);
std::string RunName(uint64_t run);
std::string SpaceText(int64_t bytes);

}  // namespace quorvel
