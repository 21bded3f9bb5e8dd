// SPDX-License-Identifier: MIT
// Test helper for the picture programs: a window's picture inside a plain title bar and border, which the
// offscreen platform does not draw.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace quirn::test {

inline QPixmap Framed(QWidget& window) {
  const QPixmap client = window.grab();
  constexpr int kBorder = 4;
  constexpr int kTitle = 22;
  QPixmap framed(client.width() + 2 * kBorder, client.height() + kTitle + kBorder);
  framed.fill(QColor(0xC0, 0xC0, 0xC0));
  QPainter painter(&framed);
  painter.setPen(QColor(0x60, 0x60, 0x60));
  painter.drawRect(framed.rect().adjusted(0, 0, -1, -1));
  painter.fillRect(QRect(kBorder, kBorder, client.width(), kTitle - kBorder - 1), QColor(0x00, 0x00, 0x80));
  QFont title = window.font();
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QRect(kBorder + 6, kBorder, client.width() - 12, kTitle - kBorder - 1),
                   Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
  painter.drawPixmap(kBorder, kTitle, client);
  return framed;
}

}  // namespace quirn::test
