// SPDX-License-Identifier: MIT
// Does nothing but load the window toolkit: what a headless run would pay if it linked Qt.
#include <QtGlobal>

int main() {
  return qVersion() == nullptr;
}
