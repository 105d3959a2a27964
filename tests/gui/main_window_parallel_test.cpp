// SPDX-License-Identifier: MIT
// The window with several files at a time: the log, the pictures and the summary of one at a
// time, and what a stop, an error and a close leave.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/ends_picture_delegate.h"
#include "gui/main_window.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::EntryText;
using test::EntryTitles;

// A song of WriteSong as it is before any run.
constexpr uintmax_t kSongBytes = 44 + 4 * 201500;

}  // namespace

class MainWindowParallelTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private:
  QString Status() const { return main_->findChild<QLabel*>("statusLabel")->text(); }
  std::vector<std::string> Songs(const std::string& prefix, int count) const {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + (i < 10 ? "0" : "") + std::to_string(i) + ".wav";
      paths.push_back(test::WriteSong(dir_->File(name)));
    }
    return paths;
  }
  void Start(const std::vector<std::string>& paths) {
    SetChosenFiles(paths);
    Action("startAction")->trigger();
  }
  // The files of a run's last entry ("Stopped - ...") and those the log tells of: each file is
  // in one of them, the told ones edited, the others untouched.
  void ExpectEveryFileToldOrLeftAlone(const std::vector<std::string>& paths, const QString& left) {
    const int count = Tree()->topLevelItemCount();
    QTreeWidgetItem* last = Tree()->topLevelItem(count - 1);
    QVERIFY2(last->text(0).startsWith(left), qPrintable(last->text(0)));
    std::vector<std::string> named;
    for (int i = 0; i < last->childCount(); ++i)
      named.push_back(last->child(i)->text(0).toStdString());
    for (const std::string& path : paths) {
      const std::string name = path.substr(path.find_last_of('/') + 1);
      const bool leftAlone = std::find(named.begin(), named.end(), path) != named.end();
      const bool told =
          EntryTitles(Tree()).filter(QString::fromStdString(name + " - ")).size() == 1;
      QVERIFY2(told != leftAlone, name.c_str());
      QCOMPARE(std::filesystem::file_size(path) == kSongBytes, leftAlone);
    }
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  // A drop of songs with an empty folder among them, one at a time and three at a time: the
  // same entries in the same order, each song with the picture of its ends, the same summary.
  void SeveralAtATimeShowWhatOneAtATimeShows() {
    std::vector<std::vector<std::string>> texts;
    std::vector<QString> summaries;
    for (const int workers : {1, 3}) {
      main_->SetWorkerCount(workers);
      main_->Log().Clear();
      std::vector<std::string> paths = Songs("s" + std::to_string(workers) + "-", 9);
      const std::string folder = dir_->File("empty" + std::to_string(workers));
      std::filesystem::create_directory(folder);
      paths.insert(paths.begin() + 4, folder);
      QVERIFY(test::SendDrop(main_, test::FileUrls(paths)));
      // The drop's run may start and end within one wait: its entries show that it ran.
      QVERIFY(
          test::WaitFor([&] { return Tree()->topLevelItemCount() == 10 && !main_->JobRunning(); }));
      QVERIFY(test::ProcessQueuedWork());
      QCOMPARE(Tree()->topLevelItemCount(), 10);
      std::vector<std::string> run;
      for (int i = 0; i < 10; ++i) {
        const QTreeWidgetItem* entry = Tree()->topLevelItem(i);
        std::string text = EntryText(entry);
        // The names differ between the two runs by their prefix only.
        text.erase(0, text.find_first_of("-") + 1);
        run.push_back(text);
        QCOMPARE(EndsPictureOf(entry) != nullptr, i != 4);
      }
      QCOMPARE(run[4], std::string(" No WAV files in this folder.\n"));
      QCOMPARE(run[0], test::SongEntryText("00.wav"));
      texts.push_back(run);
      summaries.push_back(Status());
    }
    QCOMPARE(texts[1], texts[0]);
    QCOMPARE(summaries[1], summaries[0]);
    // Each song loses 1 500 frames at 44.1 kHz.
    QCOMPARE(summaries[0], QString("9 cleaned, 0 with nothing to do, 1 refused, 0 failed - 0.31s "
                                   "of audio removed"));
  }

  // Stop while the log shows the second of twelve files: the files under way are finished and
  // told, every other one is named as not processed and left as it was.
  void AStopLetsTheFilesUnderWayFinish() {
    main_->SetWorkerCount(3);
    const std::vector<std::string> paths = Songs("t", 12);
    test::JobGate atSecond("t01.wav");
    main_->SetJobGate(atSecond.Function());
    Start(paths);
    QVERIFY(atSecond.WaitReached());
    // While the log is held at the second file, the workers go on with the next ones.
    QVERIFY(test::WaitFor([&] { return std::filesystem::file_size(paths[3]) != kSongBytes; }));
    Action("stopAction")->trigger();
    atSecond.Release();
    QVERIFY(WaitIdle());
    QVERIFY(test::ProcessQueuedWork());
    // Three workers run at most six files beyond the first one not told.
    const QStringList titles = EntryTitles(Tree());
    QVERIFY2(titles.size() >= 3 && titles.size() <= 2 + 6 + 1, qPrintable(titles.join('|')));
    ExpectEveryFileToldOrLeftAlone(paths, "Stopped - ");
    QVERIFY(Status().contains(" not processed - "));
  }

  // An I/O error at the second file ends the run there: its box, its entry, and the files after
  // it either finished (those already being written, told with a line that says so) or named.
  void AnErrorEndsTheRunAtItsFile() {
    main_->SetWorkerCount(3);
    std::vector<std::string> paths = Songs("u", 8);
    // No file the job can open for writing: a folder in the place of the second.
    std::filesystem::remove(paths[1]);
    std::filesystem::create_directory(paths[1]);
    Start(paths);
    QVERIFY(WaitIdle());
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(test::WaitFor([&] { return !window_->Boxes().empty(); }));
    QVERIFY(window_->Boxes()[0].text.contains("u01.wav: "));
    window_->Boxes().clear();
    const QStringList titles = EntryTitles(Tree());
    QCOMPARE(titles[0], QString("u00.wav - Done."));
    QVERIFY(titles[1].startsWith("u01.wav - "));
    for (int i = 2; i + 1 < titles.size(); ++i) {
      const std::string text = EntryText(Tree()->topLevelItem(i));
      QVERIFY2(
          text.find("was already being written when the error at u01.wav") != std::string::npos,
          text.c_str());
    }
    paths.erase(paths.begin(), paths.begin() + 2);
    ExpectEveryFileToldOrLeftAlone(paths, "Stopped by the error - ");
  }

  // Closing during a run of several files at a time: the files under way finish, the window
  // says so and then closes.
  void ClosingWaitsForTheFilesUnderWay() {
    main_->SetWorkerCount(3);
    const std::vector<std::string> paths = Songs("v", 12);
    test::JobGate atSecond("v01.wav");
    main_->SetJobGate(atSecond.Function());
    Start(paths);
    QVERIFY(atSecond.WaitReached());
    QVERIFY(test::WaitFor([&] { return Status().startsWith("File 2 of 12"); }));
    main_->close();
    QVERIFY(main_->isVisible());
    QCOMPARE(Status(),
             QString("Finishing the files in progress - the window closes when they are done."));
    atSecond.Release();
    QVERIFY(test::WaitFor([&] { return !main_->isVisible(); }));
    QVERIFY(test::ProcessQueuedWork());
    ExpectEveryFileToldOrLeftAlone(paths, "Closing - ");
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::MainWindowParallelTest)
#include "main_window_parallel_test.moc"
