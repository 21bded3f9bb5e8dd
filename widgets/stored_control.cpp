// SPDX-License-Identifier: MIT
// TStoredControl: the form font, and a stored control's name and place in a TAlignLayout.
#include "widgets/stored_control.h"

#include <QFontDatabase>
#include <QRect>
#include <algorithm>

namespace quirn {

// Turns stored geometry into a live form: CreateStoredLayout must run on the parent first, because
// PlaceStored finds the layout through the control's parent.
QFont FormFont(bool bold) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setBold(bold);
  return font;
}

TAlignLayout* CreateStoredLayout(QWidget* parent, QSize designSize) {
  auto* layout = new TAlignLayout(parent);
  layout->setDesignSize(designSize);
  return layout;
}

void PlaceStored(QWidget& control, const TStoredControl& stored) {
  control.setObjectName(QString::fromLatin1(stored.name));
  QRect place(stored.left, stored.top, stored.width, stored.height);
  // The size hints are read once, here, so the control needs its font and text before this call.
  switch (stored.fit) {
    case TStoredFit::Stored:
      break;
    case TStoredFit::WidenToCaption:
      // The stored width is a floor: 50 with a hint of 64 becomes 64, while 80 stays 80.
      place.setWidth(std::max(place.width(), control.sizeHint().width()));
      break;
    case TStoredFit::HeightForWidth:
      place.setHeight(control.heightForWidth(place.width()));
      break;
  }
  // The cast is unchecked: the parent's layout must be a TAlignLayout.
  static_cast<TAlignLayout*>(control.parentWidget()->layout())->addAligned(&control, place, stored.align);
}

}  // namespace quirn
