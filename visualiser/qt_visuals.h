// SPDX-License-Identifier: MIT
// InstallQtVisuals: makes runs with Visuals set show the Qt visualiser window and steer by its buttons.
#pragma once

namespace quirn {

// Call once after the QApplication exists. Registers the factory of TBrellVisuals windows and installs
// the Qt message pump into Application; both are removed again when the QApplication is destroyed.
// Without this call a program runs headless: no window, no waits. Destroy the components that own
// windows before the QApplication, as with any widget.
void InstallQtVisuals();

}  // namespace quirn
