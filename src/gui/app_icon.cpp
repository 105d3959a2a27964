// SPDX-License-Identifier: MIT
#include "gui/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include "gui/app_identity.h"

namespace quorvel {
namespace {

// The picture of data/quorvel.svg on its 64 x 64 grid: a sound wave whose silent ends are cut.
void DrawIcon(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient face(0, 0, 0, 64);
  face.setColorAt(0, QColor(0x2f, 0x6d, 0xb5));
  face.setColorAt(1, QColor(0x17, 0x3a, 0x66));
  painter.setPen(Qt::NoPen);
  painter.setBrush(face);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

  // Dash lengths count in pen widths: at width 2, {1, 1.5} means 2 units of dash and 3 of gap, and
  // the round caps take 1 unit from each end of the gap.
  QPen silence(QColor(0x9f, 0xb6, 0xd3), 2, Qt::CustomDashLine, Qt::RoundCap);
  silence.setDashPattern({1, 1.5});
  painter.setPen(silence);
  painter.drawLine(QLineF(7, 32, 17, 32));
  painter.drawLine(QLineF(47, 32, 57, 32));

  // Starts and ends at height 32, where the dashed lines stop. y grows downwards, so 14 is the
  // highest peak.
  const QPolygonF wave({{17, 32},
                        {20, 24},
                        {23, 40},
                        {26, 14},
                        {29, 48},
                        {32, 20},
                        {35, 44},
                        {38, 18},
                        {41, 42},
                        {44, 27},
                        {47, 32}});
  painter.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(wave);

  // Drawn last, so the cuts at x = 17 and 47 lie over the joints of wave and silence.
  painter.setPen(QPen(QColor(0xff, 0x5a, 0x4a), 2.4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QLineF(17, 10, 17, 54));
  painter.drawLine(QLineF(47, 10, 47, 54));
}

QIcon DrawnIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined; this also keeps the area outside the rounded corners
    // clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Maps the 64-unit grid to the pixmap: size 16 scales by 0.25, pen widths included.
    painter.scale(size / 64.0, size / 64.0);
    DrawIcon(painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// The drawn icon is the fallback when the theme has none, but as an argument it is painted on each
// call. QPixmap needs the QGuiApplication to exist first.
QIcon AppIcon() {
  return QIcon::fromTheme(QString::fromUtf8(kIconName), DrawnIcon());
}

}  // namespace quorvel
