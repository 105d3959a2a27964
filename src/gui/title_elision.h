// SPDX-License-Identifier: MIT
#pragma once

#include <QFontMetrics>
#include <QString>

namespace quorvel {

// A log entry's title that fits `width` pixels: when it is too wide, the file's name (the
// title's start) loses characters in its middle, so that what follows it (the outcome, " -
// Done.") stays whole; when even that does not fit, the title is elided at its end.
QString ElidedTitle(const QString& title, const QString& name, const QFontMetrics& metrics,
                    int width);

}  // namespace quorvel
