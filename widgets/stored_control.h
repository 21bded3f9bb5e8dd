// SPDX-License-Identifier: MIT
// TStoredControl: a control of a classic window as its form stores it, and the placing of it.
#pragma once

#include <QFont>
#include <QSize>
#include <QWidget>
#include <cstdint>

#include "widgets/align_layout.h"

namespace quirn {

// The classic form font: the desktop's sans-serif face at 8 point.
[[nodiscard]] QFont FormFont(bool bold);

// How a stored size meets the desktop's sans-serif face, which is wider than the classic one.
enum class TStoredFit : std::uint8_t {
  Stored,          // the stored size
  WidenToCaption,  // at least as wide as its caption needs, so that the caption is not cut
  HeightForWidth,  // the stored width, and the height that its wrapped text needs at that width
};

// One control as stored: its classic name (the objectName), left, top, width and height in 96-dpi
// pixels, its alignment, and how its size follows the face.
struct TStoredControl {
  const char* name;
  int left, top, width, height;
  TAlign align = TAlign::alNone;
  TStoredFit fit = TStoredFit::Stored;
};

// Gives `parent` the layout that places its stored controls, for the client size the form was stored
// with. The controls are created in their stored order: it is also their stacking and tab order.
TAlignLayout* CreateStoredLayout(QWidget* parent, QSize designSize);

// Names `control` and adds it to its parent's stored layout at its stored place.
void PlaceStored(QWidget& control, const TStoredControl& stored);

// PlaceStored for a control just created, handed back with its own type.
template <typename Control>
Control* Placed(Control* control, const TStoredControl& stored) {
  PlaceStored(*control, stored);
  return control;
}

}  // namespace quirn
