// SPDX-License-Identifier: MIT
// The status bar at every width the window takes (ctest runs this at scales 1 and 2): the run's
// summary, the settings line and Stop never cover one another, a text too long for its line ends
// in "…" with the whole text in its tooltip, and the two texts share a line when both fit whole.

#include <QApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "gui/elided_label.h"
#include "gui/main_window.h"
#include "gui/status_lines.h"
#include "gui_test_support.h"

namespace quorvel {

class StatusBarTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private:
  ElidedLabel* Label(const char* name) const { return main_->findChild<ElidedLabel*>(name); }
  // Where a widget lies in the status bar.
  QRect InBar(const QWidget* widget) const {
    return {widget->mapTo(main_->statusBar(), QPoint(0, 0)), widget->size()};
  }

  // The checks at the window's present size.
  void ExpectTextsAndStopApart() {
    const QStatusBar* bar = main_->statusBar();
    const auto* stop = main_->findChild<QToolButton*>("stopButton");
    const ElidedLabel* summary = Label("statusLabel");
    const ElidedLabel* settings = Label("settingsLabel");
    const auto* lines = main_->findChild<StatusLines*>("statusLines");
    const QString at = QStringLiteral("at %1x%2").arg(main_->width()).arg(main_->height());
    QVERIFY2(stop->isVisible() && stop->width() >= stop->sizeHint().width(), qPrintable(at));
    QVERIFY2(bar->rect().contains(InBar(stop)), qPrintable(at));
    for (const ElidedLabel* label : {summary, settings}) {
      QVERIFY2(label->isVisible(), qPrintable(at));
      QVERIFY2(bar->rect().contains(InBar(label)), qPrintable(at + " " + label->objectName()));
      QVERIFY2(!InBar(label).intersects(InBar(stop)), qPrintable(at + " " + label->objectName()));
      const QString shown = label->Shown();
      if (shown != label->text()) {
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(at + " " + shown));
        QVERIFY2(label->text().startsWith(shown.chopped(1)), qPrintable(at + " " + shown));
      }
    }
    QVERIFY2(!InBar(summary).intersects(InBar(settings)), qPrintable(at));
    QVERIFY(summary->toolTip() == summary->text());
    QVERIFY(settings->toolTip().endsWith(settings->text().mid(QStringLiteral("Next: ").size())));
    // Side by side whenever both fit whole.
    const bool bothFit = summary->FullWidth() + settings->FullWidth() < lines->width();
    QVERIFY2(!bothFit || !lines->Stacked(), qPrintable(at));
    if (!lines->Stacked()) {
      QVERIFY2(summary->Shown() == summary->text(), qPrintable(at + " " + summary->Shown()));
    }
  }

  bool ResizeTo(int width, int height) {
    main_->resize(width, height);
    return test::ProcessQueuedWork() && main_->width() == width;
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  // A run's summary (with previews, its longest form) and the settings line, at every width from
  // the smallest the window takes to the screen's, at the default height and the smallest.
  void TheTextsAndStopNeverCoverEachOther() {
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    main_->Settings().compactFile = true;
    main_->Settings().endSilenceLength = 5;
    main_->Settings().track2352 = true;
    SetChosenFiles({a});
    Action("startAction")->trigger();
    QVERIFY(WaitIdle());
    SetChosenFiles({b});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(Label("statusLabel")->text().contains("would be removed by the preview"));
    const int widest = main_->screen()->availableGeometry().width();
    QVERIFY(widest > main_->minimumWidth());
    for (const int height : {main_->minimumHeight(), 360}) {
      for (int width = main_->minimumWidth(); width <= widest; width += 9) {
        QVERIFY(ResizeTo(width, height));
        ExpectTextsAndStopApart();
        if (QTest::currentTestFailed()) return;
      }
    }
    // Narrow, the settings line has a line of its own; wide, it shares the summary's.
    const auto* lines = main_->findChild<StatusLines*>("statusLines");
    QVERIFY(ResizeTo(main_->minimumWidth(), 360));
    QVERIFY(lines->Stacked());
    QVERIFY(Label("settingsLabel")->y() > Label("statusLabel")->y());
    const int bothWhole =
        Label("statusLabel")->FullWidth() + Label("settingsLabel")->FullWidth() + 200;
    if (bothWhole <= widest) {
      QVERIFY(ResizeTo(bothWhole, 360));
      QVERIFY(!lines->Stacked());
      QCOMPARE(Label("settingsLabel")->y(), Label("statusLabel")->y());
    }
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::StatusBarTest)
#include "status_bar_test.moc"
