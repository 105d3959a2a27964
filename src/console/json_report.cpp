// SPDX-License-Identifier: MIT
#include "console/json_report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "job/recovery_text.h"
#include "job/report_text.h"
#include "job/undo_text.h"

namespace quorvel {
namespace {

using Json = nlohmann::ordered_json;

// The signed case breaks out to the return after the switch, so a kind without a case here would
// also be reported as "signed".
const char* SampleKindName(SampleKind kind) {
  switch (kind) {
    case SampleKind::kUnsignedInt:
      return "unsigned";
    case SampleKind::kSignedInt:
      break;
    case SampleKind::kFloat:
      return "float";
  }
  return "signed";
}

// Building a Json from a string does not look at its encoding. It is dump() with its default
// strict handler that throws type_error on bad UTF-8, so the text is serialized once just for that
// check and the result dropped.
bool IsUtf8(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// Writes two lowercase digits per byte, high half first, so the bytes C3 A9 become "c3a9".
std::string HexBytes(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative, and shifting it would give a negative
    // index into kDigits.
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// For texts where empty means there is nothing to tell: the key stays in the object and holds null
// instead of "".
Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

// A rate of 0 gives 0.0 instead of a division by zero. The cast keeps the fraction: 66150 frames
// at 44100 Hz are 1.5 seconds.
double Seconds(int64_t frames, uint32_t sampleRate) {
  return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0;
}

// The floor hint of one end: its noise floor, the level that trims it and what that removes; null
// without the hint.
Json FloorHintObject(const FloorHint& hint, uint32_t sampleRate) {
  // Zero frames is the mark of no hint, so the other fields are not read then.
  if (hint.frames == 0) return nullptr;
  Json object;
  object["rms_db"] = hint.rmsDb;
  object["peak_db"] = hint.peakDb;
  // The index is used unchecked, so a hint with frames must carry one that lies inside the table.
  object["level_db"] = kSilenceDbTable[static_cast<size_t>(hint.levelIndex)];
  object["frames"] = hint.frames;
  object["seconds"] = Seconds(hint.frames, sampleRate);
  return object;
}

// A level that was measured, or null (none measured, or no loudness: silence).
Json LevelOrNull(bool measured, double value) {
  return measured && std::isfinite(value) ? Json(value) : Json(nullptr);
}

// The plan's loudness keys: null for a file whose loudness was not measured, and the album's gain
// for a file of an album.
void AddLoudness(Json& object, const std::optional<TrimPlan>& plan) {
  // A file without a plan runs through the same assignments with default facts, so the keys are
  // there for it too.
  const LoudnessFacts facts = plan ? plan->loudness : LoudnessFacts{};
  object["loudness_before"] = LevelOrNull(facts.measured, facts.lufsBefore);
  object["loudness_after"] = LevelOrNull(facts.measured, facts.lufsAfter);
  object["true_peak_before"] = LevelOrNull(facts.measured, facts.truePeakBefore);
  // A peak normalization's look at the true peak, where it took one.
  const TruePeakCheck check = plan ? plan->truePeakCheck : TruePeakCheck{};
  // The peak afterwards has two sources. The loudness measurement comes first; only without one
  // does the normalization's own check supply the value, and with neither the key is null.
  object["true_peak_after"] = facts.measured ? LevelOrNull(true, facts.truePeakAfter)
                                             : LevelOrNull(check.checked, check.truePeakAfter);
  // Three cases: null for a file outside an album, 0.0 for a member whose album needs no gain, and
  // the album's gain otherwise.
  const bool album = plan && plan->album.member;
  object["album_gain_db"] = album ? Json(plan->album.needed ? plan->album.gainDb : 0.0) : nullptr;
}

// The plan's keys: null for a file that got no plan.
void AddPlan(Json& object, const std::optional<TrimPlan>& plan) {
  // Calls the getter only when there is a plan and gives null otherwise. Getters can therefore use
  // the plan without a test, and both sorts of file get the same keys. The keys come out in the
  // order they are assigned, because Json is the ordered variant, so moving a line below changes
  // the output.
  const auto value = [&plan](auto get) { return plan ? Json(get(*plan)) : Json(nullptr); };
  object["sample_rate"] = value([](const TrimPlan& p) { return p.sampleRate; });
  object["channels"] = value([](const TrimPlan& p) { return p.format.channels; });
  object["bits_per_sample"] = value([](const TrimPlan& p) { return p.format.BitsPerSample(); });
  object["sample_kind"] = value([](const TrimPlan& p) { return SampleKindName(p.format.kind); });
  object["frames_before"] = value([](const TrimPlan& p) { return p.frames; });
  object["seconds_before"] =
      value([](const TrimPlan& p) { return Seconds(p.frames, p.sampleRate); });
  object["frames_after"] = value([](const TrimPlan& p) { return p.FramesAfter(); });
  object["seconds_after"] =
      value([](const TrimPlan& p) { return Seconds(p.FramesAfter(), p.sampleRate); });
  object["start_cut"] = value([](const TrimPlan& p) { return p.startCut; });
  object["end_cut"] = value([](const TrimPlan& p) { return p.EndCut(); });
  object["remnant_start"] = value([](const TrimPlan& p) { return p.startRemnant.audioFrames; });
  object["remnant_end"] = value([](const TrimPlan& p) { return p.endRemnant.audioFrames; });
  object["compacted"] = value([](const TrimPlan& p) { return p.compaction.due; });
  object["bytes_compacted"] = value([](const TrimPlan& p) { return p.compactedBytes; });
  object["truncated"] = value([](const TrimPlan& p) { return p.truncation.due; });
  object["bytes_truncated"] = value([](const TrimPlan& p) { return p.truncatedBytes; });
  object["normalized"] = value([](const TrimPlan& p) { return p.normalization.due; });
  object["gain_db"] = value([](const TrimPlan& p) { return p.gainDb; });
  // Puts the loudness, true peak and album keys at this place in the order, between the gain and
  // the padding.
  AddLoudness(object, plan);
  object["padding_frames"] = value([](const TrimPlan& p) { return p.padFrames; });
  object["changes_file"] = value([](const TrimPlan& p) { return p.writesFile; });
  object["dither_hint_start"] = value([](const TrimPlan& p) { return p.ditherHint.startFrames; });
  object["dither_hint_end"] = value([](const TrimPlan& p) { return p.ditherHint.endFrames; });
  // Null in two cases: the file has no plan, or its plan holds no hint for this end.
  object["noise_floor_start"] =
      plan ? FloorHintObject(plan->floorHint.start, plan->sampleRate) : Json(nullptr);
  object["noise_floor_end"] =
      plan ? FloorHintObject(plan->floorHint.end, plan->sampleRate) : Json(nullptr);
  object["fade_in_frames"] = value([](const TrimPlan& p) { return p.edit.fade.inFrames; });
  object["fade_out_frames"] = value([](const TrimPlan& p) { return p.edit.fade.outFrames; });
  object["metadata_chunks_kept"] = value([](const TrimPlan& p) { return p.metadata.chunks; });
  // A marker that was clamped or clipped still exists, so it counts as moved. Two cue points
  // moved, one clamped and one region clipped give 4.
  object["markers_moved"] = value([](const TrimPlan& p) {
    const MarkerMoves& m = p.metadata.moves;
    return m.cuePointsMoved + m.cuePointsClamped + m.loopsMoved + m.loopsClamped +
           m.regionsClipped + m.timeReferencesMoved;
  });
  // Labels count on their own here, next to the cue points, loops and regions that are gone.
  object["markers_removed"] = value([](const TrimPlan& p) {
    const MarkerMoves& m = p.metadata.moves;
    return m.cuePointsRemoved + m.loopsRemoved + m.regionsRemoved + m.labelsRemoved;
  });
}

// The name functions answer with a null pointer where there is no code. It has to be caught here,
// because building a Json string from a null pointer is undefined behaviour.
Json CodeOrNull(const char* name) {
  return name != nullptr ? Json(name) : Json(nullptr);
}

// Null for a valid path, which "path" already gives exactly. Otherwise WriteLine replaces the bad
// bytes there, and this key keeps the real ones: an "a", the byte FF and ".wav" become
// "61ff2e776176".
Json PathBytes(const std::string& path) {
  return IsUtf8(path) ? Json(nullptr) : Json(HexBytes(path));
}

// An interrupted edit of the file: its journal, whether it was applied, and if not, why.
Json InterruptedEditObject(const std::optional<InterruptedEdit>& edit) {
  if (!edit) return nullptr;
  Json object;
  object["applied"] = edit->applied;
  object["undo"] = edit->undo;
  // A journal that is gone is reported as null even if its path is still known, so a reader is not
  // sent to a file that no longer exists.
  object["journal"] = edit->journalGone ? Json(nullptr) : TextOrNull(edit->journalPath);
  object["refusal"] = CodeOrNull(RefusalName(edit->refusal));
  object["reason"] = TextOrNull(RecoveryReason(*edit));
  object["recover_command"] = TextOrNull(RecoverCommand(*edit));
  return object;
}

void WriteLine(std::FILE* out, const Json& object) {
  // Indent -1 keeps the object on one line, and dump() escapes control characters, so a newline in
  // a path can't split it and %s meets no zero byte inside it. The replace handler matters for bad
  // UTF-8: the default one would throw and the line would be lost.
  const std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

// The edit an undo record keeps: what it did, when, in which run, and the space it takes.
void AddKeptEdit(Json& object, const UndoRecord* record, const Json& bytesKept) {
  // Without a record these three keys are null. The space is passed separately, since an undo
  // reports null for it and the list of undoable edits reports a number.
  object["edit"] = record != nullptr ? Json(record->summary) : Json(nullptr);
  object["edited_at"] = record != nullptr ? Json(IsoTime(record->head.editTime)) : Json(nullptr);
  object["run"] = record != nullptr ? Json(RunName(record->head.run)) : Json(nullptr);
  object["bytes_kept"] = bytesKept;
}

}  // namespace

const char* UndoOutcomeName(RestoreOutcome outcome) {
  switch (outcome) {
    case RestoreOutcome::kRestored:
      return "undone";
    case RestoreOutcome::kRecovered:
      return "recovered";
    case RestoreOutcome::kNothingKept:
      return "nothing_kept";
    case RestoreOutcome::kRefused:
      return "refused";
    case RestoreOutcome::kBusy:
      return "busy";
    case RestoreOutcome::kFailed:
      return "failed";
    case RestoreOutcome::kUnchanged:
      return "unchanged";
  }
  // Reached only by a value that has no case above.
  return "";
}

void JsonReport::UndoFinished(const RestoreResult& result, const std::vector<std::string>& lines) {
  // The same two outcomes that Undone() in undo_command.cpp accepts. The two tests must agree, or
  // the counts of the summary would contradict the exit status.
  const bool undone =
      result.outcome == RestoreOutcome::kRestored || result.outcome == RestoreOutcome::kRecovered;
  // The conditional picks the counter itself, so exactly one of the two goes up per call. Files
  // with nothing kept or left unchanged land in notUndone_.
  ++(undone ? undone_ : notUndone_);
  Json object;
  object["type"] = "undo";
  object["path"] = result.path;
  object["path_bytes"] = PathBytes(result.path);
  object["outcome"] = UndoOutcomeName(result.outcome);
  object["reason"] = TextOrNull(result.reason);
  // A record used up by its undo keeps nothing any more.
  AddKeptEdit(object, result.record.path.empty() ? nullptr : &result.record, nullptr);
  object["lines"] = lines;
  WriteLine(out_, object);
}

void JsonReport::UndoSummary(int exitStatus) {
  Json object;
  object["type"] = "undo_summary";
  // The sum of the UndoFinished calls. A file that a stopped run did not reach is in none of the
  // three figures.
  object["files"] = undone_ + notUndone_;
  object["undone"] = undone_;
  object["not_undone"] = notUndone_;
  object["exit_status"] = exitStatus;
  WriteLine(out_, object);
}

// Leaves the undo counters alone, so listing records does not show up in an undo summary.
void JsonReport::Undoable(const ListedUndoRecord& listed) {
  Json object;
  object["type"] = "undoable";
  object["path"] = listed.record.path;
  object["path_bytes"] = PathBytes(listed.record.path);
  AddKeptEdit(object, &listed.record, Json(listed.space));
  WriteLine(out_, object);
}

// Writes nothing. What is known only at the start is held here until Summary puts it in the last
// object.
void JsonReport::BatchStarted(const BatchStart& start) {
  preview_ = start.preview;
  unmatchedWords_ = start.unmatchedWords;
}

void JsonReport::FileFinished(const FileReport& result) {
  // Taken before the branch because both sorts of object carry the lines.
  const std::vector<std::string> lines = EntryTextOf(result).details;
  Json object;
  if (result.kind == EntryKind::kStateFolder) {
    // Not a file: the folder of the journals, and why none of them was looked at.
    object["type"] = "state_folder";
    object["path"] = result.path;
    object["path_bytes"] = PathBytes(result.path);
    object["refusal"] = RefusalName(result.refusal);
    object["reason"] = TextOrNull(ReasonOf(result));
    object["lines"] = lines;
    WriteLine(out_, object);
    return;
  }
  // Comes after the return above, so a state folder enters no figure of the summary. A file
  // without a plan adds 0.0 seconds; one that loses 22050 frames at 44100 Hz adds 0.5.
  counts_.Count(std::nullopt, result.outcome,
                result.plan ? Seconds(result.FramesRemoved(), result.plan->sampleRate) : 0.0,
                result.TakesRemnant());
  object["type"] = "file";
  object["path"] = result.path;
  object["path_bytes"] = PathBytes(result.path);
  object["outcome"] = OutcomeName(result.outcome);
  object["preview"] = result.preview;
  object["reason"] = TextOrNull(ReasonOf(result));
  object["refusal"] = CodeOrNull(RefusalName(result.refusal));
  object["detail"] = CodeOrNull(DetailName(result.detail.code));
  const bool failed = result.outcome == FileOutcome::kFailed;
  // An error code of 0 means there is no code to give, so a failed file can have a null code and
  // still have an error text.
  object["error_code"] = failed && result.errorCode != 0 ? Json(result.errorCode) : Json(nullptr);
  object["error_text"] = failed ? TextOrNull(result.errorText) : Json(nullptr);
  object["interrupted_edit"] = InterruptedEditObject(result.InterruptedEditTold());
  object["undo_kept"] = result.undo == UndoKeeping::kKept;
  object["undo_unavailable"] = TextOrNull(result.undoUnavailable);
  AddPlan(object, result.plan);
  object["lines"] = lines;
  WriteLine(out_, object);
}

// Has to run before Summary, which reads both values. Until then they hold their initial state.
void JsonReport::BatchEnded(const BatchEnd& end) {
  noFilesMatching_ = end.noFilesMatching;
  counts_.notProcessed = static_cast<int>(end.notProcessed);
}

void JsonReport::Summary(int exitStatus) {
  Json object;
  object["type"] = "summary";
  int files = 0;
  // One key per outcome, named as in the "outcome" of the file objects and written even when its
  // count is 0. "files" is the sum of these, so files that were not processed stay out of it.
  for (const FileOutcome outcome : kFileOutcomes) {
    object[OutcomeName(outcome)] = counts_.Of(outcome);
    files += counts_.Of(outcome);
  }
  object["files"] = files;
  object["not_processed"] = counts_.notProcessed;
  object["no_files_matching"] = noFilesMatching_;
  // An array even when every word matched: it is then empty, not null.
  object["unmatched_words"] = unmatchedWords_;
  object["preview"] = preview_;
  object["seconds_removed"] = counts_.secondsRemoved;
  object["remnant_files"] = counts_.remnantFiles + counts_.previewRemnantFiles;
  object["exit_status"] = exitStatus;
  WriteLine(out_, object);
}

}  // namespace quorvel
