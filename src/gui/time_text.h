// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quorvel {

// A time for the pictures of the ends: "12.5s" with `decimals` decimals, or on a clock
// ("59:54", "1:02:03", with the decimals after the seconds) when `clock` is set, which a picture
// does for times past a minute.
QString TimeText(double seconds, int decimals, bool clock);

}  // namespace quorvel
