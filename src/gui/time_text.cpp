// SPDX-License-Identifier: MIT
#include "gui/time_text.h"

#include <cmath>
#include <cstdint>

namespace quorvel {

// On a clock, 3723.5 with one decimal is 37235 units of a tenth: 3723 whole seconds and 5 tenths,
// so "1:02:03.5".
QString TimeText(double seconds, int decimals, bool clock) {
  if (!clock) return QString::number(seconds, 'f', decimals) + QStringLiteral("s");
  const double scale = std::pow(10.0, decimals);
  // Rounded once, as a whole number of the smallest unit shown, so that 59.96 reads 1:00.0.
  const auto units = static_cast<int64_t>(std::llround(std::fabs(seconds) * scale));
  const auto perSecond = static_cast<int64_t>(scale);
  const int64_t whole = units / perSecond;
  // The sign is dropped when the value rounds to zero: -0.04 with one decimal reads "0:00.0".
  QString text = seconds < 0 && units > 0 ? QStringLiteral("-") : QString();
  if (whole >= 3600) text += QString::number(whole / 3600) + QLatin1Char(':');
  // Minutes are padded to two digits only after an hour: 65 seconds read "1:05".
  const int64_t minutes = whole >= 3600 ? (whole / 60) % 60 : whole / 60;
  text += whole >= 3600 ? QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
                        : QString::number(minutes);
  text += QStringLiteral(":%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
  if (decimals > 0) {
    text += QStringLiteral(".%1").arg(units % perSecond, decimals, 10, QLatin1Char('0'));
  }
  return text;
}

}  // namespace quorvel
