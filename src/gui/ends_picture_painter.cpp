// SPDX-License-Identifier: MIT
#include "gui/ends_picture_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel {
namespace {

constexpr qreal kGap = 8;  // between the two windows
constexpr qreal kPlotHeight = 72;
constexpr qreal kTickLength = 3;
constexpr qreal kMinLabelSpacing = 56;
// The decibel scale of the envelope: full scale at the stripe's edge, this far down at its centre
// line (a sample of 1 lies just off the line).
constexpr double kRangeDb = 96.0;
constexpr double kFullScale = 32768.0;

// Distance of a sample from the centre line, as a fraction of half the stripe.
double Deflection(int sample) {
  if (sample == 0) return 0.0;
  const double db = 20.0 * std::log10(std::abs(sample) / kFullScale);
  const double magnitude = std::clamp((db + kRangeDb) / kRangeDb, 0.0, 1.0);
  return sample < 0 ? -magnitude : magnitude;
}

// A time step that leaves labels at least kMinLabelSpacing apart.
double TickStep(double seconds, qreal width) {
  static constexpr std::array kSteps = {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0};
  for (double step : kSteps) {
    if (width * step / seconds >= kMinLabelSpacing) return step;
  }
  return kSteps.back();
}

QColor WithAlpha(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

}  // namespace

qreal EndsPicturePainter::PreferredHeight(qreal lineHeight) {
  return kPlotHeight + kTickLength + lineHeight + 2;
}

EndsPicturePainter::EndsPicturePainter(const EndsPicture& picture, const QRectF& area,
                                       qreal lineHeight)
    : picture_(picture), lineHeight_(lineHeight) {
  const qreal plotHeight = std::max<qreal>(area.height() - kTickLength - lineHeight - 2, 8);
  const qreal width = std::max<qreal>((area.width() - kGap) / 2, 8);
  if (picture.start) startPlot_ = QRectF(area.left(), area.top(), width, plotHeight);
  if (picture.end) endPlot_ = QRectF(area.left() + width + kGap, area.top(), width, plotHeight);
}

qreal EndsPicturePainter::CutX(const QRectF& plot, const WindowPicture& window) {
  if (window.length <= 0) return plot.left();
  return plot.left() + plot.width() * window.cut / window.length;
}

QColor EndsPicturePainter::CutColor(const QPalette& palette) {
  return palette.color(QPalette::Highlight);
}

void EndsPicturePainter::Paint(QPainter& painter, const QPalette& palette) const {
  painter.save();
  if (picture_.start) PaintWindow(painter, palette, startPlot_, *picture_.start, true);
  if (picture_.end) PaintWindow(painter, palette, endPlot_, *picture_.end, false);
  painter.restore();
}

void EndsPicturePainter::PaintWindow(QPainter& painter, const QPalette& palette, const QRectF& plot,
                                     const WindowPicture& window, bool removedBeforeCut) const {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(plot, palette.color(QPalette::Base));
  const qreal cutX = CutX(plot, window);
  const QRectF removed = removedBeforeCut
                             ? QRectF(plot.left(), plot.top(), cutX - plot.left(), plot.height())
                             : QRectF(cutX, plot.top(), plot.right() - cutX, plot.height());
  painter.fillRect(removed, WithAlpha(palette.color(QPalette::Mid), 110));

  const QRectF leftStripe(plot.left(), plot.top(), plot.width(), plot.height() / 2);
  const QRectF rightStripe(plot.left(), plot.center().y(), plot.width(), plot.height() / 2);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.color(QPalette::Text));
  PaintChannel(painter, leftStripe, window, true);
  PaintChannel(painter, rightStripe, window, false);
  if (picture_.threshold > 0) {
    PaintThreshold(painter, palette, leftStripe);
    PaintThreshold(painter, palette, rightStripe);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(palette.color(QPalette::Mid), 0));
  painter.drawLine(QLineF(plot.left(), plot.center().y(), plot.right(), plot.center().y()));
  painter.drawRect(plot);
  painter.fillRect(QRectF(cutX - 1, plot.top(), 2, plot.height()), CutColor(palette));
  PaintTimeAxis(painter, palette, plot, window);
}

