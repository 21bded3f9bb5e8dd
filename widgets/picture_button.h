// TPictureButton: a push button with its picture above its caption, the classic bitmap button.
#pragma once

#include <QColor>
#include <QImage>
#include <QToolButton>

namespace quirn {

class TPictureButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TPictureButton(QWidget* parent = nullptr);

  // Sets the picture from an image holding `numGlyphs` equal pictures side by side: the first is the
  // enabled look and the second, when present, the disabled look; with one picture the style derives the
  // disabled look. Pixels of the key colour are transparent.
  void setGlyph(const QImage& strip, int numGlyphs, QColor keyColor);

 protected:
  // Draws the focus frame whenever the button holds the focus, not only after a Tab as styles do: a
  // press of Space or Enter clicks the button with the focus, so the user must see which one that is.
  void paintEvent(QPaintEvent* event) override;
  // Enter (or Return) clicks the button with the focus, as on a classic desktop. Only the button itself
  // takes it: a window has no default button, so Enter on any other control clicks nothing.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quirn
