// SPDX-License-Identifier: MIT
// The visualiser's top-level widget and its controls, built from the stored geometry; no behaviour.
#pragma once

#include "component/visuals_window.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace quirn {
class TAlignLayout;
class TPercentMeter;
class TPictureButton;
class TStatusPanel;
}  // namespace quirn

namespace quirn::detail {

// The stored client size of the window and its stored place, in device-independent pixels.
inline constexpr int kVisualsClientWidth = 309;
inline constexpr int kVisualsClientHeight = 347;
inline constexpr int kVisualsLeft = 205;
inline constexpr int kVisualsTop = 64;

// The window and every control of it, each under its classic name, which is also its objectName.
struct TVisualsControls {
  QWidget* BrellVisuals = nullptr;
  // The window's own controls: the toolbar, the status bar and the notebook.
  QFrame* Bevel1 = nullptr;
  TPictureButton* btnclose = nullptr;
  QFrame* RzPanel1 = nullptr;
  TPictureButton* btnpause = nullptr;
  TPictureButton* btnResume = nullptr;
  QTabWidget* TabbedNotebook1 = nullptr;
  TPictureButton* btnstep = nullptr;
  TPictureButton* btnReplay = nullptr;
  // The status bar.
  TStatusPanel* mainpanel = nullptr;
  TStatusPanel* Tokenpanel = nullptr;
  TStatusPanel* linepanel = nullptr;
  // The "Input" page.
  QWidget* InputPage = nullptr;
  QLabel* textlabel = nullptr;
  QLabel* tokenlabel = nullptr;
  TPercentMeter* meter = nullptr;
  QFrame* Bevel2 = nullptr;
  QLabel* sep = nullptr;
  QLabel* pat = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QCheckBox* matchcheck = nullptr;
  QCheckBox* filtercheck = nullptr;
  QCheckBox* upper = nullptr;
  QCheckBox* lower = nullptr;
  // The "Output" page.
  QWidget* OutputPage = nullptr;
  QLabel* inputlabel = nullptr;
  QLabel* outputlabel = nullptr;
  QLabel* outsep = nullptr;
  TPercentMeter* Outputmeter = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* emb = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QPlainTextEdit* Memo3 = nullptr;
};

// Creates the hidden window "BrellVisuals" with every control, in creation order, with the stored
// captions, fonts, pictures, enabled states and tab order.
[[nodiscard]] TVisualsControls CreateVisualsForm();
// The control behind each value of the window interface's enums; null for the caption, which is the
// window's title. Each is a switch that names every value, so the compiler reports a value added to an
// enum without its control.
[[nodiscard]] QWidget* Control(const TVisualsControls& ui, TVisualsText text);
[[nodiscard]] TPictureButton* Control(const TVisualsControls& ui, TVisualsButton button);
[[nodiscard]] QCheckBox* Control(const TVisualsControls& ui, TVisualsCheck check);
[[nodiscard]] TPercentMeter* Control(const TVisualsControls& ui, TVisualsMeter meter);
[[nodiscard]] QWidget* Control(const TVisualsControls& ui, TVisualsPart part);

// The layout that places the window's own controls (toolbar, status bar, notebook).
[[nodiscard]] TAlignLayout* WindowLayout(QWidget* form);

}  // namespace quirn::detail
