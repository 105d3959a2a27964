// SPDX-License-Identifier: MIT
// Start-up and the batch run in the window.

#include "gui/start_up.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "batch/batch_run.h"
#include "gui/main_window.h"
#include "gui/options_dialog.h"
#include "gui_test_support.h"
#include "settings/trim_settings.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::EntryTitles;

// Scan windows of 2 s so that the fixtures can be small, and end silence that shows in the log.
const char* const kSettingsFile =
    "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n[Norm]\nEndSilenceLength=1\n";

}  // namespace

class StartUpTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::WorkDir> dir_;
  std::FILE* echo_ = nullptr;
  // Every message box is answered, so that none can stall a test; the boxes a test does not
  // take from it are a failure.
  std::unique_ptr<test::ModalCatcher> boxes_;
  StartUpWindows windows_;

  QTreeWidget* Tree() const { return windows_.mainWindow->findChild<QTreeWidget*>("logTree"); }

  void Start(std::vector<std::string> words) {
    windows_ = CreateMainWindows(ReadCommandLine(words), echo_);
    windows_.mainWindow->show();
  }

  void WriteSettings() {
    test::WriteFileBytes(
        dir_->File("Quorvel.ini"),
        std::vector<uint8_t>(kSettingsFile, kSettingsFile + strlen(kSettingsFile)));
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() {
    dir_ = std::make_unique<test::WorkDir>();
    echo_ = std::tmpfile();
    boxes_ = std::make_unique<test::ModalCatcher>();
  }

  void cleanup() {
    const size_t unexpectedBoxes = boxes_->boxes.size();
    boxes_.reset();
    windows_ = {};
    std::fclose(echo_);
    dir_.reset();
    QCOMPARE(unexpectedBoxes, size_t{0});
  }

  // The main window first, then the hidden Options dialog, which has loaded the settings file;
  // nothing runs before the window is shown.
  void CreatesTheWindowsInOrderAndLoadsTheSettings() {
    WriteSettings();
    test::WriteSong(dir_->File("song.wav"));
    windows_ = CreateMainWindows(ReadCommandLine({"-x", "*.wav"}), echo_);
    QCOMPARE(windows_.mainWindow->windowTitle(), QString("Quorvel ZOZ - v1.01 Kd 1999"));
    QCOMPARE(QCoreApplication::applicationName(), QString("Quorvel ZOZ"));
    QVERIFY(windows_.optionsDialog != nullptr);
    QCOMPARE(windows_.optionsDialog->parent(), windows_.mainWindow.get());
    QVERIFY(!windows_.optionsDialog->isVisible());
    QVERIFY(!windows_.mainWindow->isVisible());
    QCOMPARE(windows_.mainWindow->Settings().trimBeginLengthScan, 2);
    QCOMPARE(windows_.mainWindow->Settings().endSilenceLength, 1);
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(Tree()->topLevelItemCount(), 0);
    QVERIFY(!windows_.mainWindow->JobRunning());

    windows_.mainWindow->show();
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 2; }));
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    // The batch ran with the loaded settings: 2 s windows, 0.1 s of end silence.
    QCOMPARE(EntryTitles(Tree()), QStringList({"Batch processing *.wav", "song.wav - Done."}));
    QCOMPARE(Tree()->topLevelItem(1)->child(3)->text(0),
             QString("WAV size has been increased (4410 zero-samples added)."));
    QVERIFY(windows_.mainWindow->isVisible());
  }

  void WithoutWordsNoBatchRuns() {
    test::WriteSong(dir_->File("song.wav"));
    std::vector<test::ModalCatcher::Box>& boxes = boxes_->boxes;
    Start({});
    QVERIFY(test::ProcessQueuedWork());  // the first idle moment has come and gone
    QCOMPARE(Tree()->topLevelItemCount(), 0);
    QVERIFY(!windows_.mainWindow->JobRunning());
    QVERIFY(boxes.empty());
    QVERIFY(windows_.mainWindow->isVisible());
  }

  // The batch of "-N -C *.wav": every match, then the window closes by itself; the log echo
  // has written every entry.
  void BatchClosesTheWindowAtTheEnd() {
    WriteSettings();
    test::WriteSong(dir_->File("a.wav"));
    test::WriteSong(dir_->File("b.wav"));
    Start({"-N", "-C", "*.wav"});
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->isVisible(); }));
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"Batch processing *.wav", "a.wav - Done.", "b.wav - Done."}));
    QCOMPARE(Tree()->topLevelItem(0)->child(0)->text(0),
             QString("options: trim begin - trim end - compact - truncate - normalize."));
    QVERIFY(windows_.mainWindow->Settings().normalize &&
            windows_.mainWindow->Settings().compactFile);
    const std::string echoed = test::StreamText(echo_);
    QVERIFY(echoed.starts_with(
        "Batch processing *.wav\n  options: trim begin - trim end - compact - truncate - "
        "normalize.\na.wav - Done.\n"));
    QVERIFY(echoed.find("\nb.wav - Done.\n") != std::string::npos);
  }

  // With -x the window stays, and what is dropped afterwards uses the batch's settings.
  void BatchWithStayOpenKeepsTheWindow() {
    WriteSettings();
    test::WriteSong(dir_->File("a.wav"));
    Start({"-x", "-C", "*.wav"});
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 2; }));
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());  // what the batch's end queued has run
    QVERIFY(windows_.mainWindow->isVisible());
    QVERIFY(windows_.mainWindow->Settings().compactFile);
  }

  // The file manager's entry: the files as a drop takes them, with the loaded settings (no
  // switch counts, no batch entry), and the window stays open.
  void OpenTakesTheFilesAsADrop() {
    WriteSettings();
    test::WriteSong(dir_->File("a?.wav"));
    test::WriteSong(dir_->File("a1.wav"));
    const std::vector<uint8_t> other = test::ReadFileBytes(dir_->File("a1.wav"));
    Start({"-N", "--open", "a?.wav"});
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 1; }));
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(EntryTitles(Tree()), QStringList({"a?.wav - Done."}));
    QVERIFY(!windows_.mainWindow->Settings().normalize);
    QVERIFY(windows_.mainWindow->isVisible());
    QVERIFY(test::ReadFileBytes(dir_->File("a1.wav")) == other);
    QCOMPARE(windows_.mainWindow->ExitStatus(), 0);
  }

  // The file manager's "Preview with Quorvel": the window previews the files with the loaded
  // settings, writes nothing and stays open, the previews ready for "Clean now".
  void OpenWithDryRunPreviewsTheFiles() {
    WriteSettings();
    test::WriteSong(dir_->File("a.wav"));
    const std::vector<uint8_t> before = test::ReadFileBytes(dir_->File("a.wav"));
    Start({"--open", "--dry-run", "a.wav"});
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 1; }));
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(EntryTitles(Tree()), QStringList({"a.wav - Preview - would be cleaned."}));
    QVERIFY(windows_.mainWindow->isVisible());
    QVERIFY(test::ReadFileBytes(dir_->File("a.wav")) == before);
    Tree()->topLevelItem(0)->setSelected(true);
    QVERIFY(windows_.mainWindow->findChild<QAction*>("cleanNowAction")->isEnabled());
  }

  // A batch that ends the program tells how it went in the exit status.
  void BatchExitStatusTellsOfRefusals() {
    WriteSettings();
    test::WriteSong(dir_->File("a.wav"));
    test::WriteFileBytes(dir_->File("bad.wav"), {'n', 'o'});
    Start({"*.wav"});
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->isVisible(); }));
    QCOMPARE(windows_.mainWindow->ExitStatus(), 1);
  }

  void BatchWithoutMatchesStaysOpen() {
    Start({"*.wav"});
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 2; }));
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(EntryTitles(Tree()), QStringList({"Batch processing *.wav",
                                               "No files matching - batch processing aborted."}));
    QVERIFY(windows_.mainWindow->isVisible());
    QCOMPARE(test::StreamText(echo_),
             std::string("Batch processing *.wav\n  options: trim begin - trim end -  no compact "
                         "- truncate -  no normalize.\n"
                         "No files matching - batch processing aborted.\n"));
  }

  // A bad command line: the help box (title "Error", one "OK"), nothing logged, the window stays.
  void BadCommandLineShowsTheHelpBox() {
    struct Case {
      std::vector<std::string> words;
      QString firstLine;
    };
    for (const Case& c :
         {Case{{"-q", "*.wav"}, "****** Quorvel batch error: Unknown parameter \"q\""},
          Case{{"-N"}, "****** Quorvel batch error: invalid number of parameters."}}) {
      std::vector<test::ModalCatcher::Box>& boxes = boxes_->boxes;
      Start(c.words);
      QVERIFY(test::WaitFor([&] { return !boxes.empty(); }));
      QCOMPARE(boxes[0].title, QString("Error"));
      QCOMPARE(boxes[0].icon, QMessageBox::Critical);
      QCOMPARE(boxes[0].buttons, QString("OK"));
      const QString text = boxes[0].text;
      QVERIFY2(text.startsWith(c.firstLine + "\n\nCommand line options:\n-b\tNo trimming"),
               qPrintable(text));
      QVERIFY(text.endsWith("Example of valid command line: \"quorvel -N -C *.wav\""));
      QVERIFY(test::ProcessQueuedWork());
      QCOMPARE(Tree()->topLevelItemCount(), 0);
      QVERIFY(windows_.mainWindow->isVisible());
      QCOMPARE(boxes.size(), size_t{1});
      boxes.clear();
    }
  }

  // An I/O error ends the batch with the error box; the window stays open even without -x. One
  // file at a time (-j1), as the test reaches into a file's scan.
  void BatchIoErrorShowsTheErrorAndStaysOpen() {
    WriteSettings();
    test::WriteSong(dir_->File("a.wav"));
    test::WriteSong(dir_->File("b.wav"));
    test::WriteSong(dir_->File("c.wav"));
    // b.wav loses its audio while its scan is under way.
    test::JobGate shrinker("b.wav", "Searching for silence",
                           [&] { std::filesystem::resize_file(dir_->File("b.wav"), 100); });
    std::vector<test::ModalCatcher::Box>& boxes = boxes_->boxes;
    windows_ = CreateMainWindows(ReadCommandLine({"-j1", "*.wav"}), echo_);
    windows_.mainWindow->SetJobGate(shrinker.Function());
    shrinker.Release();
    windows_.mainWindow->show();
    QVERIFY(test::WaitFor([&] { return !boxes.empty(); }));
    QCOMPARE(boxes[0].title, QString("Quorvel ZOZ"));
    QCOMPARE(boxes[0].text, QString("b.wav: Read beyond end of file"));
    boxes.clear();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(EntryTitles(Tree()), QStringList({"Batch processing *.wav", "a.wav - Done.",
                                               "b.wav - Read beyond end of file"}));
    QCOMPARE(std::filesystem::file_size(dir_->File("c.wav")), uintmax_t{44 + 4 * 201500});
    QVERIFY(windows_.mainWindow->isVisible());
  }

  // Stop during a batch that would close the window at its end: the window stays, the log says
  // how many files were left, and the exit status tells of them. One file at a time (-j1), so
  // that the others are not under way yet.
  void StopDuringTheBatchKeepsTheWindow() {
    WriteSettings();
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) test::WriteSong(dir_->File(name));
    windows_ = CreateMainWindows(ReadCommandLine({"-j1", "*.wav"}), echo_);
    test::JobGate atFirst("a.wav");
    windows_.mainWindow->SetJobGate(atFirst.Function());
    windows_.mainWindow->show();
    QVERIFY(atFirst.WaitReached());
    const QLabel* status = windows_.mainWindow->findChild<QLabel*>("statusLabel");
    QVERIFY(test::WaitFor([&] { return status->text().startsWith("File 1 of 3"); }));
    windows_.mainWindow->RequestStop();
    atFirst.Release();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(windows_.mainWindow->isVisible());
    QCOMPARE(EntryTitles(Tree()), QStringList({"Batch processing *.wav", "a.wav - Done.",
                                               "Stopped - 2 files were not processed."}));
    // The batch's files that the stop left are counted with the run's.
    QCOMPARE(status->text(), QString("1 cleaned, 0 with nothing to do, 0 refused, 0 failed, 2 not "
                                     "processed - 0.03s of audio removed"));
    QCOMPARE(windows_.mainWindow->ExitStatus(), 1);
    QCOMPARE(std::filesystem::file_size(dir_->File("c.wav")), uintmax_t{44 + 4 * 201500});
  }

  // -j3: the batch runs three files at a time in the window, while the log shows them in their
  // order as one at a time would.
  void TheBatchTakesItsWorkers() {
    WriteSettings();
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
    for (const std::string& name : names) test::WriteSong(dir_->File(name));
    windows_ = CreateMainWindows(ReadCommandLine({"-j3", "-x", "*.wav"}), echo_);
    test::JobGate atSecond("b.wav");
    windows_.mainWindow->SetJobGate(atSecond.Function());
    windows_.mainWindow->show();
    QVERIFY(atSecond.WaitReached());
    // While the log is held at b.wav, the workers edit the files after it.
    QVERIFY(test::WaitFor(
        [&] { return std::filesystem::file_size(dir_->File("d.wav")) != 44 + 4 * 201500; }));
    atSecond.Release();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QStringList titles = {"Batch processing *.wav"};
    for (const std::string& name : names) titles << QString::fromStdString(name + " - Done.");
    QCOMPARE(EntryTitles(Tree()), titles);
    QCOMPARE(windows_.mainWindow->ExitStatus(), 0);
  }

  // Closing while the batch runs: the current file is finished and no further match is touched
  // (one file at a time: -j1).
  void CloseDuringTheBatchStopsAfterTheCurrentFile() {
    WriteSettings();
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) test::WriteSong(dir_->File(name));
    windows_ = CreateMainWindows(ReadCommandLine({"-j1", "-x", "*.wav"}), echo_);
    test::JobGate atFirst("a.wav");
    windows_.mainWindow->SetJobGate(atFirst.Function());
    windows_.mainWindow->show();
    QVERIFY(atFirst.WaitReached());  // inside the first file's job
    windows_.mainWindow->close();
    QVERIFY(windows_.mainWindow->isVisible());
    atFirst.Release();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->isVisible(); }));
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(!windows_.mainWindow->JobRunning());
    QCOMPARE(EntryTitles(Tree()), QStringList({"Batch processing *.wav", "a.wav - Done.",
                                               "Closing - 2 files were not processed."}));
    QCOMPARE(Tree()->topLevelItem(2)->child(0)->text(0),
             QString("the last 2 of the batch of the command line"));
    QCOMPARE(std::filesystem::file_size(dir_->File("b.wav")), uintmax_t{44 + 4 * 201500});
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::StartUpTest)
#include "start_up_test.moc"
