// SPDX-License-Identifier: MIT
// TStatusPanel: a text panel drawn with a lowered bevel, the classic status-bar field.
#pragma once

#include <QLabel>

namespace quirn {

class TStatusPanel : public QLabel {
  Q_OBJECT

 public:
  explicit TStatusPanel(QWidget* parent = nullptr);
};

}  // namespace quirn
