// SPDX-License-Identifier: MIT
// The Options dialog fits the screen it is shown on, on every page and with the longest texts
// its controls can show: run on a 1366 x 768 screen at scale 1 and on a 1600 x 1200 screen at
// scale 2 (800 x 600 to the dialog).

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include "gui/options_dialog.h"
#include "gui_test_support.h"
#include "settings/trim_settings.h"

namespace quorvel {
namespace {

// What a window manager's title bar and a panel take of the screen's height.
constexpr int kTitleBarAndPanel = 48;

// The settings that give the pages their longest texts: analog silence judged by the RMS (its
// line is the longer one) and normalization by the loudness, every control enabled.
TrimSettings LongestTexts() {
  TrimSettings settings = DefaultSettings();
  settings.silenceIsDigital = false;
  settings.silenceDetection = kDetectionRms;
  settings.normalize = true;
  settings.normalizeMode = kNormalizeLoudness;
  return settings;
}

QString SizeText(const QSize& size) {
  return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

}  // namespace

class OptionsFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Each page, shown, leaves the dialog within the screen, and its controls within the page.
  void FitsTheScreenOnEveryPage() {
    test::WorkDir dir;
    TrimSettings settings = LongestTexts();
    OptionsDialog options(settings);
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    const QSize screen = options.screen()->availableGeometry().size();
    QVERIFY2(screen.width() <= 1366, qPrintable(SizeText(screen)));  // not a larger screen
    auto* pages = options.findChild<QTabWidget*>("pageTabs");
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QVERIFY(test::ProcessQueuedWork());
      const QSize size = options.frameGeometry().size();
      const QString what = pages->tabText(i) + QStringLiteral(": ") + SizeText(size) +
                           QStringLiteral(" on ") + SizeText(screen);
      QVERIFY2(size.width() <= screen.width(), qPrintable(what));
      QVERIFY2(size.height() + kTitleBarAndPanel <= screen.height(), qPrintable(what));
      QWidget* page = pages->widget(i);
      const int needed = page->layout()->hasHeightForWidth()
                             ? page->layout()->totalHeightForWidth(page->width())
                             : page->layout()->totalMinimumSize().height();
      QVERIFY2(needed <= page->height(), qPrintable(what));
      QVERIFY2(page->layout()->totalMinimumSize().width() <= page->width(), qPrintable(what));
    }
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::OptionsFitTest)
#include "options_fit_test.moc"
