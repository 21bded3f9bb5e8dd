// The visualiser's top-level widget and its controls, built from the stored geometry; no behaviour.
#pragma once

#include <QWidget>

namespace quirn {
class TAlignLayout;
}

namespace quirn::detail {

// The stored client size of the window and the toolbar's height, in device-independent pixels.
inline constexpr int kVisualsClientWidth = 309;
inline constexpr int kVisualsClientHeight = 347;
inline constexpr int kVisualsLeft = 205;
inline constexpr int kVisualsTop = 64;

// Creates the hidden window "BrellVisuals" with every control named by its classic name, in creation
// order, with the stored captions, fonts, pictures, enabled states and tab order.
[[nodiscard]] QWidget* CreateVisualsForm();
// The layout that places the window's own controls (toolbar, status bar, notebook).
[[nodiscard]] TAlignLayout* WindowLayout(QWidget* form);

}  // namespace quirn::detail
