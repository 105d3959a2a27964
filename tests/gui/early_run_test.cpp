// SPDX-License-Identifier: MIT
// The command line's run begun before the window: whether the window comes before or after its
// first file ends, the log, the pictures, the counts, the echo and the exit status are those of a
// run the window began itself; a stop or a close before the window took it holds; the files of
// --open follow "Preview drops".

#include "gui/early_run.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "gui/ends_picture_delegate.h"
#include "gui/main_window.h"
#include "gui/start_up.h"
#include "gui_test_support.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::EntryText;
using test::EntryTitles;

// Scan windows of 2 s so that the fixtures can be small.
const char* const kSettingsFile = "[Trim]\nTrimBeginLengthScan=2\nTrimEndLengthScan=2\n";
// A song of WriteSong as it is before any run.
constexpr uintmax_t kSongBytes = 44 + 4 * 201500;

// When the window comes, against the command line's run.
enum class WindowComes {
  kFirst,                // the window begins the run itself, at its first idle moment
  kBeforeFirstFileEnds,  // the run is held at its first file's entry
  kAfterFirstFileEnds,   // the run is held at its second file's entry
};

// What a run left: the log (with the number of pictures of each entry), the status bar, the echo,
// the exit status, whether the window is still open, and the files.
struct RunResult {
  std::vector<std::string> entries;
  std::vector<int> pictures;
  QString status;
  std::string echo;
  int exitStatus = -1;
  bool open = false;
  std::vector<std::vector<uint8_t>> files;
};

int PicturesOf(const QTreeWidgetItem* entry) {
  int pictures = 0;
  for (int i = 0; i < entry->childCount(); ++i) {
    if (entry->child(i)->data(0, kEndsPictureRole).isValid()) ++pictures;
  }
  return pictures;
}

}  // namespace

class EarlyRunTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::WorkDir> dir_;
  std::FILE* echo_ = nullptr;
  std::unique_ptr<test::ModalCatcher> boxes_;
  std::unique_ptr<EarlyRun> early_;
  StartUpWindows windows_;

  QTreeWidget* Tree() const { return windows_.mainWindow->findChild<QTreeWidget*>("logTree"); }
  QString Status() const { return windows_.mainWindow->findChild<QLabel*>("statusLabel")->text(); }

  void WriteFiles(const std::vector<std::string>& songs) {
    test::WriteFileBytes(
        dir_->File("Quorvel.ini"),
        std::vector<uint8_t>(kSettingsFile, kSettingsFile + std::strlen(kSettingsFile)));
    for (const std::string& name : songs) test::WriteSong(dir_->File(name));
  }

  // The run begun before the window, held at `heldAt` by a gate; the window is made, and shown
  // when `show` says so, once the gate is reached.
  void StartEarly(const std::vector<std::string>& words, const std::string& heldAt,
                  test::JobGate& gate, bool previewDrops = false) {
    const CommandLine command = ReadCommandLine(words);
    early_ = std::make_unique<EarlyRun>(command, LoadSettingsFile(), previewDrops);
    early_->SetJobGate(gate.Function());
    early_->Start(false);
    QVERIFY(heldAt.empty() || gate.WaitReached());
    windows_ = CreateMainWindows(command, echo_, early_.get());
  }

  RunResult Run(const std::vector<std::string>& words, WindowComes comes,
                const std::vector<std::string>& files) {
    const char* const heldAt = comes == WindowComes::kBeforeFirstFileEnds ? "a.wav" : "bad.wav";
    test::JobGate gate(heldAt);
    if (comes == WindowComes::kFirst) {
      windows_ = CreateMainWindows(ReadCommandLine(words), echo_);
      gate.Release();
    } else {
      StartEarly(words, heldAt, gate);
    }
    windows_.mainWindow->show();
    // The window takes the run while it is still held there.
    if (!test::ProcessQueuedWork()) return {};
    gate.Release();
    test::WaitFor([&] { return !windows_.mainWindow->isVisible(); });
    test::ProcessQueuedWork();
    RunResult result;
    for (int i = 0; i < Tree()->topLevelItemCount(); ++i) {
      result.entries.push_back(EntryText(Tree()->topLevelItem(i)));
      result.pictures.push_back(PicturesOf(Tree()->topLevelItem(i)));
    }
    result.status = Status();
    result.echo = test::StreamText(echo_);
    result.exitStatus = windows_.mainWindow->ExitStatus();
    result.open = windows_.mainWindow->isVisible();
    for (const std::string& name : files)
      result.files.push_back(test::ReadFileBytes(dir_->File(name)));
    return result;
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
    early_.reset();
    std::fclose(echo_);
    dir_.reset();
    QCOMPARE(unexpectedBoxes, size_t{0});
  }

  // Two songs and a file that is refused: the same log, pictures, counts, echo and exit status
  // (1, for the refusal) whenever the window comes, one file at a time and three at a time.
  void TheRunIsTheSameWhenEverTheWindowComes() {
    const std::vector<std::string> files = {"a.wav", "bad.wav", "c.wav"};
    for (const char* jobs : {"-j1", "-j3"}) {
      std::vector<RunResult> results;
      for (const WindowComes comes : {WindowComes::kFirst, WindowComes::kBeforeFirstFileEnds,
                                      WindowComes::kAfterFirstFileEnds}) {
        cleanup();
        init();
        WriteFiles({"a.wav", "c.wav"});
        test::WriteFileBytes(dir_->File("bad.wav"), {'n', 'o'});
        results.push_back(Run({jobs, "-N", "-C", "*.wav"}, comes, files));
        const RunResult& result = results.back();
        QCOMPARE(result.exitStatus, 1);
        QVERIFY(!result.open);  // the batch closed the window at its end
        QCOMPARE(result.entries.size(), size_t{4});
        QVERIFY(result.entries[0].starts_with("Batch processing *.wav\n"));
        QVERIFY(result.entries[1].starts_with("a.wav - Done.\n"));
        QVERIFY(result.entries[2].starts_with("bad.wav - "));
        QVERIFY(result.entries[3].starts_with("c.wav - Done.\n"));
        // Each song has the pictures of both its ends.
        QCOMPARE(result.pictures[1], 1);
        QCOMPARE(result.pictures[3], 1);
        // 1000 + 500 frames removed from each song: 3000 / 44100 s in all.
        QCOMPARE(result.status,
                 QString("2 cleaned, 0 with nothing to do, 1 refused, 0 failed - 0.07s of audio "
                         "removed"));
      }
      for (size_t i = 1; i < results.size(); ++i) {
        QCOMPARE(results[i].entries, results[0].entries);
        QCOMPARE(results[i].pictures, results[0].pictures);
        QCOMPARE(results[i].status, results[0].status);
        QCOMPARE(results[i].echo, results[0].echo);
        QCOMPARE(results[i].exitStatus, results[0].exitStatus);
        QVERIFY(results[i].files == results[0].files);
      }
    }
  }

  // A stop that came before the window took the run (a signal) holds: the file in progress is
  // finished, the others are left and counted, and the window stays open, as after a Stop.
  void AStopBeforeTheWindowHolds() {
    WriteFiles({"a.wav", "b.wav", "c.wav"});
    test::JobGate gate("a.wav");
    StartEarly({"-j1", "*.wav"}, "a.wav", gate);
    early_->Share().stop = true;
    windows_.mainWindow->show();
    QVERIFY(test::ProcessQueuedWork());
    // As after a Stop: nothing more to stop, and the status says it is stopping.
    QVERIFY(!windows_.mainWindow->findChild<QAction*>("stopAction")->isEnabled());
    QVERIFY2(Status().contains("stopping"), qPrintable(Status()));
    gate.Release();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(EntryTitles(Tree()), QStringList({"Batch processing *.wav", "a.wav - Done.",
                                               "Stopped - 2 files were not processed."}));
    QCOMPARE(Status(), QString("1 cleaned, 0 with nothing to do, 0 refused, 0 failed, 2 not "
                               "processed - 0.03s of audio removed"));
    QCOMPARE(windows_.mainWindow->ExitStatus(), 1);
    QVERIFY(windows_.mainWindow->isVisible());
    QCOMPARE(std::filesystem::file_size(dir_->File("c.wav")), kSongBytes);
  }

  // A close before the window's first idle moment (a signal right after the window appeared)
  // takes the run first: its file in progress is finished and logged, then the window closes.
  void ACloseBeforeTheFirstIdleMomentTakesTheRunFirst() {
    WriteFiles({"a.wav", "b.wav", "c.wav"});
    test::JobGate gate("a.wav");
    StartEarly({"-j1", "-x", "*.wav"}, "a.wav", gate);
    windows_.mainWindow->close();
    QVERIFY(windows_.mainWindow->JobRunning());
    gate.Release();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(EntryTitles(Tree()), QStringList({"Batch processing *.wav", "a.wav - Done.",
                                               "Closing - 2 files were not processed."}));
    QCOMPARE(std::filesystem::file_size(dir_->File("b.wav")), kSongBytes);
  }

  // When the window can't be opened after all: the run stops after its file in progress, and the
  // log of the files it did is written as the window's echo writes it.
  void WithoutTheWindowTheLogIsWrittenAfterAll() {
    WriteFiles({"a.wav", "b.wav", "c.wav"});
    const CommandLine command = ReadCommandLine({"-j1", "*.wav"});
    test::JobGate gate("b.wav");
    early_ = std::make_unique<EarlyRun>(command, LoadSettingsFile(), false);
    early_->SetJobGate(gate.Function());
    early_->Start(false);
    QVERIFY(gate.WaitReached());
    early_->Share().stop = true;  // as the end without a window asks, before b.wav is done
    gate.Release();
    early_->EndWithoutWindow(echo_);
    const std::string echoed = test::StreamText(echo_);
    QVERIFY2(echoed.starts_with("Batch processing *.wav\n"), echoed.c_str());
    QVERIFY2(echoed.find("\n" + test::SongEntryText("a.wav")) != std::string::npos, echoed.c_str());
    QVERIFY2(echoed.find("\n" + test::SongEntryText("b.wav")) != std::string::npos, echoed.c_str());
    QVERIFY2(echoed.ends_with("\nStopped - 1 file was not processed.\n"
                              "  the last 1 of the batch of the command line\n"),
             echoed.c_str());
    QCOMPARE(std::filesystem::file_size(dir_->File("c.wav")), kSongBytes);
  }

  // A stop asked before the request began (the end without a window while the recovery runs)
  // keeps it from beginning: no file is touched and nothing of it is written to the log.
  void AStopBeforeTheRequestBeganKeepsItFromBeginning() {
    WriteFiles({"a.wav", "b.wav"});
    early_ =
        std::make_unique<EarlyRun>(ReadCommandLine({"-j1", "*.wav"}), LoadSettingsFile(), false);
    early_->Share().stop = true;
    early_->Start(false);
    early_->EndWithoutWindow(echo_);
    QCOMPARE(test::StreamText(echo_), std::string());
    QCOMPARE(std::filesystem::file_size(dir_->File("a.wav")), kSongBytes);
    QCOMPARE(std::filesystem::file_size(dir_->File("b.wav")), kSongBytes);
  }

  // "Undo last run" takes back what the run did before the window came, as one run.
  void UndoLastRunTakesBackTheEarlyRun() {
    WriteFiles({"a.wav", "b.wav"});
    const std::vector<uint8_t> before = test::ReadFileBytes(dir_->File("a.wav"));
    test::JobGate gate("b.wav");
    StartEarly({"-x", "-N", "-C", "*.wav"}, "b.wav", gate);
    windows_.mainWindow->show();
    QVERIFY(test::ProcessQueuedWork());
    gate.Release();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(test::ReadFileBytes(dir_->File("a.wav")) != before);
    QAction* undo = windows_.mainWindow->findChild<QAction*>("undoLastRunAction");
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(test::ReadFileBytes(dir_->File("a.wav")) == before);
    QVERIFY(test::ReadFileBytes(dir_->File("b.wav")) == before);
  }

  // quorvel --open: the files as a drop takes them, previewed when "Preview drops" is on; the
  // window stays open, and what comes next waits for the run.
  void TheFilesOfOpenFollowPreviewDrops() {
    for (const bool previewDrops : {false, true}) {
      cleanup();
      init();
      WriteFiles({"a.wav", "b.wav"});
      test::JobGate gate("a.wav");
      StartEarly({"--open", "a.wav"}, "a.wav", gate, previewDrops);
      windows_.mainWindow->findChild<QAction*>("previewDropsAction")->setChecked(previewDrops);
      windows_.mainWindow->show();
      QVERIFY(test::ProcessQueuedWork());
      QVERIFY(windows_.mainWindow->JobRunning());
      QVERIFY(test::SendDrop(windows_.mainWindow.get(), test::FileUrls({dir_->File("b.wav")})));
      gate.Release();
      QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 2; }));
      QVERIFY(test::WaitFor([&] { return !windows_.mainWindow->JobRunning(); }));
      QVERIFY(test::ProcessQueuedWork());
      const QString a = previewDrops ? "a.wav - Preview - would be cleaned." : "a.wav - Done.";
      const QString b = previewDrops ? "b.wav - Preview - would be cleaned." : "b.wav - Done.";
      QCOMPARE(EntryTitles(Tree()), QStringList({a, b}));
      QCOMPARE(std::filesystem::file_size(dir_->File("a.wav")) == kSongBytes, previewDrops);
      QVERIFY(windows_.mainWindow->isVisible());
      QCOMPARE(windows_.mainWindow->ExitStatus(), 0);
    }
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::EarlyRunTest)
#include "early_run_test.moc"
