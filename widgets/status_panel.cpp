// SPDX-License-Identifier: MIT
// TStatusPanel: a sunken panel frame around one line of text that is cut, not wrapped, when too long.
#include "widgets/status_panel.h"

namespace quirn {

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setIndent(2);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
  // A long text must not make the panel (and so the window) grow.
  setMinimumWidth(0);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

}  // namespace quirn
