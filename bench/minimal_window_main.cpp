// SPDX-License-Identifier: MIT
// A minimal Qt Widgets main window with what the main window is made of: a menu bar, a thin
// progress bar over a tree with one entry, and a status bar with a message, at the main window's
// default size. Shown, then closed at the first idle moment, as the window of a batch that has
// nothing to do. Its start-up is what the window's start-up is compared with: like the main
// window it lays out text, so it loads the fonts (most of any such window's start-up).
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

void AddMenus(QMenuBar& menuBar) {
  menuBar.addAction("&Start");
  QMenu* preview = menuBar.addMenu("&Preview");
  preview->addAction("&Preview files...");
  preview->addAction("Preview &drops");
  preview->addSeparator();
  preview->addAction("&Clean now");
  for (const char* title : {"S&top", "&Options", "&About", "E&xit!"}) menuBar.addAction(title);
}

QWidget* CentralArea() {
  auto* area = new QWidget;
  auto* layout = new QVBoxLayout(area);
  auto* progress = new QProgressBar;
  progress->setTextVisible(false);
  progress->setMaximumHeight(9);
  layout->addWidget(progress);
  auto* tree = new QTreeWidget;
  tree->setHeaderHidden(true);
  auto* entry = new QTreeWidgetItem(tree, QStringList("an entry of the log"));
  new QTreeWidgetItem(entry, QStringList("a line of its details"));
  entry->setExpanded(true);
  layout->addWidget(tree);
  return area;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  AddMenus(*window.menuBar());
  window.setCentralWidget(CentralArea());
  window.statusBar()->showMessage("a status message");
  window.resize(560, 360);
  window.show();
  QTimer::singleShot(0, &window, &QMainWindow::close);
  return application.exec();
}
