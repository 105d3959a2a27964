// SPDX-License-Identifier: MIT
// The picture of a file's ends under its log entry: drawn offscreen, at 1x and 2x, in a light and
// a dark palette.

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <set>

#include "gui/contrast.h"
#include "gui/ends_picture_delegate.h"
#include "gui/ends_picture_painter.h"
#include "gui/time_text.h"

namespace quorvel {
namespace {

const QColor kMarker(255, 0, 0);
const QColor kThresholdColor(0, 200, 0);
const QColor kMarkerColor(0, 0, 255);

// A window of 2 s in 400 columns: silence up to the cut (or after it, at the end), a tone
// elsewhere.
WindowPicture Window(int32_t firstFrame, int32_t cut, bool removedBeforeCut) {
  WindowPicture window{firstFrame, 88200, cut, {}};
  for (int c = 0; c < 400; ++c) {
    const int32_t frame = c * 88200 / 400;
    const bool removed = removedBeforeCut ? frame < cut : frame >= cut;
    window.columns.push_back(removed ? EnvelopeColumn{} : EnvelopeColumn{-8000, 8000, -4000, 4000});
  }
  return window;
}

EndsPicture TestPicture(int32_t threshold = 0) {
  EndsPicture picture;
  picture.frames = 441000;
  picture.threshold = threshold;
  picture.start = Window(0, 22050, true);              // a quarter of the window
  picture.end = Window(441000 - 88200, 66150, false);  // three quarters
  return picture;
}

QPalette TestPalette(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
  palette.setColor(QPalette::Window, dark ? QColor(45, 45, 45) : QColor(240, 240, 240));
  palette.setColor(QPalette::Text, dark ? QColor(220, 220, 220) : QColor(0, 0, 0));
  palette.setColor(QPalette::WindowText, dark ? QColor(220, 220, 220) : QColor(0, 0, 0));
  palette.setColor(QPalette::Mid, QColor(128, 128, 128));
  palette.setColor(QPalette::Highlight, kMarker);
  palette.setColor(QPalette::Link, kThresholdColor);
  palette.setColor(QPalette::LinkVisited, kMarkerColor);
  return palette;
}

// A log with one expanded entry whose picture row is on screen.
struct Log {
  explicit Log(const EndsPicture& picture, bool dark = false) {
    tree.setHeaderHidden(true);
    tree.setItemDelegate(&delegate);
    tree.setPalette(TestPalette(dark));
    tree.resize(560, 260);
    entry = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("t.wav - Preview")));
    new QTreeWidgetItem(entry, QStringList(QStringLiteral("a detail")));
    AttachEndsPicture(entry, picture);
    entry->setExpanded(true);
    tree.show();
  }
  QImage Render(qreal ratio) {
    QImage image(tree.size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    tree.render(&image);
    return image;
  }
  // The picture row's plots in the tree's coordinates.
  EndsPicturePainter Layout() {
    const QRect row = tree.visualItemRect(entry->child(1));
    const QPoint offset = tree.viewport()->mapTo(&tree, QPoint(0, 0));
    return EndsPicturePainter(*EndsPictureOf(entry),
                              EndsPictureDelegate::PictureArea(row.translated(offset)),
                              tree.fontMetrics().height());
  }

  EndsPictureDelegate delegate;
  QTreeWidget tree;
  QTreeWidgetItem* entry = nullptr;
};

// The device pixel columns that hold the colour somewhere between top and bottom.
std::set<int> ColumnsWith(const QImage& image, const QColor& color, int top, int bottom) {
  std::set<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = top; y < bottom; ++y) {
      if (image.pixelColor(x, y) == color) {
        columns.insert(x);
        break;
      }
    }
  }
  return columns;
}

// How many pixels of the rectangle (device pixels) hold exactly the colour.
int PixelsOf(const QImage& image, const QColor& color, const QRect& area) {
  int count = 0;
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
      if (image.pixelColor(x, y) == color) ++count;
    }
  }
  return count;
}

// How many pixels of the rectangle are within `tolerance` of the colour in every channel.
int PixelsNear(const QImage& image, const QColor& color, const QRect& area, int tolerance) {
  int count = 0;
  for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
    for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - color.red()) <= tolerance &&
          std::abs(pixel.green() - color.green()) <= tolerance &&
          std::abs(pixel.blue() - color.blue()) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

