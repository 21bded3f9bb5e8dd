// TPictureButton: QToolButton with text under the icon, a keyed-out glyph strip and a mnemonic caption.
#include "widgets/picture_button.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace quirn {
namespace {

// The key colour becomes transparent; everything else is kept as drawn.
QPixmap KeyedPixmap(const QImage& picture, QColor keyColor) {
  // This format stores each pixel as one 32-bit QRgb, which the cast below relies on, and has the
  // alpha channel that transparency needs.
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  QRgb key = keyColor.rgb();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Both sides are made opaque before comparing, so a half-transparent pixel of the key colour
    // is cleared too.
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] | 0xff000000u) == (key | 0xff000000u)) line[x] = qRgba(0, 0, 0, 0);
  }
  return QPixmap::fromImage(image);
}

}  // namespace

TPictureButton::TPictureButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setFocusPolicy(Qt::StrongFocus);
  setAutoRaise(false);
}

void TPictureButton::setGlyph(const QImage& strip, int numGlyphs, QColor keyColor) {
  // A count below 1 is taken as 1, which also keeps the division below from dividing by zero.
  int count = numGlyphs < 1 ? 1 : numGlyphs;
  // Rounds down: a strip 50 pixels wide with 3 pictures gives 16 each and leaves the last 2
  // columns unused. Pictures after the second are not read.
  int width = strip.width() / count;
  QIcon icon;
  icon.addPixmap(KeyedPixmap(strip.copy(0, 0, width, strip.height()), keyColor), QIcon::Normal);
  if (count >= 2)
    icon.addPixmap(KeyedPixmap(strip.copy(width, 0, width, strip.height()), keyColor), QIcon::Disabled);
  setIcon(icon);
  setIconSize(QSize(width, strip.height()));
}

void TPictureButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter on the number pad arrives with the keypad modifier, which must not count as a held Shift
  // or Ctrl.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (enter && plain) {
    if (!event->isAutoRepeat()) click();  // a held key clicks once
    // Repeats are accepted as well, so a held key does not pass on to the parent widget.
    event->accept();
    return;
  }
  QToolButton::keyPressEvent(event);
}

void TPictureButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Styles look for this flag before drawing the focus frame.
  if (hasFocus()) option.state |= QStyle::State_KeyboardFocusChange;
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace quirn
