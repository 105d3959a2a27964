// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <vector>

#include "job/journal_format.h"
#include "job/journal_mismatch.h"
#include "job/pass_backup.h"
#include "job/sector_table.h"
#include "job/stopped_edit.h"
#include "platform/file_identity.h"
#include "platform/posix_file.h"

namespace quorvel {

// The checks of a file against the journal of its edit, made before recovery writes anything.
// Each returns why the file does not fit; no mismatch (kNone) when it does.

// The file is the journal's own: the same inode, generation and birth time, on the same device
// or the same file system (or, after a remount, shown by the generation or birth time). A file
// that is another (kFileReplaced) is told from one whose identity can't be shown (kFileUnproven).
JournalMismatch CheckFileIdentity(const JournalHead& head, PosixFile& file);

// What the commit that finishes the edit writes (EditJournal::CommitWrites), and the bytes it
// writes over as they are before it begins, in the order of the writes (EditJournal::
// RegionsBefore).
struct CommitRegions {
  std::vector<FileWrite> writes;
  std::span<const unsigned char> before;
};

// The file holds what the edit can have left at that point: a size between the original and
// the padded one (or the final size); before the pass the header as read and, for a scaling in
// place, the last block of audio still unwritten; at a block of the pass the bytes before the
// audio's new place as read and the source bytes the pass read; once the pass is done the end of
// the audio as it left it, and before it a header as read or as the commit's writes make it. With
// sector hashes (the resumed block's `sectors`, EditJournal::Sectors, or the pass's `table`,
// EditJournal::Table), every sector the interruption may have written is as before the scaling, as
// after it, or torn as an interruption tears it. A pass in steps at a step (its `backup`,
// EditJournal::Backup): the source of the step's first block as the pass read it, and the end of
// the step before as written. While the fades were written (their `fadeOriginals`,
// EditJournal::FadeOriginals): CheckFades. At every point, each byte the commit writes (`commit`)
// is as before the commit, as the commit writes it, or, inside a sector, the first bytes as written
// and the rest as before: what a commit cut short leaves.
JournalMismatch CheckFileContent(const JournalHead& head, const ResumePoint& point, PosixFile& file,
                                 const CommitRegions& commit,
                                 std::span<const SectorHash> sectors = {},
                                 SectorTable* table = nullptr, PassBackup* backup = nullptr,
                                 std::span<const unsigned char> fadeOriginals = {});

// Where the edit stopped at `point`, for a user who is to decide.
StoppedEdit StoppedEditOf(const JournalHead& head, const ResumePoint& point);

}  // namespace quorvel
