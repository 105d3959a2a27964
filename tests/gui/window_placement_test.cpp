// SPDX-License-Identifier: MIT
// The main window's place: it comes back exactly where it was closed, start after start, and a
// place that no screen shows any more is pulled back onto one.

#include "gui/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <memory>

#include "gui/main_window.h"
#include "gui/window_state.h"
#include "gui_test_support.h"

namespace quorvel {

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private:
  // One start and exit of the window, moved to `moveTo` when given; its client rectangle.
  static QRect StartAndExit(const std::optional<QRect>& moveTo = std::nullopt) {
    MainWindow window({}, nullptr);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return {};
    if (moveTo) {
      window.setGeometry(*moveTo);
      test::WaitFor([&] { return window.geometry() == *moveTo; }, 2000);
    }
    const QRect shown = window.geometry();
    window.close();
    return shown;
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Screens of 1000 x 700 at the origin and 800 x 600 to its right; a frame of 2, 20, 2, 4.
  void PulledOntoScreen_data() {
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << QRect(100, 100, 400, 300);
    QTest::newRow("on the second screen") << QRect(1200, 50, 400, 300) << QRect(1200, 50, 400, 300);
    QTest::newRow("title bar above the top") << QRect(100, 5, 400, 300) << QRect(100, 20, 400, 300);
    QTest::newRow("far right, onto the nearest")
        << QRect(5000, 100, 400, 300) << QRect(1398, 100, 400, 300);
    QTest::newRow("far below and left") << QRect(-3000, 4000, 400, 300) << QRect(2, 396, 400, 300);
    QTest::newRow("mostly on the first, sticking out right")
        << QRect(700, 100, 400, 300) << QRect(598, 100, 400, 300);
    QTest::newRow("larger than the screen shrinks")
        << QRect(-50, -50, 3000, 2000) << QRect(2, 20, 996, 676);
  }
  void PulledOntoScreen() {
    QFETCH(QRect, client);
    QFETCH(QRect, expected);
    const QList<QRect> screens = {QRect(0, 0, 1000, 700), QRect(1000, 0, 800, 600)};
    QCOMPARE(quorvel::PulledOntoScreen(client, QMargins(2, 20, 2, 4), screens), expected);
    QCOMPARE(quorvel::PulledOntoScreen(client, QMargins(2, 20, 2, 4), {}), client);
  }

  // Closed where it was put, twice over: each start finds it exactly there, and a start that
  // does not move it saves nothing new.
  void RoundTripsExactlyStartAfterStart() {
    test::WorkDir dir;
    const QRect put(123, 145, 611, 377);
    QCOMPARE(StartAndExit(put), put);
    QCOMPARE(StartAndExit(), put);
    const QRect saved = WindowState().Placement()->client;
    QCOMPARE(StartAndExit(), put);
    QCOMPARE(WindowState().Placement()->client, saved);
    const QRect again(200, 90, 500, 300);
    QCOMPARE(StartAndExit(again), again);
    QCOMPARE(StartAndExit(), again);
    QCOMPARE(StartAndExit(), again);
  }

  // A place saved on a screen that is gone comes back on the screen there is.
  void AnOffScreenPlaceIsPulledBack() {
    test::WorkDir dir;
    WindowPlacement far;
    far.client = QRect(9000, 7000, 500, 300);
    far.frame = QMargins(1, 20, 1, 5);
    WindowState().SetPlacement(far);
    const QRect shown = StartAndExit();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(shown.marginsAdded(far.frame)), qPrintable(QString("%1,%2 %3x%4")
                                                                            .arg(shown.x())
                                                                            .arg(shown.y())
                                                                            .arg(shown.width())
                                                                            .arg(shown.height())));
    QCOMPARE(shown.size(), QSize(500, 300));
    QCOMPARE(WindowState().Placement()->client, shown);
  }

  // A state file of an earlier version (the toolkit's geometry) still gives the size.
  void AnEarlierStateFileStillGivesTheSize() {
    test::WorkDir dir;
    QByteArray geometry;
    {
      QWidget sized;
      sized.resize(640, 410);
      geometry = sized.saveGeometry();
    }
    QDir().mkpath(QFileInfo(WindowState::FilePath()).path());
    QSettings(WindowState::FilePath(), QSettings::IniFormat).setValue("Window/Geometry", geometry);
    MainWindow window({}, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(640, 410));
    window.close();
    QVERIFY(WindowState().Placement().has_value());
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::WindowPlacementTest)
#include "window_placement_test.moc"
