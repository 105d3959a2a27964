// SPDX-License-Identifier: MIT
// The width of a log line as the column is sized from it: close to the drawn width, never short
// of it, in the font it is asked for.

#include "gui/text_width.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

namespace quorvel {

class TextWidthTest : public QObject {
  Q_OBJECT

 private slots:
  void LatinLinesAreSummedCloseToTheirDrawnWidth_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("detail") << "0.02s (1000 samples) would be removed from the beginning.";
    QTest::newRow("title") << "123.wav - Preview - would be cleaned.";
    QTest::newRow("kerned pairs") << "AVATAR To Wa Ty - Yves' office";
    QTest::newRow("Latin-1") << QString::fromUtf8("Übergröße à la française.wav");
    QTest::newRow("empty") << QString();
  }
  void LatinLinesAreSummedCloseToTheirDrawnWidth() {
    QFETCH(QString, line);
    TextWidth width;
    for (const bool bold : {false, true}) {
      QFont font = QApplication::font();
      font.setBold(bold);
      const qreal drawn = QFontMetricsF(font).horizontalAdvance(line);
      const qreal summed = width.Of(line, font);
      QVERIFY2(summed >= drawn - 0.5 && summed <= drawn * 1.06 + 1,
               qPrintable(QStringLiteral("%1 for %2 drawn").arg(summed).arg(drawn)));
    }
  }

  // Characters beyond Latin-1, and controls, are shaped as they are drawn.
  void OtherLinesAreShaped() {
    TextWidth width;
    const QFont font = QApplication::font();
    for (const QString& line : {QString::fromUtf8("Ĉu ŝi? – 日本語.wav"),
                                QString::fromUtf8("e\u0301te\u0301.wav"), QStringLiteral("a\tb")}) {
      QCOMPARE(width.Of(line, font), QFontMetricsF(font).horizontalAdvance(line));
    }
  }

  // The table of advances follows the font: a larger font after a smaller one is not summed
  // from the smaller one's advances, nor the smaller one again from the larger one's.
  void ALaterFontIsMeasuredInItsOwnAdvances() {
    TextWidth width;
    QFont small = QApplication::font();
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(24);
    const QString line = QStringLiteral("0.02s (1000 samples) would be removed.");
    const qreal first = width.Of(line, small);
    const qreal second = width.Of(line, large);
    QVERIFY(second > 2 * first);
    QVERIFY(std::abs(second - QFontMetricsF(large).horizontalAdvance(line)) <= second * 0.06 + 1);
    // Back and forth between kept tables, and past them to a third font and back.
    QCOMPARE(width.Of(line, small), first);
    QCOMPARE(width.Of(line, large), second);
    QFont middle = small;
    middle.setPointSize(14);
    const qreal third = width.Of(line, middle);
    QVERIFY(third > first && third < second);
    QCOMPARE(width.Of(line, small), first);
    QCOMPARE(width.Of(line, large), second);
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::TextWidthTest)
#include "text_width_test.moc"
