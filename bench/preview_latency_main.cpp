// SPDX-License-Identifier: MIT
// quorvel_preview_latency FILE...: previews the files in the main window (2-second scan
// windows), then expands every entry and scrolls the log through page by page so that every
// picture is drawn. Prints the longest time the window's event loop went without handling a 2 ms
// timer while the entries came and while the log was scrolled, in milliseconds: "COMING PAINTING".
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "gui/main_window.h"
#include "settings/trim_settings.h"

namespace {

// The longest gap between two ticks of a 2 ms timer while it runs.
class GapMeter {
 public:
  GapMeter() {
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    clock_.start();
    last_ = 0;
    tick_.start(2);
  }
  qint64 Stop() {
    tick_.stop();
    return longest_;
  }

 private:
  QElapsedTimer clock_;
  QTimer tick_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorvel_preview_latency FILE...\n");
    return 2;
  }
  QStringList files;
  for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
  quorvel::MainWindow window({}, nullptr);
  quorvel::TrimSettings settings = quorvel::DefaultSettings();
  settings.trimBeginLengthScan = 2;  // 2-second windows, so that short files are taken
  settings.trimEndLengthScan = 2;
  window.Settings() = settings;
  window.SetFileChooser([files](QWidget*, const QString&) { return files; });
  window.resize(900, 700);
  window.show();
  QTreeWidget* tree = window.findChild<QTreeWidget*>("logTree");
  if (tree == nullptr) {
    std::fprintf(stderr, "quorvel_preview_latency: the window has no logTree\n");
    return 1;
  }

  GapMeter coming;
  GapMeter painting;
  qint64 comingGap = 0;
  QTimer scroll;
  scroll.setInterval(5);
  QScrollBar* bar = tree->verticalScrollBar();
  QObject::connect(&scroll, &QTimer::timeout, [&] {
    if (bar->value() >= bar->maximum()) {
      scroll.stop();
      application.quit();
      return;
    }
    bar->setValue(bar->value() + bar->pageStep());
  });
  QTimer idle;
  idle.setInterval(10);
  QObject::connect(&idle, &QTimer::timeout, [&] {
    if (window.JobRunning() || tree->topLevelItemCount() < files.size()) return;
    idle.stop();
    comingGap = coming.Stop();
    tree->expandAll();
    bar->setValue(0);
    painting.Start();
    scroll.start();
  });
  QTimer::singleShot(100, [&] {
    coming.Start();
    window.findChild<QAction*>("previewAction")->trigger();
    idle.start();
  });
  application.exec();
  std::printf("%lld %lld\n", static_cast<long long>(comingGap),
              static_cast<long long>(painting.Stop()));
  return 0;
}
