// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

namespace quorvel {

// The contrast ratio of two colours as WCAG 2 defines it: (L1 + 0.05) / (L2 + 0.05) of their
// relative luminances, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The least minimum that text of the window keeps against its background (WCAG AA).
inline constexpr double kReadableContrast = 4.5;

// `color` as it is when it reads on `background` at `minimum`, else moved towards black or
// white (whichever contrasts more with the background) just far enough that it does.
QColor Readable(const QColor& color, const QColor& background, double minimum = kReadableContrast);

}  // namespace quorvel
