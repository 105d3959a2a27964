// SPDX-License-Identifier: MIT
// The window following the work: stop, outcomes and summary, the log following the entry in
// progress, keyboard, and the log's context menu.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "gui/main_window.h"
#include "gui/options_dialog.h"
#include "gui/processing_log.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::EntryText;
using test::EntryTitles;

}  // namespace

class MainWindowWorkTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private:
  QString Status() const { return main_->findChild<QLabel*>("statusLabel")->text(); }
  std::string Song(const std::string& name) const { return test::WriteSong(dir_->File(name)); }
  void Start(const std::vector<std::string>& paths) {
    SetChosenFiles(paths);
    Action("startAction")->trigger();
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  // Stop ends the queue after the file in progress; the log names the files left alone, and
  // the status bar sums the run up.
  void StopEndsTheQueueAfterTheCurrentFile() {
    const std::string second = Song("second.wav");
    const std::string third = Song("third.wav");
    test::JobGate atFirst("first.wav");
    main_->SetJobGate(atFirst.Function());
    Start({Song("first.wav"), second, third});
    QVERIFY(atFirst.WaitReached());
    QVERIFY(test::WaitFor([&] { return Status().startsWith("File 1 of 3"); }));
    QVERIFY(Action("stopAction")->isEnabled());
    Action("stopAction")->trigger();
    QVERIFY(!Action("stopAction")->isEnabled());
    atFirst.Release();
    QVERIFY(WaitIdle());
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"first.wav - Done.", "Stopped - 2 files were not processed."}));
    QCOMPARE(EntryText(Tree()->topLevelItem(1)),
             "Stopped - 2 files were not processed.\n  " + second + "\n  " + third + "\n");
    QCOMPARE(std::filesystem::file_size(second), uintmax_t{44 + 4 * 201500});
    QCOMPARE(Status(), QString("1 cleaned, 0 with nothing to do, 0 refused, 0 failed, 2 not "
                               "processed - 0.03s of audio removed"));
    QVERIFY(main_->isVisible());
  }

  // Settings confirmed in Options while a file runs apply from the next file on; the dialog does
  // not pause the job.
  void SettingsConfirmedDuringAFileApplyFromTheNext() {
    auto* options = new OptionsDialog(main_->Settings(), main_);
    main_->SetOptionsDialog(options);
    test::JobGate atFirst("a.wav");
    main_->SetJobGate(atFirst.Function());
    Start({Song("a.wav"), Song("b.wav")});
    QVERIFY(atFirst.WaitReached());
    test::ModalCatcher confirm([&](QWidget* dialog) {
      if (dialog != options) return;
      options->findChild<QCheckBox*>("normalizeCheck")->click();
      options->findChild<QPushButton*>("okButton")->click();
    });
    Action("optionsAction")->trigger();
    QVERIFY(main_->Settings().normalize);
    atFirst.Release();
    QVERIFY(WaitIdle());
    const auto normalized = [&](int entry) {
      return EntryText(Tree()->topLevelItem(entry)).find("WAV has been normalized") !=
             std::string::npos;
    };
    QVERIFY(!normalized(0));
    QVERIFY(normalized(1));
  }

  // Esc while a job runs asks first: "no" lets the queue go on, "yes" stops it. Idle, it closes.
  void EscapeAsksBeforeItStops() {
    for (const bool answer : {false, true}) {
      int asked = 0;
      main_->SetStopQuestion([&](QWidget* parent) {
        ++asked;
        [&] { QCOMPARE(parent, main_); }();
        return answer;
      });
      test::JobGate atFirst("a.wav");
      main_->SetJobGate(atFirst.Function());
      // Through the log, so that it forgets its current entry as well (the window is idle).
      main_->Log().Clear();
      Start({Song("a.wav"), Song("b.wav")});
      QVERIFY(atFirst.WaitReached());
      QTest::keyClick(Tree(), Qt::Key_Escape);
      QCOMPARE(asked, 1);
      atFirst.Release();
      QVERIFY(WaitIdle());
      QCOMPARE(EntryTitles(Tree()).size(), 2);
      QCOMPARE(EntryTitles(Tree())[1],
               answer ? QString("Stopped - 1 file was not processed.") : QString("b.wav - Done."));
      QVERIFY(main_->isVisible());
    }
    QTest::keyClick(Tree(), Qt::Key_Escape);
    QVERIFY(!main_->isVisible());
  }

  // Each entry shows its outcome; the summary counts them and adds up the audio removed.
  void OutcomesAndTheSummary() {
    const std::string readOnly = Song("read only.wav");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    std::filesystem::create_directory(dir_->File("folder.wav"));
    Start({Song("song.wav"), test::WriteTone(dir_->File("tone.wav")), readOnly, Song("other.wav"),
           dir_->File("folder.wav")});
    QVERIFY(test::WaitFor([&] { return !main_->JobRunning() && !window_->Boxes().empty(); }));
    window_->Boxes().clear();
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"song.wav - Done.", "tone.wav - No silence found.",
                          "read only.wav - Can't process read-only files!.", "other.wav - Done.",
                          "folder.wav - File access denied"}));
    const std::vector<FileOutcome> expected = {FileOutcome::kCleaned, FileOutcome::kNothingToDo,
                                               FileOutcome::kRefused, FileOutcome::kCleaned,
                                               FileOutcome::kFailed};
    for (int i = 0; i < 5; ++i) {
      const QTreeWidgetItem* entry = Tree()->topLevelItem(i);
      QCOMPARE(static_cast<FileOutcome>(entry->data(0, kOutcomeRole).toInt()), expected[i]);
      QVERIFY(!entry->icon(0).isNull());
    }
    QVERIFY(Tree()->topLevelItem(4)->font(0).bold());
    QCOMPARE(Tree()->topLevelItem(0)->toolTip(0), QString::fromStdString(dir_->File("song.wav")));
    QCOMPARE(Status(), QString("2 cleaned, 1 with nothing to do, 1 refused, 1 failed - 0.07s of "
                               "audio removed"));
  }

  // An edit recovered at start-up, or left as it was, gets its icon and its count.
  void RecoveredEntriesAreCountedWithTheirIcon() {
    for (const FileOutcome outcome : {FileOutcome::kRecovered, FileOutcome::kNotRecovered}) {
      FileReport report = test::FinishedReport(test::BegunReport(dir_->File("a.wav")), outcome);
      report.kind = EntryKind::kJournal;
      InterruptedEdit edit;
      edit.journalPath = "/state/a.journal";
      edit.applied = outcome == FileOutcome::kRecovered;
      edit.refusal = edit.applied ? RefusalCode::kNone : RefusalCode::kJournalBusy;
      report.interruptedEdits = {edit};
      test::TellEntry(*main_, report);
    }
    QCOMPARE(EntryTitles(Tree()), QStringList({"a.wav - Recovered.", "a.wav - Not recovered!"}));
    for (const int i : {0, 1}) {
      const QTreeWidgetItem* entry = Tree()->topLevelItem(i);
      QVERIFY(!entry->icon(0).isNull());
      QCOMPARE(static_cast<FileOutcome>(entry->data(0, kOutcomeRole).toInt()),
               i == 0 ? FileOutcome::kRecovered : FileOutcome::kNotRecovered);
    }
    QVERIFY2(Status().contains(", 1 recovered, 1 not recovered - "), qPrintable(Status()));
  }

  // The log keeps the entry in progress in view, unless the user has scrolled away.
  void TheLogFollowsTheWorkUnlessScrolledAway() {
    main_->resize(400, 220);
    std::vector<std::string> junk;
    for (int i = 0; i < 40; ++i) {
      junk.push_back(dir_->File("junk" + std::to_string(100 + i) + ".wav"));
      test::WriteFileBytes(junk.back(), std::vector<uint8_t>(64, 'x'));
    }
    Start(junk);
    QVERIFY(WaitIdle());
    QScrollBar* bar = Tree()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    Start(junk);
    QVERIFY(WaitIdle());
    QCOMPARE(Tree()->topLevelItemCount(), 80);
    QCOMPARE(bar->value(), 0);
  }

  // Tab reaches the log; the arrow keys move through it and open and close an entry.
  void TheKeyboardExpandsAnEntry() {
    Start({Song("a.wav"), Song("b.wav")});
    QVERIFY(WaitIdle());
    main_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main_));
    QTest::keyClick(main_, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Tree());
    QTest::keyClick(Tree(), Qt::Key_Down);
    QTest::keyClick(Tree(), Qt::Key_Down);
    QCOMPARE(Tree()->currentItem(), Tree()->topLevelItem(1));
    QTest::keyClick(Tree(), Qt::Key_Right);
    QVERIFY(Tree()->topLevelItem(1)->isExpanded());
    QTest::keyClick(Tree(), Qt::Key_Left);
    QVERIFY(!Tree()->topLevelItem(1)->isExpanded());
  }

  // Copy takes the selected entries (or all), Save writes the same text, Clear empties the log
  // but is refused while a job runs.
  void CopySaveAndClearTheLog() {
    Start({Song("a.wav"), Song("b.wav")});
    QVERIFY(WaitIdle());
    ProcessingLog& log = main_->Log();
    log.CopyToClipboard();
    QCOMPARE(QApplication::clipboard()->text().toStdString(),
             test::SongEntryText("a.wav") + test::SongEntryText("b.wav"));
    Tree()->topLevelItem(1)->child(0)->setSelected(true);
    log.CopyToClipboard();
    QCOMPARE(QApplication::clipboard()->text().toStdString(), test::SongEntryText("b.wav"));

    const QString saved = QString::fromStdString(dir_->File("log.txt"));
    log.SetSavePathChooser([&](QWidget*) { return saved; });
    log.SaveAsText();
    const auto bytes = test::ReadFileBytes(saved.toStdString());
    QCOMPARE(std::string(bytes.begin(), bytes.end()), test::SongEntryText("b.wav"));

    test::JobGate atC("c.wav");
    main_->SetJobGate(atC.Function());
    Start({Song("c.wav")});
    QVERIFY(atC.WaitReached());
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 3; }));
    log.Clear();
    QCOMPARE(Tree()->topLevelItemCount(), 3);
    atC.Release();
    QVERIFY(WaitIdle());
    log.Clear();
    QCOMPARE(Tree()->topLevelItemCount(), 0);
    QVERIFY(!log.ContextMenu()->actions().isEmpty());
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::MainWindowWorkTest)
#include "main_window_work_test.moc"
