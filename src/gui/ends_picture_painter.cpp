// SPDX-License-Identifier: MIT
#include "gui/ends_picture_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>

#include "gui/contrast.h"
#include "gui/time_text.h"

namespace quorvel {
namespace {

constexpr qreal kGap = 8;  // between the two windows
// Between the windows when both are drawn, in line heights: room for the mark of the audio
// between them and its duration.
constexpr qreal kMarkedGapLines = 4;
constexpr qreal kLabelPadding = 3;
constexpr qreal kPlotHeight = 72;
constexpr qreal kTickLength = 3;
constexpr qreal kMinLabelSpacing = 56;
constexpr qreal kFadeMarkWidth = 10;
constexpr qreal kFadeMarkHeight = 12;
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

// `share` of the way from one colour to the other: shades that read on a light and a dark base.
QColor Mix(const QColor& from, const QColor& to, qreal share) {
  const auto channel = [share](int a, int b) { return qRound(a + (b - a) * share); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

// Times past a minute read on a clock.
bool OnClock(double seconds) {
  return seconds >= 60.0;
}

double DecibelsOf(int32_t level) {
  return 20.0 * std::log10(level / (kFullScale - 1));
}

}  // namespace

qreal EndsPicturePainter::PreferredHeight(qreal lineHeight) {
  return kPlotHeight + kTickLength + lineHeight + 2;
}

EndsPicturePainter::EndsPicturePainter(const EndsPicture& picture, const QRectF& area,
                                       qreal lineHeight)
    : picture_(picture), lineHeight_(lineHeight) {
  const qreal plotHeight = std::max<qreal>(area.height() - kTickLength - lineHeight - 2, 8);
  const qreal gap =
      picture.start && picture.end ? std::max(kGap, kMarkedGapLines * lineHeight) : kGap;
  const qreal width = std::max<qreal>((area.width() - gap) / 2, 8);
  if (picture.start) startPlot_ = QRectF(area.left(), area.top(), width, plotHeight);
  if (picture.end) endPlot_ = QRectF(area.left() + width + gap, area.top(), width, plotHeight);
}

qreal EndsPicturePainter::CutX(const QRectF& plot, const WindowPicture& window) {
  return FrameX(plot, window, window.firstFrame + window.cut);
}

QColor EndsPicturePainter::CutColor(const QPalette& palette) {
  return palette.color(QPalette::Highlight);
}

// The audio that stays: the text colour on a light base; on a dark one a step towards the base, so
// that a loud file reads as audio and not as a glaring block of the brightest colour there is.
QColor EndsPicturePainter::KeptEnvelope(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  return base.lightnessF() < text.lightnessF() ? Mix(base, text, 0.68) : text;
}

QColor EndsPicturePainter::RemovedShade(const QPalette& palette) {
  return Mix(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.14);
}

QColor EndsPicturePainter::RemovedEnvelope(const QPalette& palette) {
  return Mix(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.45);
}

// An amber, which no palette colour of the picture is.
QColor EndsPicturePainter::RemnantEnvelope(const QPalette& palette) {
  return Readable(QColor(214, 110, 0), palette.color(QPalette::Base), 3.0);
}

QColor EndsPicturePainter::RemnantShade(const QPalette& palette) {
  return Mix(palette.color(QPalette::Base), RemnantEnvelope(palette), 0.16);
}

QColor EndsPicturePainter::RemnantText(const QPalette& palette) {
  return Readable(RemnantEnvelope(palette), palette.color(QPalette::Base));
}

QString EndsPicturePainter::RemnantLabel() {
  return QStringLiteral("another track");
}

// Where the audio of another track that the window's cut takes is drawn; empty without any.
QRectF EndsPicturePainter::RemnantArea(const QRectF& plot, const WindowPicture& window) const {
  if (window.remnantEnd <= window.remnantBegin) return {};
  const qreal left = FrameX(plot, window, window.firstFrame + window.remnantBegin);
  const qreal right = FrameX(plot, window, window.firstFrame + window.remnantEnd);
  return QRectF(left, plot.top(), std::max<qreal>(right - left, 1), plot.height());
}

// The visited-link colour, made to stand out on the base like a graphic (3:1).
QColor EndsPicturePainter::MarkerColor(const QPalette& palette) {
  return Readable(palette.color(QPalette::LinkVisited), palette.color(QPalette::Base), 3.0);
}

qreal EndsPicturePainter::FrameX(const QRectF& plot, const WindowPicture& window, int64_t frame) {
  if (window.length <= 0) return plot.left();
  return plot.left() +
         plot.width() * static_cast<double>(frame - window.firstFrame) / window.length;
}

double EndsPicturePainter::Seconds(int64_t frames) const {
  const double rate = picture_.sampleRate > 0 ? picture_.sampleRate : kFramesPerSecond;
  return static_cast<double>(frames) / rate;
}

void EndsPicturePainter::Paint(QPainter& painter, const QPalette& palette) const {
  painter.save();
  if (picture_.start) PaintWindow(painter, palette, startPlot_, *picture_.start, Side::kStart);
  if (picture_.end) PaintWindow(painter, palette, endPlot_, *picture_.end, Side::kEnd);
  if (picture_.start && picture_.end) PaintGap(painter, palette);
  painter.restore();
}

void EndsPicturePainter::PaintWindow(QPainter& painter, const QPalette& palette, const QRectF& plot,
                                     const WindowPicture& window, Side side) const {
  const bool removedBeforeCut = side == Side::kStart;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(plot, palette.color(QPalette::Base));
  const qreal cutX = CutX(plot, window);
  const QRectF removed = removedBeforeCut
                             ? QRectF(plot.left(), plot.top(), cutX - plot.left(), plot.height())
                             : QRectF(cutX, plot.top(), plot.right() - cutX, plot.height());
  painter.fillRect(removed, RemovedShade(palette));
  const QRectF remnant = RemnantArea(plot, window);
  if (!remnant.isEmpty()) painter.fillRect(remnant, RemnantShade(palette));
  const QRectF kept = removedBeforeCut
                          ? QRectF(cutX, plot.top(), plot.right() - cutX, plot.height())
                          : QRectF(plot.left(), plot.top(), cutX - plot.left(), plot.height());

  // Two lanes, the left channel above the right; one lane over the whole height.
  const bool twoLanes = picture_.lanes == 2;
  const QRectF leftStripe(plot.left(), plot.top(), plot.width(),
                          twoLanes ? plot.height() / 2 : plot.height());
  const QRectF rightStripe(plot.left(), plot.center().y(), plot.width(), plot.height() / 2);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  // The audio that stays in the kept colour, what goes muted, and what goes as another track's
  // in a colour of its own.
  for (const auto& [part, colour] :
       {std::pair{kept, KeptEnvelope(palette)}, std::pair{removed, RemovedEnvelope(palette)},
        std::pair{remnant, RemnantEnvelope(palette)}}) {
    if (part.isEmpty()) continue;
    painter.save();
    painter.setClipRect(part);
    painter.setBrush(colour);
    PaintChannel(painter, leftStripe, window, Lane::kLeft);
    if (twoLanes) PaintChannel(painter, rightStripe, window, Lane::kRight);
    painter.restore();
  }
  if (picture_.threshold > 0) {
    PaintThreshold(painter, palette, leftStripe);
    if (twoLanes) PaintThreshold(painter, palette, rightStripe);
    PaintThresholdLabel(painter, palette, twoLanes ? rightStripe : leftStripe, removed,
                        removedBeforeCut);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(palette.color(QPalette::Mid), 0));
  painter.drawLine(QLineF(plot.left(), plot.center().y(), plot.right(), plot.center().y()));
  painter.drawRect(plot);
  if (!remnant.isEmpty()) PaintRemnantLabel(painter, palette, remnant, removedBeforeCut);
  PaintMarkers(painter, palette, plot, window);
  painter.fillRect(QRectF(cutX - 1, plot.top(), 2, plot.height()), CutColor(palette));
  PaintFade(painter, palette, plot, window, removedBeforeCut);
  PaintCutLabel(painter, palette, plot, window, removedBeforeCut);
  PaintTimeAxis(painter, palette, plot, window);
}

// A fade at the cut: a ramp in the cut's colour at the foot of its line, rising into the kept
// audio over the faded frames (and at least kFadeMarkWidth, which a fade of a few milliseconds
// in a window of seconds would not fill).
void EndsPicturePainter::PaintFade(QPainter& painter, const QPalette& palette, const QRectF& plot,
                                   const WindowPicture& window, bool removedBeforeCut) const {
  if (window.fade <= 0 || window.length <= 0) return;
  const qreal cutX = CutX(plot, window);
  const qreal width = std::max(kFadeMarkWidth, plot.width() * window.fade / window.length);
  const qreal inner =
      removedBeforeCut ? std::min(cutX + width, plot.right()) : std::max(cutX - width, plot.left());
  const qreal height = std::min(kFadeMarkHeight, plot.height() / 2);
  const QPolygonF ramp({QPointF(cutX, plot.bottom()), QPointF(inner, plot.bottom()),
                        QPointF(inner, plot.bottom() - height)});
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(CutColor(palette));
  painter.drawPolygon(ramp);
  painter.restore();
}

// The time of the cut beside its line, on the side that goes unless only the other has room, on
// a plate of the base colour so that the envelope under it does not hide it.
void EndsPicturePainter::PaintCutLabel(QPainter& painter, const QPalette& palette,
                                       const QRectF& plot, const WindowPicture& window,
                                       bool removedBeforeCut) const {
  const double end = Seconds(int64_t{window.firstFrame} + window.length);
  const QString label = TimeText(Seconds(int64_t{window.firstFrame} + window.cut), 2, OnClock(end));
  const qreal width = painter.fontMetrics().horizontalAdvance(label) + 2 * kLabelPadding;
  const qreal cutX = CutX(plot, window);
  const bool roomLeft = cutX - plot.left() >= width + 1;
  const bool roomRight = plot.right() - cutX >= width + 1;
  if (!roomLeft && !roomRight) return;
  const bool left = removedBeforeCut ? roomLeft : !roomRight;
  const QRectF box(left ? cutX - 1 - width : cutX + 1, plot.top() + 2, width, lineHeight_);
  painter.fillRect(box, palette.color(QPalette::Base));
  painter.setPen(QPen(palette.color(QPalette::Text), 0));
  painter.drawText(box, Qt::AlignCenter, label);
}

// What the audio of another track is, at the foot of its part on the side of the gap (the
// threshold's label stands at the window's outer edge), on a plate of the base colour; left out
// where the part is too narrow for it.
void EndsPicturePainter::PaintRemnantLabel(QPainter& painter, const QPalette& palette,
                                           const QRectF& area, bool removedBeforeCut) const {
  const QString label = RemnantLabel();
  const qreal width = painter.fontMetrics().horizontalAdvance(label) + 2 * kLabelPadding;
  if (width + 4 > area.width() || lineHeight_ + 4 > area.height()) return;
  const qreal left = removedBeforeCut ? area.right() - 2 - width : area.left() + 2;
  const QRectF box(left, area.bottom() - 2 - lineHeight_, width, lineHeight_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(box, palette.color(QPalette::Base));
  painter.setPen(QPen(RemnantText(palette), 0));
  painter.drawText(box, Qt::AlignCenter, label);
  painter.restore();
}

// The threshold's level beside its dashes, at the window's outer edge, on a plate of the base
// colour so that the envelope under it does not hide it.
void EndsPicturePainter::PaintThresholdLabel(QPainter& painter, const QPalette& palette,
                                             const QRectF& stripe, const QRectF& removed,
                                             bool removedBeforeCut) const {
  const QString label =
      QString::number(qRound(DecibelsOf(picture_.threshold))) + QStringLiteral(" dB");
  const qreal width = painter.fontMetrics().horizontalAdvance(label) + 2 * kLabelPadding;
  if (width + 2 > stripe.width() / 2) return;
  const qreal dashY =
      stripe.center().y() + (stripe.height() / 2 - 1) * Deflection(picture_.threshold);
  const qreal top =
      std::clamp(dashY - lineHeight_ / 2, stripe.top(), stripe.bottom() - lineHeight_);
  const qreal left = removedBeforeCut ? removed.left() + 2 : removed.right() - 2 - width;
  const QRectF box(std::clamp(left, stripe.left() + 2, stripe.right() - 2 - width), top, width,
                   lineHeight_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(box, palette.color(QPalette::Base));
  painter.setPen(QPen(palette.color(QPalette::Link), 0));
  painter.drawText(box, Qt::AlignCenter, label);
  painter.restore();
}

// Each marker's part in the window; the fate sets the line (solid, dashed, dotted) and whether
// its flag is filled or crossed out.
void EndsPicturePainter::PaintMarkers(QPainter& painter, const QPalette& palette,
                                      const QRectF& plot, const WindowPicture& window) const {
  const QColor colour = MarkerColor(palette);
  const int64_t first = window.firstFrame;
  const int64_t past = first + window.length;
  painter.save();
  painter.setClipRect(plot.adjusted(0, 0, 1, 1));
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const PictureMarker& marker : picture_.markers) {
    const Qt::PenStyle style = marker.fate == PictureMarker::Fate::kKept      ? Qt::SolidLine
                               : marker.fate == PictureMarker::Fate::kClamped ? Qt::DashLine
                                                                              : Qt::DotLine;
    painter.setPen(QPen(colour, 1, style));
    painter.setBrush(marker.fate == PictureMarker::Fate::kKept ? QBrush(colour) : Qt::NoBrush);
    const auto line = [&](int64_t frame) {
      if (frame < first || frame > past) return;
      const qreal x = std::round(FrameX(plot, window, frame)) + 0.5;
      painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    };
    const qreal left = FrameX(plot, window, std::max(marker.start, first));
    const qreal right = FrameX(plot, window, std::min(marker.end, past));
    switch (marker.kind) {
      case PictureMarker::Kind::kCuePoint: {
        if (marker.start < first || marker.start > past) break;
        line(marker.start);
        const qreal x = std::round(left) + 0.5;
        const QPolygonF flag(
            {QPointF(x - 3, plot.top()), QPointF(x + 3, plot.top()), QPointF(x, plot.top() + 5)});
        painter.drawPolygon(flag);
        break;
      }
      case PictureMarker::Kind::kLoop:
        line(marker.start);
        line(marker.end);
        painter.drawLine(QPointF(left, plot.top() + 1.5), QPointF(right, plot.top() + 1.5));
        break;
      case PictureMarker::Kind::kRegion: {
        const QRectF bar(left, plot.top() + 1, std::max<qreal>(right - left, 1), 3);
        painter.fillRect(bar, marker.fate == PictureMarker::Fate::kKept
                                  ? colour
                                  : QColor(colour.red(), colour.green(), colour.blue(), 90));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar);
        break;
      }
    }
    if (marker.fate == PictureMarker::Fate::kRemoved && marker.start >= first &&
        marker.start <= past) {
      const qreal x = std::round(left) + 0.5;
      painter.setPen(QPen(colour, 1.5));
      painter.drawLine(QPointF(x - 3, plot.top() + 7), QPointF(x + 3, plot.top() + 13));
      painter.drawLine(QPointF(x + 3, plot.top() + 7), QPointF(x - 3, plot.top() + 13));
    }
  }
  painter.restore();
}

// The audio between the two windows: the centre line broken by two strokes, and its duration
// below them.
void EndsPicturePainter::PaintGap(QPainter& painter, const QPalette& palette) const {
  const int64_t startEnd = int64_t{picture_.start->firstFrame} + picture_.start->length;
  const int64_t between = int64_t{picture_.end->firstFrame} - startEnd;
  if (between <= 0) return;
  const qreal left = startPlot_.right();
  const qreal right = endPlot_.left();
  const qreal middle = startPlot_.center().y();
  const qreal centre = (left + right) / 2;
  const qreal rise = std::min<qreal>(6, startPlot_.height() / 4);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(palette.color(QPalette::Text), 0, Qt::DotLine));
  painter.drawLine(QLineF(left + 2, middle, centre - 5, middle));
  painter.drawLine(QLineF(centre + 5, middle, right - 2, middle));
  painter.setPen(QPen(palette.color(QPalette::Text), 1.5));
  for (const qreal x : {centre - 3, centre + 3}) {
    painter.drawLine(QLineF(x - 2, middle + rise, x + 2, middle - rise));
  }
  const double seconds = Seconds(between);
  const QString label = TimeText(seconds, OnClock(seconds) ? 0 : 1, OnClock(seconds));
  const QRectF box(left, startPlot_.bottom() + kTickLength, right - left, lineHeight_ + 2);
  painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
  painter.restore();
}

// The envelope as one closed outline: the maxima left to right, the minima back.
void EndsPicturePainter::PaintChannel(QPainter& painter, const QRectF& stripe,
                                      const WindowPicture& window, Lane lane) const {
  const bool left = lane == Lane::kLeft;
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

// An edge between two ticks keeps a decimal, so that it does not read as the tick beside it; one
// within a hundredth of a step of a tick (a window of whole slices ends a few frames short of
// its seconds) is on it.
QString EndsPicturePainter::EdgeTimeText(double seconds, double step, bool clock) {
  const int decimals = step < 1.0 ? 1 : 0;
  const bool onATick = std::abs(seconds / step - std::round(seconds / step)) < 0.01;
  return TimeText(seconds, onATick ? decimals : std::max(decimals, 1), clock);
}

// Ticks at round times, and the window's first and last time at its edges; a tick label that
// would run into an edge's is left out.
void EndsPicturePainter::PaintTimeAxis(QPainter& painter, const QPalette& palette,
                                       const QRectF& plot, const WindowPicture& window) const {
  const double first = Seconds(window.firstFrame);
  const double seconds = Seconds(window.length);
  if (seconds <= 0) return;
  const double step = TickStep(seconds, plot.width());
  const bool clock = OnClock(first + seconds);
  const int decimals = step < 1.0 ? 1 : 0;
  const QFontMetricsF metrics(painter.font());
  painter.setPen(QPen(palette.color(QPalette::Text), 0));
  const qreal labelTop = plot.bottom() + kTickLength;
  const QString firstLabel = EdgeTimeText(first, step, clock);
  const QString lastLabel = EdgeTimeText(first + seconds, step, clock);
  const qreal leftEnd = plot.left() + metrics.horizontalAdvance(firstLabel) + kLabelPadding * 2;
  const qreal rightStart = plot.right() - metrics.horizontalAdvance(lastLabel) - kLabelPadding * 2;
  painter.drawText(QRectF(plot.left(), labelTop, plot.width() / 2, lineHeight_ + 2),
                   Qt::AlignLeft | Qt::AlignTop, firstLabel);
  painter.drawText(QRectF(plot.center().x(), labelTop, plot.width() / 2, lineHeight_ + 2),
                   Qt::AlignRight | Qt::AlignTop, lastLabel);
  const auto firstTick = static_cast<int64_t>(std::ceil(first / step - 1e-9));
  const auto lastTick = static_cast<int64_t>(std::floor((first + seconds) / step + 1e-9));
  for (int64_t tick = firstTick; tick <= lastTick; ++tick) {
    const double t = tick * step;
    const qreal x = plot.left() + plot.width() * (t - first) / seconds;
    painter.drawLine(QLineF(x, plot.bottom(), x, plot.bottom() + kTickLength));
    const QString label = TimeText(t, decimals, clock);
    const qreal half = metrics.horizontalAdvance(label) / 2;
    if (x - half < leftEnd || x + half > rightStart) continue;
    painter.drawText(QRectF(x - half - 1, labelTop, 2 * half + 2, lineHeight_ + 2),
                     Qt::AlignHCenter | Qt::AlignTop, label);
  }
}

}  // namespace quorvel