class EndsPictureTest : public QObject {
  Q_OBJECT

 private slots:
  void CutMarkersSitAtTheirCutPoints_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << qreal(1);
    QTest::newRow("2x") << qreal(2);
  }

  void CutMarkersSitAtTheirCutPoints() {
    QFETCH(qreal, ratio);
    Log log(TestPicture());
    const QImage image = log.Render(ratio);
    const EndsPicturePainter layout = log.Layout();
    const QRectF start = layout.StartPlot();
    const QRectF end = layout.EndPlot();
    QVERIFY(!start.isEmpty() && !end.isEmpty());
    QVERIFY(start.right() < end.left());

    const std::set<int> found =
        ColumnsWith(image, kMarker, int(start.top() * ratio) + 2, int(start.bottom() * ratio) - 2);
    const qreal startCut = (start.left() + start.width() / 4) * ratio;
    const qreal endCut = (end.left() + end.width() * 3 / 4) * ratio;
    QVERIFY2(!found.empty(), "no cut marker drawn");
    for (int x : found) {
      const bool nearOne = std::abs(x - startCut) <= ratio + 1 || std::abs(x - endCut) <= ratio + 1;
      QVERIFY2(nearOne, qPrintable(QStringLiteral("marker at column %1").arg(x)));
    }
    QVERIFY(*found.begin() <= startCut && *std::prev(found.end()) >= endCut - ratio);
    QCOMPARE(EndsPicturePainter::CutX(start, *TestPicture().start),
             start.left() + start.width() / 4);
  }

  // A fade is a ramp of the cut's colour at the foot of the cut line, on the side that stays: to
  // its right in the start window, to its left in the end window; none without a fade.
  void FadesRampIntoTheKeptAudio() {
    for (const bool faded : {false, true}) {
      EndsPicture picture = TestPicture();
      if (faded) {
        picture.start->fade = 441;
        picture.end->fade = 220;
      }
      Log log(picture);
      const QImage image = log.Render(1);
      const EndsPicturePainter layout = log.Layout();
      for (const bool start : {true, false}) {
        const QRectF plot = start ? layout.StartPlot() : layout.EndPlot();
        const qreal cut = EndsPicturePainter::CutX(plot, start ? *picture.start : *picture.end);
        const int bottom = int(plot.bottom()) - 2;
        const QRect kept(int(start ? cut + 3 : cut - 9), bottom, 6, 2);
        const QRect removed(int(start ? cut - 9 : cut + 3), bottom, 6, 2);
        QCOMPARE(PixelsOf(image, kMarker, kept) > 0, faded);
        QCOMPARE(PixelsOf(image, kMarker, removed), 0);
      }
    }
  }

  void DrawnWithThePalette_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  // The kept part shows the palette's base colour around the kept envelope's colour (the text
  // colour on a light base, a dimmer one on a dark base); the removed part is shaded.
  void DrawnWithThePalette() {
    QFETCH(bool, dark);
    Log log(TestPicture(), dark);
    const QImage image = log.Render(1);
    const QRectF end = log.Layout().EndPlot();
    const QPalette palette = TestPalette(dark);
    const int y = int(end.top()) + 1;  // above the loudest sample
    QCOMPARE(image.pixelColor(int(end.left() + end.width() / 2), y), palette.color(QPalette::Base));
    QVERIFY(image.pixelColor(int(end.right()) - 4, y) != palette.color(QPalette::Base));
    const int middleOfLeft = int(end.top() + end.height() / 4);
    const QColor kept = image.pixelColor(int(end.left() + end.width() / 3), middleOfLeft);
    QCOMPARE(kept, EndsPicturePainter::KeptEnvelope(palette));
    if (dark) {
      QVERIFY(kept.lightnessF() < palette.color(QPalette::Text).lightnessF());
      QVERIFY(kept.lightnessF() > EndsPicturePainter::RemovedEnvelope(palette).lightnessF());
    } else {
      QCOMPARE(kept, palette.color(QPalette::Text));
    }
  }

  void ThresholdOnlyForAnalogTrimming() {
    Log digital(TestPicture(0));
    Log analog(TestPicture(1036));
    const QRectF plot = analog.Layout().StartPlot();
    const int top = int(plot.top()) + 1;
    const int bottom = int(plot.bottom()) - 1;
    QVERIFY(ColumnsWith(digital.Render(1), kThresholdColor, top, bottom).empty());
    QVERIFY(ColumnsWith(analog.Render(1), kThresholdColor, top, bottom).size() > 100);
  }

  void TimeTexts_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << 12.5 << 1 << false << "12.5s";
    QTest::newRow("whole seconds") << 4.0 << 0 << false << "4s";
    QTest::newRow("an hour's file") << 3594.0 << 0 << true << "59:54";
    QTest::newRow("clock with decimals") << 61.25 << 2 << true << "1:01.25";
    QTest::newRow("rounds into the next minute") << 59.96 << 1 << true << "1:00.0";
    QTest::newRow("past an hour") << 3723.0 << 0 << true << "1:02:03";
  }
  void TimeTexts() {
    QFETCH(double, seconds);
    QFETCH(int, decimals);
    QFETCH(bool, clock);
    QFETCH(QString, text);
    QCOMPARE(TimeText(seconds, decimals, clock), text);
  }

  // The cut's time stands on a plate beside its line, in the part that goes; the gap between
  // the windows carries a mark; the threshold's level stands on a plate at its dashes.
  void LabelsAndTheGapMark_data() { DrawnWithThePalette_data(); }
  void LabelsAndTheGapMark() {
    QFETCH(bool, dark);
    const QPalette palette = TestPalette(dark);
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    for (const int32_t threshold : {0, 1036}) {
      Log log(TestPicture(threshold), dark);
      const QImage image = log.Render(1);
      const EndsPicturePainter layout = log.Layout();
      const QRectF start = layout.StartPlot();
      const QRectF end = layout.EndPlot();
      const int line = log.tree.fontMetrics().height();
      const qreal startCut = EndsPicturePainter::CutX(start, *TestPicture().start);
      // Silence before the cut is shade alone, but for the label's plate and its text.
      const QRect beforeCut(int(start.left()) + 2, int(start.top()) + 3,
                            int(startCut - start.left()) - 4, line - 2);
      QVERIFY(PixelsOf(image, base, beforeCut) > 20);
      QVERIFY(PixelsNear(image, text, beforeCut, 60) > 5);
      const qreal endCut = EndsPicturePainter::CutX(end, *TestPicture().end);
      const QRect afterCut(int(endCut) + 2, int(end.top()) + 3, int(end.right() - endCut) - 4,
                           line - 2);
      QVERIFY(PixelsOf(image, base, afterCut) > 20);
      // The gap: wide enough for its duration, with strokes across the centre line.
      QVERIFY(end.left() - start.right() >= 3 * line);
      const QRect gap(int(start.right()) + 3, int(start.top()), int(end.left() - start.right()) - 6,
                      int(start.height()));
      QVERIFY(PixelsNear(image, text, gap, 100) > 4);
      const QRect gapLabel(int(start.right()) + 1, int(start.bottom()) + 3,
                           int(end.left() - start.right()) - 2, line);
      QVERIFY(PixelsNear(image, text, gapLabel, 100) > 5);
      // The threshold's plate, at the start window's left edge, around the lower dashes.
      const QRect lowerEdge(int(start.left()) + 2, int(start.center().y()) + 1, line * 2,
                            int(start.height() / 2) - 2);
      const int linkText = PixelsNear(image, kThresholdColor, lowerEdge, 90);
      QVERIFY2(threshold > 0 ? linkText > 20 : linkText == 0,
               qPrintable(QString::number(linkText)));
      QCOMPARE(PixelsOf(image, base, lowerEdge) > 20, threshold > 0);
    }
  }

  // A picture with one window has no gap and keeps its plot as wide as before.
  void OneWindowHasNoGapMark() {
    EndsPicture picture = TestPicture();
    picture.end.reset();
    Log log(picture);
    QVERIFY(log.Layout().EndPlot().isEmpty());
    QVERIFY(!log.Layout().StartPlot().isEmpty());
  }

  // An entry without a picture row has none, and its details draw as text.
  // Markers at their frames: a cue point that stays as a whole line, one the cut clamps as a
  // dashed one in the removed part, one between the windows nowhere; a loop's ends as lines.
  void MarkersSitAtTheirFrames_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << qreal(1);
    QTest::newRow("2x") << qreal(2);
  }

  void MarkersSitAtTheirFrames() {
    QFETCH(qreal, ratio);
    EndsPicture picture = TestPicture();
    using Kind = PictureMarker::Kind;
    using Fate = PictureMarker::Fate;
    picture.markers = {{Kind::kCuePoint, Fate::kKept, 44100, 44100},     // half way into start
                       {Kind::kCuePoint, Fate::kClamped, 11025, 11025},  // in the start's cut
                       {Kind::kCuePoint, Fate::kKept, 200000, 200000},   // between the windows
                       {Kind::kLoop, Fate::kKept, 441000 - 66150, 441000 - 44100}};
    Log log(picture);
    const QImage image = log.Render(ratio);
    const EndsPicturePainter layout = log.Layout();
    const QRectF start = layout.StartPlot();
    const QRectF end = layout.EndPlot();
    QCOMPARE(EndsPicturePainter::MarkerColor(TestPalette(false)), kMarkerColor);
    // Below the flags, down to the plot's bottom.
    const int top = int((start.top() + 16) * ratio);
    const int bottom = int((start.bottom() - 1) * ratio);
    // The rows in which a line near x is drawn.
    const auto lineAt = [&](qreal x) {
      const int column = int(std::round(x * ratio));
      int rows = 0;
      for (int y = top; y < bottom; ++y) {
        if (PixelsOf(image, kMarkerColor, QRect(column - 2, y, 5, 1)) > 0) ++rows;
      }
      return rows;
    };
    const int height = bottom - top;
    const qreal kept = EndsPicturePainter::FrameX(start, *picture.start, 44100);
    const qreal clamped = EndsPicturePainter::FrameX(start, *picture.start, 11025);
    QVERIFY(std::abs(kept - (start.left() + start.width() / 2)) < 1);
    QVERIFY2(lineAt(kept) >= height * 9 / 10, "a marker that stays: a whole line");
    QVERIFY2(lineAt(clamped) > height / 4 && lineAt(clamped) < height * 9 / 10,
             "a marker the cut clamps: dashed");
    for (const int64_t loopEnd : {441000 - 66150, 441000 - 44100}) {
      QVERIFY(lineAt(EndsPicturePainter::FrameX(end, *picture.end, loopEnd)) >= height * 9 / 10);
    }
    // Nothing else in the marker colour: the columns found lie at the markers.
    const std::vector<qreal> at = {kept, clamped,
                                   EndsPicturePainter::FrameX(end, *picture.end, 441000 - 66150),
                                   EndsPicturePainter::FrameX(end, *picture.end, 441000 - 44100)};
    for (const int column : ColumnsWith(image, kMarkerColor, top, bottom)) {
      QVERIFY2(std::any_of(at.begin(), at.end(),
                           [&](qreal x) { return std::abs(x * ratio - column) <= ratio + 1; }),
               qPrintable(QStringLiteral("marker colour at column %1").arg(column)));
    }
  }

  // Audio of another track that the cut takes stands apart from the silence it takes: its
  // envelope in its own colour, on its own shade, with a label; a cut of silence alone has none.
  void RemovedAudioOfAnotherTrackHasItsOwnColourAndLabel_data() { DrawnWithThePalette_data(); }
  void RemovedAudioOfAnotherTrackHasItsOwnColourAndLabel() {
    QFETCH(bool, dark);
    const QPalette palette = TestPalette(dark);
    const QColor envelope = EndsPicturePainter::RemnantEnvelope(palette);
    for (const QColor& other :
         {EndsPicturePainter::KeptEnvelope(palette), EndsPicturePainter::RemovedEnvelope(palette),
          EndsPicturePainter::RemovedShade(palette), kMarker, kThresholdColor, kMarkerColor}) {
      QVERIFY(envelope != other);
    }
    QVERIFY(ContrastRatio(envelope, palette.color(QPalette::Base)) >= 3.0);
    QVERIFY(ContrastRatio(EndsPicturePainter::RemnantText(palette),
                          palette.color(QPalette::Base)) >= kReadableContrast);

    // The start window's cut at a quarter (100 of its 400 columns): the first 90 are a remnant,
    // the rest silence.
    EndsPicture picture = TestPicture();
    WindowPicture& start = *picture.start;
    for (int c = 0; c < 90; ++c) start.columns[c] = {-8000, 8000, -4000, 4000};
    start.remnantBegin = 0;
    start.remnantEnd = 90 * 88200 / 400;
    Log withRemnant(picture, dark);
    Log silenceOnly(TestPicture(), dark);
    const QRectF plot = withRemnant.Layout().StartPlot();
    const int middleOfLeft = int(plot.top() + plot.height() / 4);
    const QImage image = withRemnant.Render(1);
    const qreal remnantWidth = plot.width() * 90 / 400;
    QCOMPARE(image.pixelColor(int(plot.left() + remnantWidth / 2), middleOfLeft), envelope);
    const QColor shade = EndsPicturePainter::RemnantShade(palette);
    QCOMPARE(image.pixelColor(int(plot.left() + remnantWidth / 2), int(plot.top()) + 1), shade);
    // The silence after it keeps the removed shade.
    QCOMPARE(image.pixelColor(int(plot.left() + plot.width() * 95 / 400), int(plot.top()) + 1),
             EndsPicturePainter::RemovedShade(palette));
    const QRect remnantArea(int(plot.left()), int(plot.top()), int(remnantWidth) + 2,
                            int(plot.height()) + 1);
    const QRect wholePlot = plot.toRect().adjusted(1, 1, -1, -1);
    QCOMPARE(PixelsOf(image, envelope, wholePlot), PixelsOf(image, envelope, remnantArea));
    QCOMPARE(PixelsOf(silenceOnly.Render(1), envelope, wholePlot), 0);
    // The label, where the part has room for it (a wide window).
    withRemnant.tree.resize(1400, 260);
    const QImage wide = withRemnant.Render(1);
    const QRectF widePlot = withRemnant.Layout().StartPlot();
    const int line = withRemnant.tree.fontMetrics().height();
    const QRect foot(int(widePlot.left()) + 1, int(widePlot.bottom()) - line - 2,
                     int(widePlot.width() * 90 / 400) - 2, line);
    QVERIFY(PixelsNear(wide, EndsPicturePainter::RemnantText(palette), foot, 40) > 5);
    QVERIFY(PixelsOf(wide, palette.color(QPalette::Base), foot) > 20);
  }

  // An axis's edge between two of its ticks keeps a decimal, so that 2.6 s beside the tick at
  // 3 s does not read "3s" twice.
  void EdgeTimes_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("on a whole-second tick") << 3.0 << 1.0 << "3s";
    QTest::newRow("between whole-second ticks") << 2.6 << 1.0 << "2.6s";
    QTest::newRow("the end between them") << 4.6 << 1.0 << "4.6s";
    QTest::newRow("the start at 0") << 0.0 << 1.0 << "0s";
    QTest::newRow("on a tenths tick") << 2.5 << 0.5 << "2.5s";
    QTest::newRow("between tenths ticks") << 2.6 << 0.5 << "2.6s";
    QTest::newRow("a 4-second window of whole slices") << 176384 / 44100.0 << 1.0 << "4s";
    QTest::newRow("a hundredth of a step off") << 3.0 + 0.011 << 1.0 << "3.0s";
    QTest::newRow("on a clock's minute") << 60.0 << 10.0 << "1:00";
  }
  void EdgeTimes() {
    QFETCH(double, seconds);
    QFETCH(double, step);
    QFETCH(QString, text);
    QCOMPARE(EndsPicturePainter::EdgeTimeText(seconds, step, seconds >= 60), text);
  }

  void EntryWithoutPicture() {
    QTreeWidget tree;
    auto* entry = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("t.wav")));
    new QTreeWidgetItem(entry, QStringList(QStringLiteral("detail")));
    QVERIFY(EndsPictureOf(entry) == nullptr);
  }
};

}  // namespace
}  // namespace quorvel

QTEST_MAIN(quorvel::EndsPictureTest)
#include "ends_picture_test.moc"
