// SPDX-License-Identifier: MIT
// "Undo last run" in the window: every file of the last run that changed a file is given back,
// or its entry says why not; the command is offered only when the last run has something to
// give back, says why when it has not, and runs on the job's thread as a run does.

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "gui/main_window.h"
#include "gui/processing_log.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;
using test::EntryText;
using test::EntryTitles;

// What an undo of the song of WriteSong says it gave back: the edit of a run with the window's
// settings (2-second scans, truncation), whatever the time of the edit.
bool SaysItGaveBackTheSong(const QTreeWidgetItem* entry, const std::string& name) {
  const std::string text = EntryText(entry);
  const std::string title = name + " - Undone.\n  Given back as it was before its edit of ";
  const std::string edit = " (Cut 0.02s at the start, 0.01s at the end, truncated).\n";
  return text.starts_with(title) && text.ends_with(edit);
}

}  // namespace

class MainWindowUndoTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private:
  QString Status() const { return main_->findChild<QLabel*>("statusLabel")->text(); }
  QAction* Undo() const { return Action("undoLastRunAction"); }
  // The tooltip as it reads (the action's is rich text that the toolkit wraps).
  QString UndoToolTip() const {
    QTextDocument text;
    text.setHtml(Undo()->toolTip());
    return text.toPlainText();
  }
  // The tooltip that the menu bar shows over a command (empty: none).
  QString MenuBarToolTip(QAction* action) const {
    auto* bar = main_->findChild<QMenuBar*>("menuBar");
    const QPoint middle = bar->actionGeometry(action).center();
    QHelpEvent hover(QEvent::ToolTip, middle, bar->mapToGlobal(middle));
    QApplication::sendEvent(bar, &hover);
    QTextDocument text;
    text.setHtml(QToolTip::isVisible() ? QToolTip::text() : QString());
    return text.toPlainText();
  }
  std::string Song(const std::string& name) const { return test::WriteSong(dir_->File(name)); }
  void Run(const std::vector<std::string>& paths, const char* action = "startAction") {
    SetChosenFiles(paths);
    Action(action)->trigger();
    QVERIFY(WaitIdle());
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  // Ctrl+Z after a run of three files: the one cleaned is given back byte for byte, the one
  // changed since its edit is refused and left as it is, the one that needed nothing has nothing
  // to undo. Then the run has nothing left to give back.
  void UndoGivesBackTheFilesOfTheLastRun() {
    const std::string a = Song("a.wav");
    const std::string b = Song("b.wav");
    const std::string c = test::WriteTone(dir_->File("c.wav"));
    const Bytes original = test::ReadFileBytes(a);
    const Bytes tone = test::ReadFileBytes(c);
    Run({a, b, c});
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"a.wav - Done.", "b.wav - Done.", "c.wav - No silence found."}));
    QVERIFY(Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), QString("Give back the 2 files the last run changed, as they were "
                                    "before it"));
    std::ofstream(b, std::ios::binary | std::ios::app) << "xy";  // changed since its edit
    const Bytes changed = test::ReadFileBytes(b);

    QTest::keyClick(main_, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 6; }));
    QVERIFY(WaitIdle());
    QVERIFY(SaysItGaveBackTheSong(Tree()->topLevelItem(3), "a.wav"));
    QCOMPARE(EntryText(Tree()->topLevelItem(4)),
             "b.wav - Not undone!\n  Not given back: the file has changed since its edit (its "
             "size); nothing was written.\n");
    QCOMPARE(EntryText(Tree()->topLevelItem(5)),
             "c.wav - Nothing to undo.\n  The run did not change this file.\n");
    QCOMPARE(Tree()->topLevelItem(3)->toolTip(0), QString::fromStdString(a));
    QVERIFY(test::ReadFileBytes(a) == original);
    QVERIFY(test::ReadFileBytes(b) == changed);
    QVERIFY(test::ReadFileBytes(c) == tone);
    QCOMPARE(Status(), QString("1 undone, 1 not undone, 1 with nothing to undo"));
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(UndoToolTip(),
             QString("Nothing of the last run is left to give back. An undo can't itself be "
                     "undone: clean the files again to do the run again."));
    // The echo has the undo's entries as the log has them.
    QVERIFY(test::StreamText(window_->Echo()).find("c.wav - Nothing to undo.\n") !=
            std::string::npos);
  }

  // The last run is the latest that changed a file: previews and runs with nothing to do leave
  // it as it was. Undo is not offered while files are processed.
  void UndoIsOfferedOnlyWhenTheLastRunHasSomethingToGiveBack() {
    const QString noRun("No run of this window has changed a file yet.");
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), noRun);
    // The menu bar shows it, though the command is disabled; a command without a tooltip of its
    // own shows none.
    QCOMPARE(MenuBarToolTip(Action("optionsAction")), QString());
    QCOMPARE(MenuBarToolTip(Undo()), noRun);
    Run({Song("previewed.wav")}, "previewAction");
    Run({test::WriteTone(dir_->File("tone.wav"))});
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), noRun);

    const std::string a = Song("a.wav");
    Run({a});
    const QString giveBackA("Give back a.wav as it was before the last run");
    QVERIFY(Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), giveBackA);
    Run({Song("b.wav")}, "previewAction");
    Run({test::WriteTone(dir_->File("tone.wav"))});
    QVERIFY(Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), giveBackA);

    test::JobGate held("c.wav");
    main_->SetJobGate(held.Function());
    SetChosenFiles({Song("c.wav")});
    Action("startAction")->trigger();
    QVERIFY(held.WaitReached());
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), QString("Not while files are being processed; the run can be undone "
                                    "once it is over."));
    QTest::keyClick(main_, Qt::Key_Z, Qt::ControlModifier);  // does nothing meanwhile
    held.Release();
    QVERIFY(WaitIdle());
    QCOMPARE(UndoToolTip(), QString("Give back c.wav as it was before the last run"));
    QCOMPARE(Tree()->topLevelItemCount(), 6);
    // The context menu of the log has it too, beside "Clean now".
    QVERIFY(main_->Log().ContextMenu()->actions().contains(Undo()));
  }

  // With undo off the run's edits keep nothing, and the command says so.
  void ARunThatKeptNothingHasNothingToUndo() {
    main_->Settings().undoSpace = 0;
    Run({Song("a.wav")});
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), QString("The last run kept nothing to undo its edits: undo is off "
                                    "([Safety] UndoSpace is 0)."));
  }

  // The undo runs on the job's thread, file by file: Stop ends it before the next file, the log
  // names the files left, and a second undo gives them back.
  void StopEndsTheUndoAndTheRestIsUndoneLater() {
    const std::vector<std::string> paths = {Song("a.wav"), Song("b.wav"), Song("c.wav")};
    const Bytes original = test::ReadFileBytes(paths[0]);
    Run(paths);
    test::JobGate atFirst("a.wav");
    main_->SetJobGate(atFirst.Function());
    Undo()->trigger();
    QVERIFY(atFirst.WaitReached());
    QVERIFY(test::WaitFor([&] { return Status().startsWith("File 1 of 3"); }));
    QVERIFY(!Undo()->isEnabled());
    Action("stopAction")->trigger();
    atFirst.Release();
    QVERIFY(WaitIdle());
    QCOMPARE(EntryTitles(Tree()).mid(3),
             QStringList({"a.wav - Undone.", "Stopped - 2 files were not processed."}));
    QCOMPARE(EntryText(Tree()->topLevelItem(4)),
             "Stopped - 2 files were not processed.\n  " + paths[1] + "\n  " + paths[2] + "\n");
    QCOMPARE(Status(), QString("1 undone, 0 not undone, 2 not processed"));
    QVERIFY(test::ReadFileBytes(paths[1]) != original);
    QVERIFY(Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), QString("Give back the 2 files the last run changed, as they were "
                                    "before it"));

    main_->SetJobGate({});
    Undo()->trigger();
    QVERIFY(WaitIdle());
    QCOMPARE(EntryTitles(Tree()).mid(5), QStringList({"b.wav - Undone.", "c.wav - Undone."}));
    for (const std::string& path : paths) QVERIFY(test::ReadFileBytes(path) == original);
    QVERIFY(!Undo()->isEnabled());
  }

  // Closing during the undo lets the file in progress be given back, leaves the others as the
  // run made them, and then closes.
  void ClosingDuringTheUndoFinishesTheFileInProgress() {
    const std::vector<std::string> paths = {Song("a.wav"), Song("b.wav")};
    const Bytes original = test::ReadFileBytes(paths[0]);
    Run(paths);
    const Bytes cleaned = test::ReadFileBytes(paths[1]);
    test::JobGate atFirst("a.wav");
    main_->SetJobGate(atFirst.Function());
    Undo()->trigger();
    QVERIFY(atFirst.WaitReached());
    QVERIFY(!main_->close());
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(UndoToolTip(), QString("Not while the window closes."));
    atFirst.Release();
    QVERIFY(test::WaitFor([&] { return !main_->isVisible(); }));
    QVERIFY(test::ReadFileBytes(paths[0]) == original);
    QVERIFY(test::ReadFileBytes(paths[1]) == cleaned);
    QCOMPARE(EntryTitles(Tree()).mid(2),
             QStringList({"a.wav - Undone.", "Closing - 1 file was not processed."}));
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::MainWindowUndoTest)
#include "main_window_undo_test.moc"