// The envelope as one closed outline: the maxima left to right, the minima back.
void EndsPicturePainter::PaintChannel(QPainter& painter, const QRectF& stripe,
                                      const WindowPicture& window, bool left) const {
  const size_t count = window.columns.size();
  if (count == 0) return;
  const qreal middle = stripe.center().y();
  const qreal half = stripe.height() / 2 - 1;
  const qreal step = stripe.width() / static_cast<qreal>(count);
  QPolygonF outline;
  outline.reserve(static_cast<qsizetype>(4 * count));
  for (size_t c = 0; c < count; ++c) {
    const EnvelopeColumn& column = window.columns[c];
    const qreal y = middle - half * Deflection(left ? column.leftMax : column.rightMax) - 0.5;
    outline << QPointF(stripe.left() + c * step, y) << QPointF(stripe.left() + (c + 1) * step, y);
  }
  for (size_t c = count; c-- > 0;) {
    const EnvelopeColumn& column = window.columns[c];
    const qreal y = middle - half * Deflection(left ? column.leftMin : column.rightMin) + 0.5;
    outline << QPointF(stripe.left() + (c + 1) * step, y) << QPointF(stripe.left() + c * step, y);
  }
  painter.drawPolygon(outline);
}

void EndsPicturePainter::PaintThreshold(QPainter& painter, const QPalette& palette,
                                        const QRectF& stripe) const {
  const qreal middle = stripe.center().y();
  const qreal half = stripe.height() / 2 - 1;
  const qreal offset = half * Deflection(picture_.threshold);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette.color(QPalette::Link), 0, Qt::DashLine));
  painter.drawLine(QLineF(stripe.left(), middle - offset, stripe.right(), middle - offset));
  painter.drawLine(QLineF(stripe.left(), middle + offset, stripe.right(), middle + offset));
  painter.restore();
}

void EndsPicturePainter::PaintTimeAxis(QPainter& painter, const QPalette& palette,
                                       const QRectF& plot, const WindowPicture& window) const {
  const double rate = picture_.sampleRate > 0 ? picture_.sampleRate : kFramesPerSecond;
  const double first = window.firstFrame / rate;
  const double seconds = window.length / rate;
  if (seconds <= 0) return;
  const double step = TickStep(seconds, plot.width());
  painter.setPen(QPen(palette.color(QPalette::WindowText), 0));
  const int decimals = step < 1.0 ? 1 : 0;
  const auto firstTick = static_cast<int64_t>(std::ceil(first / step - 1e-9));
  const auto lastTick = static_cast<int64_t>(std::floor((first + seconds) / step + 1e-9));
  for (int64_t tick = firstTick; tick <= lastTick; ++tick) {
    const double t = tick * step;
    const qreal x = plot.left() + plot.width() * (t - first) / seconds;
    painter.drawLine(QLineF(x, plot.bottom(), x, plot.bottom() + kTickLength));
    const QString label = QString::number(t, 'f', decimals) + QStringLiteral("s");
    const QRectF box(x - kMinLabelSpacing / 2, plot.bottom() + kTickLength, kMinLabelSpacing,
                     lineHeight_ + 2);
    // Labels at the plot's edges stay inside it.
    Qt::Alignment align = Qt::AlignHCenter;
    QRectF placed = box;
    if (box.left() < plot.left()) {
      placed.moveLeft(plot.left());
      align = Qt::AlignLeft;
    } else if (box.right() > plot.right()) {
      placed.moveRight(plot.right());
      align = Qt::AlignRight;
    }
    painter.drawText(placed, align | Qt::AlignTop, label);
  }
}

}  // namespace quorvel
