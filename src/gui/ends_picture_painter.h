// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

#include "job/ends_picture.h"

class QPainter;

namespace quorvel {

// Draws a file's two ends side by side: for each scan window the envelope of both channels
// (left above right) on a decibel scale, the part that is or would be removed shaded, the cut
// point as a line, the analog threshold as dashed lines when there is one, and a time axis in
// seconds below. Colours come from the palette; sizes are logical pixels, so HiDPI scales.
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

 private:
  void PaintWindow(QPainter& painter, const QPalette& palette, const QRectF& plot,
                   const WindowPicture& window, bool removedBeforeCut) const;
  void PaintChannel(QPainter& painter, const QRectF& stripe, const WindowPicture& window,
                    bool left) const;
  void PaintThreshold(QPainter& painter, const QPalette& palette, const QRectF& stripe) const;
  void PaintTimeAxis(QPainter& painter, const QPalette& palette, const QRectF& plot,
                     const WindowPicture& window) const;

  const EndsPicture& picture_;
  qreal lineHeight_;
  QRectF startPlot_;
  QRectF endPlot_;
};

}  // namespace quorvel
