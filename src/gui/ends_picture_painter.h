// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <cstdint>

#include "job/ends_picture.h"
#include "settings/trim_settings.h"

class QPainter;

namespace quorvel {

// Draws a file's two ends side by side: for each scan window the envelope of both channels
// (left above right) on a decibel scale, the part that is or would be removed shaded and its
// envelope muted (audio of another track that the cut takes apart, in amber on an amber shade,
// labelled "another track" where there is room), the cut point as a line labelled with its time,
// the analog threshold as dashed lines with its level in dB when there is one, the markers that lie
// in the window (a cue point as a line under a flag, a loop as lines at its ends joined at the top,
// a region as a bar along the top; solid when they stay, dashed when the cut moves them to its
// line, dotted and crossed out when they go), and a time axis below (seconds, or m:ss past a
// minute) that names the window's edges. Between the two windows a mark stands for the audio
// between them, with its duration. Colours come from the palette, so that light and dark
// palettes read alike; sizes are logical pixels, so HiDPI scales.
class EndsPicturePainter {
 public:
  // Height of a picture for text of the given line height.
  static qreal PreferredHeight(qreal lineHeight);

  EndsPicturePainter(const EndsPicture& picture, const QRectF& area, qreal lineHeight);

  void Paint(QPainter& painter, const QPalette& palette) const;

  // Where each window's envelope is drawn (empty when the window is absent).
  QRectF StartPlot() const { return startPlot_; }
  QRectF EndPlot() const { return endPlot_; }
  // The x coordinate of a window's cut point in its plot.
  static qreal CutX(const QRectF& plot, const WindowPicture& window);
  // The colour of the cut marker.
  static QColor CutColor(const QPalette& palette);
  // The background of the part removed, and its envelope: between the base and the text colour.
  static QColor KeptEnvelope(const QPalette& palette);
  static QColor RemovedShade(const QPalette& palette);
  static QColor RemovedEnvelope(const QPalette& palette);
  // Audio of another track that a cut takes: its envelope in a warm colour that stands out on the
  // base like a graphic (3:1), on a shade of its own, with a label in a readable form of it.
  static QColor RemnantEnvelope(const QPalette& palette);
  static QColor RemnantShade(const QPalette& palette);
  static QColor RemnantText(const QPalette& palette);
  static QString RemnantLabel();
  // The colour of the markers (cue points, loops, regions).
  static QColor MarkerColor(const QPalette& palette);
  // The time at an edge of a window's axis whose ticks are `step` seconds apart: with the ticks'
  // decimals when it is on a tick, with one at least when it is not.
  static QString EdgeTimeText(double seconds, double step, bool clock);
  // The x coordinate of an audio frame in a window's plot.
  static qreal FrameX(const QRectF& plot, const WindowPicture& window, int64_t frame);

 private:
  // The lanes of a picture of two channels: the left one above the right one.
  enum class Lane { kLeft, kRight };

  void PaintWindow(QPainter& painter, const QPalette& palette, const QRectF& plot,
                   const WindowPicture& window, Side side) const;
  void PaintChannel(QPainter& painter, const QRectF& stripe, const WindowPicture& window,
                    Lane lane) const;
  void PaintThreshold(QPainter& painter, const QPalette& palette, const QRectF& stripe) const;
  void PaintTimeAxis(QPainter& painter, const QPalette& palette, const QRectF& plot,
                     const WindowPicture& window) const;
  void PaintFade(QPainter& painter, const QPalette& palette, const QRectF& plot,
                 const WindowPicture& window, bool removedBeforeCut) const;
  void PaintCutLabel(QPainter& painter, const QPalette& palette, const QRectF& plot,
                     const WindowPicture& window, bool removedBeforeCut) const;
  QRectF RemnantArea(const QRectF& plot, const WindowPicture& window) const;
  void PaintRemnantLabel(QPainter& painter, const QPalette& palette, const QRectF& area,
                         bool removedBeforeCut) const;
  void PaintThresholdLabel(QPainter& painter, const QPalette& palette, const QRectF& stripe,
                           const QRectF& removed, bool removedBeforeCut) const;
  void PaintGap(QPainter& painter, const QPalette& palette) const;
  void PaintMarkers(QPainter& painter, const QPalette& palette, const QRectF& plot,
                    const WindowPicture& window) const;
  double Seconds(int64_t frames) const;

  const EndsPicture& picture_;
  qreal lineHeight_;
  QRectF startPlot_;
  QRectF endPlot_;
};

}  // namespace quorvel
