// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

#include "engine/wav_file.h"
#include "job/edit_journal.h"

namespace quorvel {

// Runs the edit from `from` to the end: padding, rewrite pass, truncation, commit, journal
// removed. `wav` is open in the state of that point. The same steps for a new edit and for one
// that an interruption left half done. `beforeCommit`, when given, runs once the pass is done,
// before the truncation and the commit. `observer`, when given, is told about the pass's blocks
// too, after the journal (what the undo keeps of the edit).
//
// An edit that keeps the file's times gives them back once the header is committed, before the
// journal goes, so that an edit finished from its journal gives them back too. A failure to set
// them (only the file's owner may) stops nothing: the edit is done, and the result says why they
// were not given back.
struct EditEnd {
  std::string fileTimeError;  // empty: given back, or not to be kept
};
EditEnd CarryOutEdit(WavFile& wav, EditJournal& journal, const ResumePoint& from,
                     const std::function<void()>& beforeCommit = {},
                     RewriteJournal* observer = nullptr);

}  // namespace quorvel
