// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace quorvel {

// The program's icon: the installed theme icon "quorvel" (data/quorvel.svg) where the desktop
// has it, else the same picture drawn here.
QIcon AppIcon();

}  // namespace quorvel
