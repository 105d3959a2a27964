// SPDX-License-Identifier: MIT
// Which run "Undo last run" takes back without a window: the files of the latest run that changed
// a file, each with its edits, until an undo is done with them; a file that was busy or that an
// error stopped is tried again.

#include "gui/last_run_undo.h"

#include <QTest>
#include <string>
#include <vector>

#include "gui/status_texts.h"

namespace quorvel {
namespace {

using State = LastRunUndo::State;

FileReport Finished(const std::string& path, FileOutcome outcome,
                    UndoKeeping undo = UndoKeeping::kKept) {
  FileReport report;
  report.path = path;
  report.finished = true;
  report.outcome = outcome;
  report.undo = outcome == FileOutcome::kCleaned ? undo : UndoKeeping::kNone;
  return report;
}

RestoreResult Result(const std::string& path, RestoreOutcome outcome) {
  RestoreResult result;
  result.path = path;
  result.outcome = outcome;
  return result;
}

}  // namespace

class LastRunUndoTest : public QObject {
  Q_OBJECT

 private slots:
  // A file cleaned twice in the run has two edits to give back; a refused or previewed file is
  // no file of the run's; a later run that changed nothing leaves the run the last.
  void TheLastRunIsTheLatestThatChangedAFile() {
    LastRunUndo last;
    last.RunBegan(7);
    last.FileFinished(Finished("a.wav", FileOutcome::kCleaned));
    last.FileFinished(Finished("b.wav", FileOutcome::kNothingToDo));
    last.FileFinished(Finished("c.wav", FileOutcome::kRefused));
    last.FileFinished(Finished("d.wav", FileOutcome::kPreviewed));
    last.FileFinished(Finished("a.wav", FileOutcome::kCleaned));
    QCOMPARE(last.Now(), State::kNoRun);  // until the run is over
    last.RunEnded();
    last.RunBegan(8);
    last.FileFinished(Finished("e.wav", FileOutcome::kNothingToDo));
    last.RunEnded();
    QCOMPARE(last.Now(), State::kReady);
    QCOMPARE(last.Run(), uint64_t{7});
    QCOMPARE(last.FilesToUndo(), std::vector<FileOfRun>({{"a.wav", 2}, {"b.wav", 0}}));
    QCOMPARE(UndoLastRunToolTip(last), QString("Give back a.wav as it was before the last run"));
  }

  // A busy file and one that an error stopped are offered again, alone; a refused one and one
  // with nothing to undo are done with.
  void AnUndoIsDoneWithAFileUnlessItCanBeTriedAgain() {
    LastRunUndo last;
    last.RunBegan(7);
    for (const char* path : {"given.wav", "busy.wav", "failed.wav", "refused.wav", "twice.wav"}) {
      last.FileFinished(Finished(path, FileOutcome::kCleaned));
    }
    last.FileFinished(Finished("twice.wav", FileOutcome::kCleaned));
    last.RunEnded();
    last.Undone(Result("given.wav", RestoreOutcome::kRestored));
    last.Undone(Result("busy.wav", RestoreOutcome::kBusy));
    last.Undone(Result("failed.wav", RestoreOutcome::kFailed));
    last.Undone(Result("refused.wav", RestoreOutcome::kRefused));
    last.Undone(Result("twice.wav", RestoreOutcome::kRestored));
    QCOMPARE(last.FilesToUndo(),
             std::vector<FileOfRun>({{"busy.wav", 1}, {"failed.wav", 1}, {"twice.wav", 1}}));
    QCOMPARE(UndoLastRunToolTip(last),
             QString("Give back the 3 files the last run changed, as they were before it"));
    last.Undone(Result("busy.wav", RestoreOutcome::kRestored));
    last.Undone(Result("failed.wav", RestoreOutcome::kNothingKept));
    last.Undone(Result("twice.wav", RestoreOutcome::kRecovered));
    QCOMPARE(last.Now(), State::kUndone);
    QVERIFY(last.FilesToUndo().empty());
  }

  // Edits that kept nothing leave nothing to undo; the tooltip tells undo off from the rest.
  void EditsThatKeptNothingHaveNothingToUndo() {
    LastRunUndo last;
    last.RunBegan(7);
    last.FileFinished(Finished("a.wav", FileOutcome::kCleaned, UndoKeeping::kOff));
    last.RunEnded();
    QCOMPARE(last.Now(), State::kNothingKept);
    QCOMPARE(UndoLastRunToolTip(last), QString("The last run kept nothing to undo its edits: undo "
                                               "is off ([Safety] UndoSpace is 0)."));
    last.RunBegan(8);
    last.FileFinished(Finished("a.wav", FileOutcome::kCleaned, UndoKeeping::kOff));
    last.FileFinished(Finished("b.wav", FileOutcome::kCleaned, UndoKeeping::kUnavailable));
    last.RunEnded();
    QCOMPARE(last.Now(), State::kNothingKept);
    QCOMPARE(UndoLastRunToolTip(last),
             QString("The last run's edits can't be undone; their entries say why."));
    // A run with one edit kept can be undone; the others are named, for their entries.
    last.RunBegan(9);
    last.FileFinished(Finished("a.wav", FileOutcome::kCleaned, UndoKeeping::kUnavailable));
    last.FileFinished(Finished("b.wav", FileOutcome::kCleaned));
    last.RunEnded();
    QCOMPARE(last.Now(), State::kReady);
    QCOMPARE(last.FilesToUndo(), std::vector<FileOfRun>({{"a.wav", 1}, {"b.wav", 1}}));
    QCOMPARE(UndoLastRunToolTip(last), QString("Give back b.wav as it was before the last run"));
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::LastRunUndoTest)
#include "last_run_undo_test.moc"
