// SPDX-License-Identifier: MIT
#pragma once

#include "version.h"

namespace quorvel {

// The main window's caption; the About dialog shows it as its title too.
inline constexpr const char* kMainCaption = "Quorvel ZOZ - v" QUORVEL_VERSION " Kd 1999";
// The application's own title: the name the desktop shows for the program, and the title of
// the error boxes.
inline constexpr const char* kApplicationTitle = "Quorvel ZOZ";
// The base name of the desktop entry (org.example.quorvel.desktop, also the AppStream id), which
// gives the window its icon.
inline constexpr const char* kDesktopFileName = "org.example.quorvel";
// The name of the installed theme icon.
inline constexpr const char* kIconName = "quorvel";
// The copyright line under the About dialog's title.
inline constexpr const char* kCopyrightLine = "Freeware (c) 1999 Quorvel";

}  // namespace quorvel
