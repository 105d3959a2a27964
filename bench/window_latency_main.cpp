// quorvel_window_latency FILE: cleans FILE (normalize and compact) in the main window and prints
// the longest time the window's event loop went without handling a 5 ms timer while the job ran,
// in milliseconds: how late a repaint could be answered.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "gui/main_window.h"
#include "settings/trim_settings.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel_window_latency FILE\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  quorvel::MainWindow window({}, nullptr);
  quorvel::TrimSettings settings = quorvel::DefaultSettings();
  settings.normalize = true;
  settings.compactFile = true;
  window.Settings() = settings;
  window.SetFileChooser([file](QWidget*, const QString&) { return QStringList{file}; });
  window.show();

  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
    window.update();  // a repaint asked for at every tick
    if (!window.JobRunning()) application.quit();
  });
  QTimer::singleShot(100, [&] {
    window.findChild<QAction*>("startAction")->trigger();
    clock.start();
    tick.start();
  });
  application.exec();
  std::printf("%lld ms in %lld ms\n", static_cast<long long>(longest),
              static_cast<long long>(clock.elapsed()));
  return 0;
}
