// SPDX-License-Identifier: MIT
// Takes the screenshots of docs/: the main window after a small run, and the Options dialog.
// Run by scripts/screenshots under Xvfb at each scale factor; usage: gui_screenshots DIR SUFFIX

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>

#include "gui/main_window.h"
#include "gui/options_dialog.h"
#include "gui/start_up.h"
#include "gui_test_support.h"
#include "support/wav_builder.h"

namespace {

bool Save(QWidget* widget, const QString& path) {
  QTest::qWait(200);
  const bool saved = widget->grab().save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED to write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: gui_screenshots DIR SUFFIX\n");
    return 2;
  }
  const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const QString suffix = QString::fromLocal8Bit(argv[2]);
  using namespace quorvel;
  test::WorkDir dir;
  const std::string opening = test::WriteSong(dir.File("01 Opening.wav"));
  test::WavBuilder tone;
  tone.frames = test::ToneFrames(200000);
  test::WriteFileBytes(dir.File("02 Interlude.wav"), tone.Bytes());
  const std::string live = test::WriteSong(dir.File("03 Live take.wav"));
  std::filesystem::permissions(live, std::filesystem::perms::owner_read);
  const std::string finale =
      test::WriteSong(dir.File("04 Finale, with a rather long name that runs on and on.wav"));

  StartUpWindows windows = CreateMainWindows({}, nullptr);
  MainWindow& main = *windows.mainWindow;
  main.Settings() = test::ShortScans();
  main.resize(620, 340);
  main.show();
  if (!QTest::qWaitForWindowExposed(&main)) return 1;
  main.SetFileChooser([&](QWidget*, const QString&) {
    QStringList files;
    for (const std::string& path : {opening, dir.File("02 Interlude.wav"), live, finale}) {
      files << QString::fromStdString(path);
    }
    return files;
  });
  main.findChild<QAction*>("startAction")->trigger();
  if (!test::WaitFor([&] { return !main.JobRunning(); })) return 1;
  QTreeWidget* log = main.findChild<QTreeWidget*>("logTree");
  log->topLevelItem(0)->setExpanded(true);
  log->setCurrentItem(log->topLevelItem(3));
  bool ok = Save(&main, out + "/main-window-" + suffix + ".png");

  windows.optionsDialog->show();
  if (!QTest::qWaitForWindowExposed(windows.optionsDialog)) return 1;
  ok = Save(windows.optionsDialog, out + "/options-" + suffix + ".png") && ok;
  windows.optionsDialog->findChild<QTabWidget*>("pageTabs")->setCurrentIndex(4);
  ok = Save(windows.optionsDialog, out + "/options-analog-" + suffix + ".png") && ok;
  windows.optionsDialog->hide();
  main.close();
  return ok ? 0 : 1;
}
