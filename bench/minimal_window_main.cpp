// SPDX-License-Identifier: MIT
// An empty Qt Widgets main window of the main window's default size: shown, then closed at the
// first idle moment, as the window of a batch that has nothing to do. Its start-up is what the
// window's start-up is compared with.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.resize(560, 360);
  window.show();
  QTimer::singleShot(0, &window, &QMainWindow::close);
  return application.exec();
}
