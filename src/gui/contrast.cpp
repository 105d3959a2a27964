// SPDX-License-Identifier: MIT
#include "gui/contrast.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Undoes the sRGB transfer curve for a channel in 0 to 1, with a straight segment for the darkest
// values. A channel of 0.5 gives about 0.214.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights sum to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& color) {
  const QColor rgb = color.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Towards(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * share));
  };
  const QColor a = from.toRgb();
  const QColor b = to.toRgb();
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                channel(a.blue(), b.blue()));
}

// A colour drawn with transparency shows as its mix with the background.
QColor Opaque(const QColor& color, const QColor& background) {
  if (color.alpha() == 255) return color.toRgb();
  return Towards(background, QColor(color.red(), color.green(), color.blue()), color.alphaF());
}

}  // namespace

// The order of the arguments matters: `a` is the foreground and is mixed over `b` when it is
// transparent.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(Opaque(a, b));
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Readable(const QColor& color, const QColor& background, double minimum) {
  const QColor opaque = Opaque(color, background);
  if (ContrastRatio(opaque, background) >= minimum) return opaque;
  const QColor target = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
                            ? QColor(Qt::black)
                            : QColor(Qt::white);
  // The least step towards the target that reads: bisection over the share of the way.
  double low = 0;
  // Starts at the target itself and afterwards takes only shares that passed the test. If even the
  // target misses the minimum, it stays 1 and plain black or white is returned.
  double high = 1;
  // Twenty halvings narrow the share to about a millionth, far finer than one step of a channel.
  for (int i = 0; i < 20; ++i) {
    const double middle = (low + high) / 2;
    (ContrastRatio(Towards(opaque, target, middle), background) >= minimum ? high : low) = middle;
  }
  return Towards(opaque, target, high);
}

}  // namespace quorvel
